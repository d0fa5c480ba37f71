// Stand-in for the host's basic suite: the one record through which every other suite is acquired
// by name and version, and released again. The host's table has seven slots; the plug-in calls only
// the first two, the others are declared so that a table of ours is as large as the host's.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 8)  // the host's packing, whatever the includer's (see A.h)

#ifndef SPAPI
#define SPAPI
#endif

typedef int32_t SPErr;
// Spelled per platform as the host's: an int on Windows, one unsigned byte on macOS (and here).
#if defined(_WIN32)
typedef int SPBoolean;
#else
typedef unsigned char SPBoolean;
#endif

enum {
    kSPNoError = 0,
    kSPSuiteNotFoundError = 0x53214664,  // 'S!Fd'
};

typedef struct SPBasicSuite {
    // On success *suite is the suite's function table; on failure it is not written.
    SPAPI SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    SPAPI SPErr (*ReleaseSuite)(const char* name, int32_t version);
    SPAPI SPBoolean (*IsEqual)(const char* token1, const char* token2);
    SPAPI SPErr (*AllocateBlock)(size_t size, void** block);
    SPAPI SPErr (*FreeBlock)(void* block);
    SPAPI SPErr (*ReallocateBlock)(void* block, size_t newSize, void** newblock);
    SPAPI SPErr (*Undefined)(void);
} SPBasicSuite;

#pragma pack(pop)
