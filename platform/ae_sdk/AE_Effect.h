// Stand-in for the After Effects effect interface: our own declarations, under the SDK's names, of
// the part of it this plug-in uses. Included only through effect/ae_sdk.h.
#pragma once

#include <cstdint>

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef uint8_t A_u_char;
typedef char A_char;
typedef float PF_FpShort;
typedef double PF_FpLong;

// 8-bit ARGB pixel; channels 0..255.
typedef struct {
    A_u_char alpha, red, green, blue;
} PF_Pixel;
typedef PF_Pixel PF_Pixel8;

// 16-bit ARGB pixel; channels 0..32768.
typedef struct {
    A_u_short alpha, red, green, blue;
} PF_Pixel16;

// 32-bit float ARGB pixel; channels unbounded.
typedef struct {
    PF_FpShort alpha, red, green, blue;
} PF_PixelFloat;
typedef PF_PixelFloat PF_Pixel32;

typedef void* PF_PixelPtr;

// A layer world: row 0 at data, rows rowbytes apart (signed).
typedef struct PF_LayerDef {
    PF_PixelPtr data;
    A_long rowbytes;
    A_long width;
    A_long height;
} PF_LayerDef;
typedef PF_LayerDef PF_EffectWorld;
