// Stand-in for the host's utility callbacks of PF_InData::utils (only the ANSI string group).
#pragma once

#include "AE_Effect.h"

typedef struct {
    A_long (*sprintf)(A_char* buffer, const A_char* format, ...);
    A_char* (*strcpy)(A_char* dest, const A_char* src);
} PF_ANSICallbacks;

typedef struct _PF_UtilCallbacks {
    PF_ANSICallbacks ansi;
} PF_UtilCallbacks;
