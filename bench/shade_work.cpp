// The counting copy of the shading core. ZL_COUNT_STATS (set for this file alone by the build) turns
// the core's hooks into per-thread counters and gives every core function internal linkage here, so
// the timed row loops elsewhere in the program keep the production code.
#include "bench/shade_work.h"

#include <omp.h>

#if !defined(ZL_COUNT_STATS)
#error "shade_work.cpp must be compiled with ZL_COUNT_STATS"
#endif

#include "renderer/shade/shade_pixel.h"

ShadeWork countShadeWork(const ShadeContext& context, bool reference) {
    long long cells = 0, lines = 0, hitCells = 0, hits = 0;
    const int width = context.width, height = context.height;
    // The counts do not depend on the team, so the pass uses every processor whatever --threads says.
#pragma omp parallel num_threads(omp_get_num_procs()) reduction(+ : cells, lines, hitCells, hits)
    {
        shadeStats = ShadeStats{};
#pragma omp for schedule(dynamic, 4)
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (reference) {
                    (void)shadePixelReference(context, x, y);
                } else {
                    (void)shadePixel(context, x, y);
                }
            }
        }
        cells += shadeStats.cells;
        lines += shadeStats.lines;
        hitCells += shadeStats.hitCells;
        hits += shadeStats.hits;
    }
    ShadeWork work;
    work.pixels = (long long)(width > 0 ? width : 0) * (height > 0 ? height : 0);
    work.cells = cells;
    work.lines = lines;
    work.hitCells = hitCells;
    work.hits = hits;
    return work;
}
