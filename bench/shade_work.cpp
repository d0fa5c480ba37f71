// The counting copy of the shading core. ZL_COUNT_STATS (set for this file alone by the build) turns
// the core's hooks into per-thread counters and gives every core function internal linkage here, so
// the timed row loops elsewhere in the program keep the production code.
#include "bench/shade_work.h"

#include <omp.h>

#if !defined(ZL_COUNT_STATS)
#error "shade_work.cpp must be compiled with ZL_COUNT_STATS"
#endif

#include "renderer/frame_cull.h"
#include "renderer/shade/shade_pixel.h"

namespace {

ShadeWork shadeWorkOf(int width, int height, long long cells, long long lines, long long hitCells,
                      long long hits) {
    ShadeWork work;
    work.pixels = (long long)(width > 0 ? width : 0) * (height > 0 ? height : 0);
    work.cells = cells;
    work.lines = lines;
    work.hitCells = hitCells;
    work.hits = hits;
    return work;
}

}  // namespace

ShadeWork countShadeWork(const ShadeContext& context, ShadeWorkTraversal traversal) {
    long long cells = 0, lines = 0, hitCells = 0, hits = 0;
    const int width = context.width, height = context.height;
    // The counts do not depend on the team, so the pass uses every processor whatever --threads says.
    const int threads = omp_get_num_procs();
    FrameCull cull;
    const bool culled = traversal == ShadeWorkCulled && beginFrameCull(context, threads, cull);
    const int bands = (height + ZL_CULL_TILE_H - 1) / ZL_CULL_TILE_H;
    if (culled && listsLineFrame(cull)) {
        // Lines and Grid shade through their own loop over the frame's windows, in teams of the same
        // threads: their counters are cleared before it and gathered after.
#pragma omp parallel num_threads(threads)
        shadeStats = ShadeStats{};
        shadeLineFrame(cull, [](zl_i32, zl_i32, zl_i32, const ShadedPixel*) {});
#pragma omp parallel num_threads(threads) reduction(+ : cells, lines, hitCells, hits)
        {
            cells += shadeStats.cells;
            lines += shadeStats.lines;
            hitCells += shadeStats.hitCells;
            hits += shadeStats.hits;
        }
        return shadeWorkOf(width, height, cells, lines, hitCells, hits);
    }
#pragma omp parallel num_threads(threads) reduction(+ : cells, lines, hitCells, hits)
    {
        shadeStats = ShadeStats{};
#pragma omp for schedule(dynamic, 1)
        for (int b = 0; b < bands; ++b) {
            const CullBand band =
                culled ? prepareCullBand(cull, omp_get_thread_num(), b * ZL_CULL_TILE_H) : CullBand{};
            for (int y = b * ZL_CULL_TILE_H; y < height && y < (b + 1) * ZL_CULL_TILE_H; ++y) {
                for (int x = 0; culled && x < width; x += ZL_LINE_RUN) {
                    ShadedPixel shaded[ZL_LINE_RUN];
                    shadeCulledRun(cull, band, x, width - x < ZL_LINE_RUN ? width - x : ZL_LINE_RUN, y, shaded);
                }
                for (int x = 0; !culled && x < width; ++x) {
                    if (traversal == ShadeWorkReference) {
                        (void)shadePixelReference(context, x, y);
                    } else {
                        (void)shadePixel(context, x, y);
                    }
                }
            }
        }
        cells += shadeStats.cells;
        lines += shadeStats.lines;
        hitCells += shadeStats.hitCells;
        hits += shadeStats.hits;
    }
    return shadeWorkOf(width, height, cells, lines, hitCells, hits);
}
