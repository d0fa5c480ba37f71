// What a frame finds once, before or while its rows are shaded, so that each pixel tests only what can
// reach it. Dots, Cross and Cube: the candidate cells of each tile, found band by band by the thread
// that shades the band. Lines and Grid: the frame's lines, formed before the rows, then listed per tile
// band by band. The CPU row loop owns it for one frame.
#pragma once

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "renderer/cell_cull.h"
#include "renderer/cell_run.h"
#include "renderer/line_cull.h"
#include "renderer/shade/records.h"
#include "renderer/shade/shade_pixel.h"

struct FrameCull {
    const ShadeContext* ctx = nullptr;
    std::vector<float> ndcX, ndcY;     // each column's and row's place on the image plane
    bool cells = false;                // Dots, Cross, Cube: bands list their tiles' cells
    int bandsPerChunk = 1;             // the bands the row loop hands a thread at once, in order
    CellTable cellTable;               // the frame's elements, decided once for all bands
    std::vector<CellBand> cellBands;   // one per thread of the row loop, reused band after band
    LineBudget lineBudget;             // Lines, Grid: what the frame's lines and a band's lists may hold
    LineFrame lines;                   // the frame's lines, when usable (or those of the current window)
    bool lineWindows = false;          // too many to hold at once: formed window by window (shadeLineFrame)
    size_t lineFramePeak = 0;          // the largest window's bytes so far
    std::vector<LineBand> lineBands;   // and one band per thread
};

// The band a thread has built for the rows it shades: at most one of the two is set; none when the
// pixels shade on their own.
struct CullBand {
    const CellBand* cells = nullptr;
    LineBand* lines = nullptr;
};

// Sets up the culling of one frame for a row loop of up to `threads` threads, within cull.lineBudget.
// Answers false when the memory for it cannot be had; the frame then shades every pixel on its own.
bool beginFrameCull(const ShadeContext& ctx, int threads, FrameCull& cull);

// The band of rows y0 .. y0 + ZL_CULL_TILE_H - 1, built into the given thread's band. The lines of a
// frame formed window by window are listed only by shadeLineFrame: here their pixels shade on their own.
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

// The rays of the run's pixels that a listed line names (bit k for pixel k x0 + k of row y), with
// empty hit lists: the frame's ray values, and each pixel's own direction. The directions are formed
// side by side for the whole run (lanes past its end repeat its last pixel); a pixel whose camera gives
// none has no ray.
ZL_INLINE void setUpRunRays(const FrameCull& cull, zl_i32 x0, zl_i32 y, zl_u32 named, LineRun& run) {
    float ndcX[ZL_LINE_RUN], world[3][ZL_LINE_RUN], pattern[3][ZL_LINE_RUN], cosToAxis[ZL_LINE_RUN];
    zl_i32 valid[ZL_LINE_RUN];
    for (zl_i32 k = 0; k < ZL_LINE_RUN; ++k) {
        ndcX[k] = cull.ndcX[(size_t)(x0 + (k < run.count ? k : run.count - 1))];
    }
    const float ndcY = cull.ndcY[(size_t)y];
    for (zl_i32 k = 0; k < ZL_LINE_RUN; ++k) {
        float w[3], p[3];
        valid[k] = directionAt(*cull.ctx, ndcX[k], ndcY, w, cosToAxis[k], p) ? 1 : 0;
        for (int i = 0; i < 3; ++i) {
            world[i][k] = w[i];
            pattern[i][k] = p[i];
        }
    }
    for (zl_u32 rest = named; rest != 0u; rest &= rest - 1u) {
        const zl_i32 k = lowestBit(rest);
        run.hits(k).count = 0;
        if (valid[k] == 0) continue;
        PixelRay& ray = run.rays[k];
        ray = cull.lines.ray;
        for (int i = 0; i < 3; ++i) {
            ray.worldDir[i] = world[i][k];
            ray.patternDir[i] = pattern[i][k];
        }
        ray.cosToAxis = cosToAxis[k];
        run.live |= 1u << (zl_u32)k;
    }
}

