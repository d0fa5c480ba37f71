// Stand-in for the host's basic suite: the one record through which every other suite is acquired
// by name and version, and released again.
#pragma once

#include <cstdint>

#ifndef SPAPI
#define SPAPI
#endif

typedef int32_t SPErr;

enum {
    kSPNoError = 0,
    kSPSuiteNotFoundError = 0x53214664,  // 'S!Fd'
};

typedef struct SPBasicSuite {
    // On success *suite is the suite's function table; on failure it is not written.
    SPAPI SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    SPAPI SPErr (*ReleaseSuite)(const char* name, int32_t version);
} SPBasicSuite;
