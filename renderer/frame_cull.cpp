/*
 * Builds and measures the per-frame culling state that the row loop reads. beginFrameCull first
 * fills each column's and row's image-plane place. For Lines and Grid it then forms the whole
 * frame's lines, or flags them for window-by-window forming when over budget, plus one line band
 * per thread. For Dots, Cross and Cube it makes one cell band per thread and the shared cell
 * table. prepareCullBand then builds a thread's band row by row, formLineWindow forms windows on
 * demand for shadeLineFrame, and frameCullBytes totals what is held.
 */
#include "renderer/frame_cull.h"

#include <algorithm>

namespace {
// Every thread of the row loop gets its own band; answers false when their memory cannot be had.
template <typename Band>
bool makeBands(std::vector<Band>& bands, int threads) {
    try {
        // A thread count of zero or less still gets one band.
        bands.resize((size_t)(threads > 0 ? threads : 1));
    } catch (...) {
        bands.clear();
        return false;
    }
    return true;
}
}  // namespace

bool beginFrameCull(const ShadeContext& ctx, int threads, FrameCull& cull) {
    cull.ctx = &ctx;
    try {
        // A width or height of zero or less gives empty tables rather than a wrapped size_t.
        cull.ndcX.resize((size_t)(ctx.width > 0 ? ctx.width : 0));
        cull.ndcY.resize((size_t)(ctx.height > 0 ? ctx.height : 0));
    } catch (...) {
        return false;
    }
    for (zl_i32 x = 0; x < ctx.width; ++x) cull.ndcX[(size_t)x] = pixelNdcX(ctx, x);
    for (zl_i32 y = 0; y < ctx.height; ++y) cull.ndcY[(size_t)y] = pixelNdcY(ctx, y);
    if (ctx.patternType == PatternLines || ctx.patternType == PatternGrid) {
        // A frame whose lines cannot be listed traces each pixel on its own; one whose lines exceed the
        // budget forms them window by window.
        const LineWindow whole = wholeLineWindow(ctx, ZL_CULL_TILE_W, ZL_CULL_TILE_H);
        if (!buildLineFrame(ctx, ZL_CULL_TILE_W, ZL_CULL_TILE_H, whole, cull.lineBudget, cull.lines)) {
            cull.lineWindows = cull.lines.overBudget;
            // A failure for any reason but the budget keeps no lines: pixels shade on their own,
            // and the frame still succeeds.
            if (!cull.lineWindows) return true;
        }
        cull.lineFramePeak = lineFrameBytes(cull.lines);
        if (!makeBands(cull.lineBands, threads)) {
            // Without bands nothing can be listed, so dropping the lines and the window flag
            // leaves listsLineFrame false.
            cull.lines = LineFrame();
            cull.lineWindows = false;
        }
        return true;
    }
    cull.cells = ctx.patternType == PatternDots || ctx.patternType == PatternCross ||
                 ctx.patternType == PatternCube;
    if (!cull.cells) return true;
    if (!makeBands(cull.cellBands, threads)) return false;
    // A failed table allocation is no error: with no slots, each asker decides its element itself.
    makeCellTable(ctx, cull.cellTable);
    cull.bandsPerChunk = ZL_CULL_BLOCK;
    // Tiles across a row, rounded up: a width of 100 with a tile width of 32 reserves 4.
    const size_t tiles = (size_t)((ctx.width > 0 ? ctx.width : 0) + ZL_CULL_TILE_W - 1) / ZL_CULL_TILE_W;
    try {
        for (CellBand& band : cull.cellBands) band.tiles.reserve(tiles);
    } catch (...) {
        cull.cellBands.clear();
        return false;
    }
    return true;
}

CullBand prepareCullBand(FrameCull& cull, int thread, zl_i32 y0) {
    CullBand band;
    // A negative thread gets an empty band, so its pixels shade on their own.
    if (thread < 0) return band;
    if (cull.lines.usable && (size_t)thread < cull.lineBands.size()) {
        LineBand& lines = cull.lineBands[(size_t)thread];
        buildLineBand(cull.lines, y0 / ZL_CULL_TILE_H, lines);
        band.lines = &lines;
    } else if (cull.cells && (size_t)thread < cull.cellBands.size()) {
        CellBand& cells = cull.cellBands[(size_t)thread];
        buildCellBand(*cull.ctx, cull.cellTable, y0, cells);
        band.cells = &cells;
    }
    return band;
}

bool formLineWindow(FrameCull& cull, const LineWindow& window, bool& split) {
    const LineWindow& held = cull.lines.window;
    // A window of one band and one column cannot be halved.
    const bool splittable = window.bandFirst < window.bandLast || window.colFirst < window.colLast;
    split = false;
    if (held.bandFirst == window.bandFirst && held.bandLast == window.bandLast &&
        held.colFirst == window.colFirst && held.colLast == window.colLast) {
        // Formed already, or found over the budget already.
        split = !cull.lines.usable && cull.lines.overBudget && splittable;
        // The held window is reused: usable answers true, over budget answers false with split
        // already set.
        if (cull.lines.usable || cull.lines.overBudget) return cull.lines.usable;
    }
    if (buildLineFrame(*cull.ctx, ZL_CULL_TILE_W, ZL_CULL_TILE_H, window, cull.lineBudget, cull.lines)) {
        cull.lineFramePeak = std::max(cull.lineFramePeak, lineFrameBytes(cull.lines));
        return true;
    }
    // Only a budget overflow asks for halves; other failures leave the window to shade pixel by
    // pixel.
    split = cull.lines.overBudget && splittable;
    return false;
}

size_t frameCullBytes(const FrameCull& cull) {
    size_t bytes = (cull.ndcX.capacity() + cull.ndcY.capacity()) * sizeof(float) +
                   cull.cellBands.capacity() * sizeof(CellBand) +
                   std::max(cull.lineFramePeak, lineFrameBytes(cull.lines)) + cellTableBytes(cull.cellTable) +
                   cull.lineBands.capacity() * sizeof(LineBand);
    for (const CellBand& band : cull.cellBands) bytes += cellBandBytes(band);
    for (const LineBand& band : cull.lineBands) bytes += lineBandBytes(band);
    return bytes;
}