// Pixels x0 .. x0 + n - 1 of row y, all of one tile and at most ZL_LINE_RUN, of a Lines or Grid band
// prepared for the row: the same pixels as shadePixel gives.
ZL_ALWAYS_INLINE void shadeLineRun(const FrameCull& cull, LineBand& band, zl_i32 x0, zl_i32 n, zl_i32 y,
                            ShadedPixel* out) {
    const ShadeContext& ctx = *cull.ctx;
    const size_t t = (size_t)(x0 / band.tileW);
    if (t >= band.tiles.size() || band.tiles[t].kind == LineTileWalk || band.runHits.size() < ZL_LINE_RUN) {
        for (zl_i32 k = 0; k < n; ++k) out[k] = shadePixel(ctx, x0 + k, y);
        return;
    }
    const LineTile& tile = band.tiles[t];
    LineRun run;
    run.count = n;
    run.first = linePixelPlace(band, x0, y);
    run.lists = band.runHits.data();
    // A pixel no listed line may reach is transparent without a ray.
    for (zl_i32 k = 0; k < n; ++k) out[k] = ShadedPixel{0.0f, 0.0f, 0.0f, 0.0f};
    const zl_u32 named = runPixels(band, run, tile.pixels);
    if (named == 0u) return;
    setUpRunRays(cull, x0, y, named, run);
    if (run.live == 0u) return;
    collectLineRunHits(ctx, cull.lines, band, tile, run);
    for (zl_i32 k = 0; k < n; ++k) {
        if ((run.live >> k & 1u) != 0u) out[k] = resolveHits(run.hits(k));
    }
}

// One pixel (x, y) of a Dots, Cross or Cube frame, of a band prepared for its row; the same pixel as
// shadePixel gives.
ZL_INLINE ShadedPixel shadeCulledCell(const FrameCull& cull, CullBand band, zl_i32 x, zl_i32 y) {
    const ShadeContext& ctx = *cull.ctx;
    const ShadedPixel none = {0.0f, 0.0f, 0.0f, 0.0f};
    if (!band.cells) return shadePixel(ctx, x, y);
    const size_t t = (size_t)(x / ZL_CULL_TILE_W);
    if (t >= band.cells->tiles.size()) return shadePixel(ctx, x, y);
    const CellTile& tile = band.cells->tiles[t];
    if (tile.kind == CellTileEmpty) return none;
    if (tile.kind == CellTileShaded) {
        return band.cells->shaded[tile.first + (size_t)(y % ZL_CULL_TILE_H * ZL_CULL_TILE_W + x % ZL_CULL_TILE_W)];
    }
    if (tile.kind != CellTileList) return shadePixel(ctx, x, y);
    PixelRay ray = band.cells->frame;
    if (!makeDirectionAt(ctx, cull.ndcX[(size_t)x], cull.ndcY[(size_t)y], ray)) return none;
    HitList hits;
    hits.count = 0;
    collectTileHits(ctx, *band.cells, tile, ray, hits);
    return resolveHits(hits);
}

// Pixels x0 .. x0 + n - 1 of row y, of a band prepared for the row, into out: the same pixels as
// shadePixel gives. Lines and Grid pixels are traced a tile's row, or ZL_LINE_RUN pixels of it, at once.
ZL_INLINE void shadeCulledRun(const FrameCull& cull, CullBand band, zl_i32 x0, zl_i32 n, zl_i32 y,
                              ShadedPixel* out) {
    if (!band.lines) {
        if (band.cells) {
            shadeCellRuns(*cull.ctx, *band.cells, cull.ndcX.data(), cull.ndcY[(size_t)y], x0, n, y, out);
            return;
        }
        for (zl_i32 k = 0; k < n; ++k) out[k] = shadeCulledCell(cull, band, x0 + k, y);
        return;
    }
    const zl_i32 tileW = band.lines->tileW;
    for (zl_i32 x = x0; x < x0 + n;) {
        zl_i32 end = (x / tileW + 1) * tileW;  // runs stay within a tile
        if (end > x + ZL_LINE_RUN) end = x + ZL_LINE_RUN;
        if (end > x0 + n) end = x0 + n;
        shadeLineRun(cull, *band.lines, x, end - x, y, out + (x - x0));
        x = end;
    }
}

// Whether the Lines or Grid frame is shaded through its lines' lists (shadeLineFrame).
inline bool listsLineFrame(const FrameCull& cull) {
    return (cull.lines.usable || cull.lineWindows) && !cull.lineBands.empty();
}

