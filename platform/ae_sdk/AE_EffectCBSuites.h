// Stand-in for the effect-side host suites: the ANSI string functions and the world queries. Each
// table is declared with every slot the host fills, the ones this plug-in calls at their places.
#pragma once

#include "AE_Effect.h"

#pragma pack(push, 8)  // the host's packing, whatever the includer's (see A.h)

#define kPFANSISuite "PF ANSI Suite"
#define kPFANSISuiteVersion1 1

typedef struct PF_ANSICallbacksSuite1 {
    SPAPI A_FpLong (*atan)(A_FpLong);
    SPAPI A_FpLong (*atan2)(A_FpLong y, A_FpLong x);
    SPAPI A_FpLong (*ceil)(A_FpLong);
    SPAPI A_FpLong (*cos)(A_FpLong);
    SPAPI A_FpLong (*exp)(A_FpLong);
    SPAPI A_FpLong (*fabs)(A_FpLong);
    SPAPI A_FpLong (*floor)(A_FpLong);
    SPAPI A_FpLong (*fmod)(A_FpLong x, A_FpLong y);
    SPAPI A_FpLong (*hypot)(A_FpLong x, A_FpLong y);
    SPAPI A_FpLong (*log)(A_FpLong);
    SPAPI A_FpLong (*log10)(A_FpLong);
    SPAPI A_FpLong (*pow)(A_FpLong x, A_FpLong y);
    SPAPI A_FpLong (*sin)(A_FpLong);
    SPAPI A_FpLong (*sqrt)(A_FpLong);
    SPAPI A_FpLong (*tan)(A_FpLong);
    SPAPI int (*sprintf)(A_char* buffer, const A_char* format, ...);
    SPAPI A_char* (*strcpy)(A_char* dest, const A_char* src);
    SPAPI A_FpLong (*asin)(A_FpLong);
    SPAPI A_FpLong (*acos)(A_FpLong);
} PF_ANSICallbacksSuite1;

#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2

typedef struct PF_WorldSuite2 {
    void* reserved0_1[2];  // creating and disposing worlds
    SPAPI PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* pixel_formatP);
} PF_WorldSuite2;

#pragma pack(pop)
