// What a frame finds once, before or while its rows are shaded, so that each pixel tests only what can
// reach it: for Dots, Cross and Cube the candidate cells of each tile, built band by band by the thread
// that shades the band; for Lines and Grid a slot for the frame's per-tile lines. The CPU row loop owns
// it for one frame.
#pragma once

#include <cstddef>
#include <vector>

#include "renderer/cell_cull.h"
#include "renderer/line_cull.h"
#include "renderer/shade/records.h"
#include "renderer/shade/shade_pixel.h"

struct FrameCull {
    const ShadeContext* ctx = nullptr;
    bool cells = false;               // Dots, Cross, Cube: bands list their tiles' candidates
    std::vector<CellBand> bands;      // one per thread of the row loop, reused band after band
    LineCull lines;                   // Lines, Grid: the frame's lines per tile, when usable
};

// Sets up the culling of one frame for a row loop of up to `threads` threads. Answers false when the
// memory for it cannot be had; the frame then shades every pixel on its own.
bool beginFrameCull(const ShadeContext& ctx, int threads, FrameCull& cull);

// The band of rows y0 .. y0 + ZL_CULL_TILE_H - 1, built into the given thread's band; null when the
// thread has none (the pixels then shade on their own).
const CellBand* prepareCullBand(FrameCull& cull, int thread, zl_i32 y0);

// The bytes the culling of the frame holds now: after the frame, its peak.
size_t frameCullBytes(const FrameCull& cull);

// The hits of a pixel of a listing tile, from the tile's candidates; the pixel's ray is whole.
ZL_INLINE void collectTileHits(const ShadeContext& ctx, const CellBand& band, const CellTile& tile,
                               const PixelRay& ray, HitList& hits) {
    const CellCandidate* cells = band.cells.data();
    const zl_u32* list = band.lists.data() + tile.first;
    if (ctx.patternType == PatternCross) {
        const CellReachKeep keep = cellReachKeep(band, ray);
        walkLatticeCandidates(ctx, ray, cells, list, tile.count, keep, hits);
    } else {
        const KeepEveryCandidate keep{};
        walkLatticeCandidates(ctx, ray, cells, list, tile.count, keep, hits);
    }
}

// True when the frame's lines say that no line of any axis can reach a ray through the pixel's tile:
// such a pixel holds no hit, whatever its own ranges and guard would say.
ZL_INLINE bool lineTileEmpty(const FrameCull& cull, zl_i32 x, zl_i32 y) {
    if (!cull.lines.usable) return false;
    const zl_u32 axes = cull.ctx->patternType == PatternGrid ? 3u : 1u;
    for (zl_u32 axis = 0u; axis < axes; ++axis) {
        const LineCandidate* list = nullptr;
        zl_u32 count = 0u;
        if (!lineCullTile(cull.lines, x, y, axis, list, count) || count != 0u) return false;
    }
    return true;
}

// The hits of a Lines or Grid pixel (x, y): from the frame's lines of the pixel's tile when they were
// built, else from the pixel's own pruned tracer.
ZL_INLINE void collectLineHits(const FrameCull& cull, zl_i32 x, zl_i32 y, const PixelRay& ray,
                                HitList& hits) {
    if (cull.lines.usable) {
        collectLineHitsCulled(*cull.ctx, cull.lines, x, y, ray, hits);
        return;
    }
    collectHits(*cull.ctx, ray, hits);
}

// One pixel of a band prepared for its row; the same pixel as shadePixel gives.
ZL_INLINE ShadedPixel shadeCulledPixel(const FrameCull& cull, const CellBand* band, zl_i32 x, zl_i32 y) {
    const ShadeContext& ctx = *cull.ctx;
    if (ctx.patternType == PatternLines || ctx.patternType == PatternGrid) {
        if (lineTileEmpty(cull, x, y)) return ShadedPixel{0.0f, 0.0f, 0.0f, 0.0f};
        PixelRay ray;
        if (!makePixelRay(ctx, x, y, ray)) return ShadedPixel{0.0f, 0.0f, 0.0f, 0.0f};
        HitList hits;
        hits.count = 0;
        collectLineHits(cull, x, y, ray, hits);
        return resolveHits(hits);
    }
    if (!cull.cells || !band) return shadePixel(ctx, x, y);
    const size_t t = (size_t)(x / ZL_CULL_TILE_W);
    if (t >= band->tiles.size()) return shadePixel(ctx, x, y);
    const CellTile& tile = band->tiles[t];
    if (tile.kind == CellTileEmpty) return ShadedPixel{0.0f, 0.0f, 0.0f, 0.0f};
    if (tile.kind != CellTileList) return shadePixel(ctx, x, y);
    // The ray values every pixel shares are the band's; only the direction is the pixel's own.
    PixelRay ray = band->frame;
    if (!makePixelDirection(ctx, x, y, ray)) return ShadedPixel{0.0f, 0.0f, 0.0f, 0.0f};
    HitList hits;
    hits.count = 0;
    collectTileHits(ctx, *band, tile, ray, hits);
    return resolveHits(hits);
}