// The tile columns colFirst .. colLast of band b of the frame's current window, shaded run by run into
// write(y, x, n, pixels); a band whose listings there exceed the budget is listed and shaded a half of
// its columns at a time.
template <typename Write>
void shadeLineColumns(const FrameCull& cull, LineBand& band, zl_i32 b, zl_i32 colFirst, zl_i32 colLast,
                      Write& write) {
    if (!buildLineBand(cull.lines, b, colFirst, colLast, band) && colFirst < colLast) {
        const zl_i32 middle = colFirst + (colLast - colFirst) / 2;
        shadeLineColumns(cull, band, b, colFirst, middle, write);
        shadeLineColumns(cull, band, b, middle + 1, colLast, write);
        return;
    }
    const ShadeContext& ctx = *cull.ctx;
    const CullBand lines{nullptr, &band};
    const zl_i32 y0 = b * ZL_CULL_TILE_H, y1 = std::min(y0 + ZL_CULL_TILE_H, ctx.height);
    const zl_i32 x0 = colFirst * ZL_CULL_TILE_W, x1 = std::min((colLast + 1) * ZL_CULL_TILE_W, ctx.width);
    ShadedPixel shaded[ZL_LINE_RUN];
    for (zl_i32 y = y0; y < y1; ++y) {
        for (zl_i32 x = x0; x < x1; x += ZL_LINE_RUN) {
            const zl_i32 n = std::min(ZL_LINE_RUN, x1 - x);
            shadeCulledRun(cull, lines, x, n, y, shaded);
            write(y, x, n, shaded);
        }
    }
}

// Forms the lines of the window into cull.lines, unless they are already there. Answers false when
// they cannot be listed; `split` then tells whether halves of the window may fit the budget.
bool formLineWindow(FrameCull& cull, const LineWindow& window, bool& split);

// Every pixel of a Lines or Grid frame that listsLineFrame, shaded into write(y, x, n, pixels) from
// the threads of the team (each pixel once): window by window where the frame's lines exceed the budget,
// each window's bands handed out as threads become free.
template <typename Write>
void shadeLineFrame(FrameCull& cull, Write&& write) {
    const ShadeContext& ctx = *cull.ctx;
    std::vector<LineWindow> windows;
    try {
        windows.push_back(wholeLineWindow(ctx, ZL_CULL_TILE_W, ZL_CULL_TILE_H));
    } catch (...) {
        return;  // no memory for a window: nothing is culled, and nothing written
    }
    while (!windows.empty()) {
        const LineWindow w = windows.back();
        windows.pop_back();
        bool split = false;
        if (!formLineWindow(cull, w, split)) {
            if (split) {
                // Halves of the window's longer side (of the side more than a tile long), the first one
                // first.
                LineWindow first = w, second = w;
                if (w.bandFirst < w.bandLast &&
                    (w.colFirst == w.colLast || (zl_i64)(w.bandLast - w.bandFirst + 1) * ZL_CULL_TILE_H >
                                                    (zl_i64)(w.colLast - w.colFirst + 1) * ZL_CULL_TILE_W)) {
                    first.bandLast = w.bandFirst + (w.bandLast - w.bandFirst) / 2;
                    second.bandFirst = first.bandLast + 1;
                } else {
                    first.colLast = w.colFirst + (w.colLast - w.colFirst) / 2;
                    second.colFirst = first.colLast + 1;
                }
                try {
                    windows.push_back(second);
                    windows.push_back(first);
                    continue;
                } catch (...) {
                }
            }
            // The window's pixels shade on their own.
            const zl_i32 x0 = w.colFirst * ZL_CULL_TILE_W, x1 = std::min((w.colLast + 1) * ZL_CULL_TILE_W, ctx.width);
            const zl_i32 y0 = w.bandFirst * ZL_CULL_TILE_H;
            const zl_i32 y1 = std::min((w.bandLast + 1) * ZL_CULL_TILE_H, ctx.height);
#pragma omp parallel for schedule(nonmonotonic : dynamic, 1)
            for (zl_i32 y = y0; y < y1; ++y) {
                for (zl_i32 x = x0; x < x1; ++x) {
                    const ShadedPixel p = shadePixel(ctx, x, y);
                    write(y, x, 1, &p);
                }
            }
            continue;
        }
        // A team no larger than the bands set up for it, so that every band has a thread's scratch.
#pragma omp parallel for schedule(nonmonotonic : dynamic, 1) num_threads((int)cull.lineBands.size())
        for (zl_i32 b = w.bandFirst; b <= w.bandLast; ++b) {
            shadeLineColumns(cull, cull.lineBands[(size_t)omp_get_thread_num()], b, w.colFirst, w.colLast, write);
        }
    }
}
