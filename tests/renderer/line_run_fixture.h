// The hits of one pixel of a listing tile of Lines or Grid as the renderer traces them: together with
// the other pixels of its run, the pixels of its tile row that the row loop traces at once.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "renderer/line_cull.h"
#include "renderer/shade/shade_pixel.h"

// Traces the run of pixel (x, y), the pixel with the caller's ray and list, its neighbours (when asked
// for) with their own rays and empty lists, where the tile's masks name them.
inline void traceRunOf(const ShadeContext& c, const LineFrame& frame, const LineBand& band, const LineTile& tile,
                       int x, int y, const PixelRay& ray, bool neighbours, HitList& hits) {
    static std::vector<RunHitList> lists(ZL_LINE_RUN);
    const int tileX = x - x % band.tileW;
    const int x0 = tileX + (x - tileX) / ZL_LINE_RUN * ZL_LINE_RUN;
    const int x1 = std::min({x0 + ZL_LINE_RUN, tileX + band.tileW, c.width});
    LineRun run;
    run.count = x1 - x0;
    run.first = linePixelPlace(band, x0, y);
    run.lists = lists.data();
    for (int k = 0; k < run.count; ++k) {
        const int px = x0 + k;
        lists[(size_t)k].hits.count = 0;
        if (px == x) {
            lists[(size_t)k].hits = hits;
            run.rays[k] = ray;
            run.live |= 1u << k;
        } else if (neighbours && (tile.pixels & linePixelBit(band, px, y)) != 0u &&
                   makePixelRay(c, px, y, run.rays[k])) {
            run.live |= 1u << k;
        }
    }
    collectLineRunHits(c, frame, band, tile, run);
    hits = lists[(size_t)(x - x0)].hits;
}

// The pixel's ray and list are the caller's (the list may already hold hits). Its hits must not depend
// on its neighbours: they are traced with and without them, and the work counters keep the pixel's own.
inline void collectInRun(const ShadeContext& c, const LineFrame& frame, const LineBand& band, const LineTile& tile,
                         int x, int y, const PixelRay& ray, HitList& hits) {
    static HitList together;
    together = hits;
#ifdef ZL_COUNT_STATS
    const ShadeStats before = shadeStats;
#endif
    traceRunOf(c, frame, band, tile, x, y, ray, true, together);
#ifdef ZL_COUNT_STATS
    shadeStats = before;
#endif
    traceRunOf(c, frame, band, tile, x, y, ray, false, hits);
    const size_t n = (size_t)std::max(hits.count, 0);
    EXPECT_TRUE(together.count == hits.count && std::memcmp(together.depth, hits.depth, n * sizeof(float)) == 0 &&
                std::memcmp(together.alpha, hits.alpha, n * sizeof(float)) == 0 &&
                std::memcmp(together.red, hits.red, n * sizeof(float)) == 0)
        << "pixel " << x << "," << y << " traced with its neighbours";
}
