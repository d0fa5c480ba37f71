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
#define ZL_ALWAYS_INLINE inline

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
inline bool isFinite(float v) { return metal::isfinite(v); }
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
// For the few functions whose callers test several rays side by side: inlined into the loop over the
// rays, their steps become vector instructions, which a call would prevent.
#if defined(__GNUC__) || defined(__clang__)
#define ZL_ALWAYS_INLINE ZL_INLINE __attribute__((always_inline))
#else
#define ZL_ALWAYS_INLINE ZL_INLINE
#endif

typedef int32_t zl_i32;
typedef uint32_t zl_u32;
typedef int64_t zl_i64;

namespace zl {
// Floor without a call into the C library, which every index range would otherwise pay (and whose
// speed differs from build to build): a float of magnitude 2^23 or more is an integer already, smaller
// ones truncate exactly through int32. The same value as std::floor for every input, zeros' signs,
// infinities and NaN included.
inline float floor(float v) {
    if (!(std::fabs(v) < 8388608.0f) || v == 0.0f) return v;
    const float t = (float)(int32_t)v;
    return t > v ? t - 1.0f : t;
}
inline float round(float v) { return std::round(v); }  // halves away from zero
inline float sqrt(float v) { return std::sqrt(v); }
inline float fabs(float v) { return std::fabs(v); }
inline bool isNan(float v) { return v != v; }
inline bool isFinite(float v) { return v - v == 0.0f; }  // false for infinities and NaN

// Sine and cosine of our own for the CPU builds. The C libraries differ: one build's sinf is several
// times slower than another's and rounds differently, and the shader takes sines per element. These
// give every CPU build the same numbers at the same speed, within an absolute 7.8e-8 of the true sine
// and cosine. Near their zeros that is hundreds of units in the last place, which costs nothing here:
// every argument already carries a far larger rounding of its own.
// Arguments are reduced to [-pi/4, pi/4] by octants (pi/4 in three parts, exact enough below 8192,
// far beyond any angle the controls reach), then a short polynomial; beyond that, and for infinities
// and NaN, the C library answers.
namespace detail {
inline float sinPolynomial(float x, float z) {
    return ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * x + x;
}
inline float cosPolynomial(float z) {
    return ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z -
           0.5f * z + 1.0f;
}
// |x| reduced to the nearest even octant; octant receives that octant modulo 8.
inline float reduceOctant(float ax, int& octant) {
    int j = (int)(ax * 1.27323954473516f);  // 4 / pi
    j += j & 1;
    const float y = (float)j;
    octant = j & 7;
    return ((ax - y * 0.78515625f) - y * 2.4187564849853515625e-4f) - y * 3.77489497744594108e-8f;
}
constexpr float kReducibleLimit = 8192.0f;
}  // namespace detail

inline float sin(float v) {
    const float ax = std::fabs(v);
    if (!(ax <= detail::kReducibleLimit)) return std::sin(v);
    int octant;
    const float r = detail::reduceOctant(ax, octant);
    float sign = v < 0.0f ? -1.0f : 1.0f;
    if (octant > 3) sign = -sign, octant -= 4;
    const float z = r * r;
    return sign * ((octant == 1 || octant == 2) ? detail::cosPolynomial(z) : detail::sinPolynomial(r, z));
}

inline float cos(float v) {
    const float ax = std::fabs(v);
    if (!(ax <= detail::kReducibleLimit)) return std::cos(v);
    int octant;
    const float r = detail::reduceOctant(ax, octant);
    float sign = 1.0f;
    if (octant > 3) sign = -sign, octant -= 4;
    if (octant > 1) sign = -sign;
    const float z = r * r;
    return sign * ((octant == 1 || octant == 2) ? detail::sinPolynomial(r, z) : detail::cosPolynomial(z));
}
}  // namespace zl

#endif

namespace zl {

inline float minf(float a, float b) { return b < a ? b : a; }

// Degrees to radians. Three roundings are in use, and each use keeps its own, because a frame's
// elements sit where these exact floats put them: a different last bit moves a far element or flips
// a borderline hit, and frames made before must stay as they were.
// - pi times the angle, then divided by 180 (two roundings): the lattice rotation, the random phase
//   of the elements and the lines' tilt allowance.
inline float radiansPiThenDivide(float degrees) { return (3.1415927f * degrees) / 180.0f; }
// - one multiplication by pi/180 rounded to a float: the elements' random turns and the lines' tilt
//   and spin.
inline float radiansByFactor(float degrees) { return degrees * 0.017453292f; }
// - one multiplication by 0.017453294, one step above pi/180: the lattice rotation of the Windows
//   build, which has always converted with that constant.
inline float radiansByWindowsFactor(float degrees) { return degrees * 0.017453294f; }
inline float maxf(float a, float b) { return a < b ? b : a; }

// Wrap-around 32-bit addition of lattice indices: cells far from the origin wrap like the hash does,
// without the undefined behaviour of signed overflow.
inline zl_i32 wrapAdd(zl_i32 a, zl_i32 b) { return (zl_i32)((zl_u32)a + (zl_u32)b); }

// One channel of "over" with premultiplied pixels: shaded + input * (1 - shaded alpha). The macOS
// build (CPU and GPU) forms it with a single rounding; the others round after each operation, and
// their builds keep the compiler from fusing the two.
inline float overChannel(float shaded, float input, float oneMinusAlpha) {
#if defined(__METAL_VERSION__)
    return metal::fma(input, oneMinusAlpha, shaded);
#elif defined(__APPLE__)
    return std::fma(input, oneMinusAlpha, shaded);
#else
    return shaded + input * oneMinusAlpha;
#endif
}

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

// v held within 0..1, NaN giving 0: the range of a hit's alpha and of its straight colour. Settings
// outside their controls' ranges (an opacity above 100 %, a random colour amount below 0) cannot then
// carry a shaded pixel outside its own range.
inline float clampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

}  // namespace zl
