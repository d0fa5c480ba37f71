// The few things that differ between the two compilers of the shading core.
//
// Everything under renderer/shade/ is compiled twice: as ordinary C++17 for the CPU row loops and as
// Metal Shading Language for the compute kernel. Code there uses floats and 32/64-bit integers only,
// no standard containers, no exceptions, no virtual calls, no recursion and no heap, and reaches the
// maths library only through the zl:: helpers below.
#pragma once

#if defined(__METAL_VERSION__)

#include <metal_stdlib>

#define ZL_THREAD thread
#define ZL_CONSTANT constant
#define ZL_DEVICE device
#define ZL_INLINE inline

typedef int zl_i32;
typedef uint zl_u32;
typedef long zl_i64;

namespace zl {
inline float floor(float v) { return metal::floor(v); }
inline float round(float v) { return metal::round(v); }
inline float sqrt(float v) { return metal::precise::sqrt(v); }
inline float sin(float v) { return metal::precise::sin(v); }
inline float cos(float v) { return metal::precise::cos(v); }
inline float fabs(float v) { return metal::fabs(v); }
inline bool isNan(float v) { return metal::isnan(v); }
}  // namespace zl

#else

#include <cmath>
#include <cstdint>

#define ZL_THREAD
#define ZL_CONSTANT
#define ZL_DEVICE
#if defined(ZL_COUNT_STATS)
// A counting copy of the core (benchmarks, tests) gets internal linkage, so that a program holding both
// copies can never have the production row loops call into the counting one.
#define ZL_INLINE static inline
#else
#define ZL_INLINE inline
#endif

typedef int32_t zl_i32;
typedef uint32_t zl_u32;
typedef int64_t zl_i64;

namespace zl {
inline float floor(float v) { return std::floor(v); }
inline float round(float v) { return std::round(v); }  // halves away from zero
inline float sqrt(float v) { return std::sqrt(v); }
inline float sin(float v) { return std::sin(v); }
inline float cos(float v) { return std::cos(v); }
inline float fabs(float v) { return std::fabs(v); }
inline bool isNan(float v) { return v != v; }
}  // namespace zl

#endif

namespace zl {

inline float minf(float a, float b) { return b < a ? b : a; }
inline float maxf(float a, float b) { return a < b ? b : a; }

// Wrap-around 32-bit addition of lattice indices: cells far from the origin wrap like the hash does,
// without the undefined behaviour of signed overflow.
inline zl_i32 wrapAdd(zl_i32 a, zl_i32 b) { return (zl_i32)((zl_u32)a + (zl_u32)b); }

// Exactly representable float bounds of the int32 range: -2^31 and 2^31.
#define ZL_INT32_LOW_F (-2147483648.0f)
#define ZL_INT32_HIGH_F (2147483648.0f)

// True when v converts to int32 without leaving its range (NaN never does).
inline bool fitsInt32(float v) { return v >= ZL_INT32_LOW_F && v < ZL_INT32_HIGH_F; }

// The one float-to-int conversion for values that settings can push anywhere: truncates toward zero,
// saturates at the int32 limits and maps NaN to 0, so no input can make the conversion undefined.
inline zl_i32 saturateToInt32(float v) {
    if (isNan(v)) return 0;
    if (v <= ZL_INT32_LOW_F) return (zl_i32)(-2147483647 - 1);
    if (v >= ZL_INT32_HIGH_F) return (zl_i32)2147483647;
    return (zl_i32)v;
}

}  // namespace zl
