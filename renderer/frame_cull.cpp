#include "renderer/frame_cull.h"

namespace {
// The frame's lines are listed for square tiles of this many pixels: the lists are made before the
// rows, so they need not follow the bands, and taller tiles halve their memory at the same speed.
constexpr int kLineTile = 8;
}  // namespace

bool beginFrameCull(const ShadeContext& ctx, int threads, FrameCull& cull) {
    cull.ctx = &ctx;
    if (ctx.patternType == PatternLines || ctx.patternType == PatternGrid) {
        // Lines are listed once for the whole frame, before the rows; a frame whose lists cannot
        // help traces each pixel on its own.
        try {
            buildLineCull(ctx, kLineTile, kLineTile, cull.lines);
        } catch (...) {
            cull.lines = LineCull();
        }
        return true;
    }
    cull.cells = ctx.patternType == PatternDots || ctx.patternType == PatternCross ||
                 ctx.patternType == PatternCube;
    if (!cull.cells) return true;
    const size_t tiles = (size_t)((ctx.width > 0 ? ctx.width : 0) + ZL_CULL_TILE_W - 1) / ZL_CULL_TILE_W;
    try {
        cull.bands.resize((size_t)(threads > 0 ? threads : 1));
        for (CellBand& band : cull.bands) band.tiles.reserve(tiles);
    } catch (...) {
        cull.bands.clear();
        return false;
    }
    return true;
}

const CellBand* prepareCullBand(FrameCull& cull, int thread, zl_i32 y0) {
    if (!cull.cells || thread < 0 || (size_t)thread >= cull.bands.size()) return nullptr;
    CellBand& band = cull.bands[(size_t)thread];
    buildCellBand(*cull.ctx, y0, band);
    return &band;
}

size_t frameCullBytes(const FrameCull& cull) {
    size_t bytes = cull.bands.capacity() * sizeof(CellBand) + cull.lines.peakBytes;
    for (const CellBand& band : cull.bands) bytes += cellBandBytes(band);
    return bytes;
}
