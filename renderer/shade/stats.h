// Optional counters of the work the shader does: lattice cells and lines examined, hits recorded, the
// cells and lines that recorded them, and random numbers drawn. They exist only in a copy of the core
// compiled with ZL_COUNT_STATS (the benchmark's counting pass, a few tests); everywhere else, and
// always in the GPU kernel, the hooks compile to nothing.
#pragma once

#if defined(ZL_COUNT_STATS) && !defined(__METAL_VERSION__)

struct ShadeStats {
    long long cells;    // lattice cells examined by the walk
    long long lines;    // lines examined by the line tracer
    long long hits;     // hits appended to a pixel's list
    long long hitCells; // cells or lines whose element appended at least one hit
    long long randoms;  // random numbers drawn
};

// One set per thread and per counting copy of the core; the owner of the copy resets and reads it.
static thread_local ShadeStats shadeStats = {0, 0, 0, 0, 0};

#define ZL_STAT_CELL() ((void)++shadeStats.cells)
#define ZL_STAT_LINE() ((void)++shadeStats.lines)
#define ZL_STAT_HIT() ((void)++shadeStats.hits)
#define ZL_STAT_RANDOM() ((void)++shadeStats.randoms)
#define ZL_STAT_HIT_CELL(recorded) ((void)(shadeStats.hitCells += (recorded) ? 1 : 0))

#else

#define ZL_STAT_CELL() ((void)0)
#define ZL_STAT_LINE() ((void)0)
#define ZL_STAT_HIT() ((void)0)
#define ZL_STAT_RANDOM() ((void)0)
#define ZL_STAT_HIT_CELL(recorded) ((void)(recorded))

#endif
