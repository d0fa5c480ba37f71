// Stand-in for the host's utility callbacks of PF_InData::utils. The plug-in calls only the ANSI
// group's strcpy; the table is declared whole so that the group and its slots sit where the host
// puts them.
#pragma once

#include "AE_Effect.h"

#pragma pack(push, 8)  // the host's packing, whatever the includer's (see A.h)

// The C library functions the host lends the plug-in, in the host's order.
typedef struct {
    A_FpLong (*atan)(A_FpLong);
    A_FpLong (*atan2)(A_FpLong y, A_FpLong x);
    A_FpLong (*ceil)(A_FpLong);
    A_FpLong (*cos)(A_FpLong);
    A_FpLong (*exp)(A_FpLong);
    A_FpLong (*fabs)(A_FpLong);
    A_FpLong (*floor)(A_FpLong);
    A_FpLong (*fmod)(A_FpLong x, A_FpLong y);
    A_FpLong (*hypot)(A_FpLong x, A_FpLong y);
    A_FpLong (*log)(A_FpLong);
    A_FpLong (*log10)(A_FpLong);
    A_FpLong (*pow)(A_FpLong x, A_FpLong y);
    A_FpLong (*sin)(A_FpLong);
    A_FpLong (*sqrt)(A_FpLong);
    A_FpLong (*tan)(A_FpLong);
    int (*sprintf)(A_char* buffer, const A_char* format, ...);
    A_char* (*strcpy)(A_char* dest, const A_char* src);
    A_FpLong (*asin)(A_FpLong);
    A_FpLong (*acos)(A_FpLong);
    A_long reserved[1];
} PF_ANSICallbacks;

typedef struct _PF_UtilCallbacks {
    void* reserved_callbacks[26];  // sampling, compositing, iteration, world and handle helpers
    PF_ANSICallbacks ansi;
    void* colorCB[8];             // colour-space conversions
    void* reserved_callbacks2[14];
    A_long reserved[1];
} PF_UtilCallbacks;

#pragma pack(pop)
