// Stand-in for the After Effects SDK's basic scalar types: our own declarations under the SDK's
// names, with the host's widths (A_long is 32 bits everywhere, not C's long). Included only through
// effect/ae_sdk.h (or by the simulated host).
#pragma once

#include <cstdint>

// The records shared with the host are declared under the host's 8-byte maximum packing, so they
// keep its layout in a file compiled under a smaller packing (/Zp, an enclosing #pragma pack).
#pragma pack(push, 8)

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef uint8_t A_u_char;
typedef char A_char;
typedef uint8_t A_Boolean;
typedef double A_FpLong;
typedef float A_FpShort;
typedef A_long A_Err;

// A time as a rational number of seconds: value / scale.
typedef struct {
    A_long value;
    A_u_long scale;
} A_Time;

// A 4x4 transform of doubles, row-major; rows are the mapped axes, the last row the translation.
typedef struct {
    A_FpLong mat[4][4];
} A_Matrix4;

enum {
    A_Err_NONE = 0,
    A_Err_GENERIC = 1,
    A_Err_STRUCT = 2,
    A_Err_PARAMETER = 3,
    A_Err_ALLOC = 4,
    A_Err_WRONG_THREAD = 5,
    A_Err_CONST_PROJECT_MODIFICATION = 6,
    A_Err_MISSING_SUITE = 13,
};

#pragma pack(pop)
