// Stand-in for the effect-side host suites: the ANSI string functions and the world queries.
#pragma once

#include "AE_Effect.h"

#define kPFANSISuite "PF ANSI Suite"
#define kPFANSISuiteVersion1 1

typedef struct PF_ANSICallbacksSuite1 {
    SPAPI A_long (*sprintf)(A_char* buffer, const A_char* format, ...);
    SPAPI A_char* (*strcpy)(A_char* dest, const A_char* src);
} PF_ANSICallbacksSuite1;

#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2

typedef struct PF_WorldSuite2 {
    SPAPI PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* pixel_formatP);
} PF_WorldSuite2;
