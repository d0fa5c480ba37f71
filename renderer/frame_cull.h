// What a frame finds once, before or while its rows are shaded, so that each pixel tests only what can
// reach it. Dots, Cross and Cube: the candidate cells of each tile, found band by band by the thread
// that shades the band. Lines and Grid: the frame's lines, formed before the rows, then listed per tile
// band by band. The CPU row loop owns it for one frame.
#pragma once

#include <cstddef>
#include <vector>

#include "renderer/cell_cull.h"
#include "renderer/line_cull.h"
#include "renderer/shade/records.h"
#include "renderer/shade/shade_pixel.h"

struct FrameCull {
    const ShadeContext* ctx = nullptr;
    std::vector<float> ndcX, ndcY;     // each column's and row's place on the image plane
    bool cells = false;                // Dots, Cross, Cube: bands list their tiles' cells
    std::vector<CellBand> cellBands;   // one per thread of the row loop, reused band after band
    LineFrame lines;                   // Lines, Grid: the frame's lines, when usable
    std::vector<LineBand> lineBands;   // and one band per thread
};

// The band a thread has built for the rows it shades: at most one of the two is set; none when the
// pixels shade on their own.
struct CullBand {
    const CellBand* cells = nullptr;
    const LineBand* lines = nullptr;
};

// Sets up the culling of one frame for a row loop of up to `threads` threads. Answers false when the
// memory for it cannot be had; the frame then shades every pixel on its own.
bool beginFrameCull(const ShadeContext& ctx, int threads, FrameCull& cull);

// The band of rows y0 .. y0 + ZL_CULL_TILE_H - 1, built into the given thread's band.
CullBand prepareCullBand(FrameCull& cull, int thread, zl_i32 y0);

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

// One pixel (x, y) of the frame, of a band prepared for its row; the same pixel as shadePixel gives.
ZL_INLINE ShadedPixel shadeCulledPixel(const FrameCull& cull, CullBand band, zl_i32 x, zl_i32 y) {
    const ShadeContext& ctx = *cull.ctx;
    const ShadedPixel none = {0.0f, 0.0f, 0.0f, 0.0f};
    if (band.lines) {
        const size_t t = (size_t)(x / band.lines->tileW);
        if (t >= band.lines->tiles.size()) return shadePixel(ctx, x, y);
        const LineTile& tile = band.lines->tiles[t];
        if (tile.kind == LineTileWalk) return shadePixel(ctx, x, y);
        const zl_u32 pixel = linePixelBit(*band.lines, x, y);
        if ((tile.pixels & pixel) == 0u) return none;
        // The ray values every pixel shares are the band's; only the direction is the pixel's own.
        PixelRay ray = cull.lines.ray;
        if (!makeDirectionAt(ctx, cull.ndcX[(size_t)x], cull.ndcY[(size_t)y], ray)) return none;
        HitList hits;
        hits.count = 0;
        collectTileLineHits(ctx, cull.lines, *band.lines, tile, pixel, ray, hits);
        return resolveHits(hits);
    }
    if (!band.cells) return shadePixel(ctx, x, y);
    const size_t t = (size_t)(x / ZL_CULL_TILE_W);
    if (t >= band.cells->tiles.size()) return shadePixel(ctx, x, y);
    const CellTile& tile = band.cells->tiles[t];
    if (tile.kind == CellTileEmpty) return none;
    if (tile.kind != CellTileList) return shadePixel(ctx, x, y);
    PixelRay ray = band.cells->frame;
    if (!makeDirectionAt(ctx, cull.ndcX[(size_t)x], cull.ndcY[(size_t)y], ray)) return none;
    HitList hits;
    hits.count = 0;
    collectTileHits(ctx, *band.cells, tile, ray, hits);
    return resolveHits(hits);
}
