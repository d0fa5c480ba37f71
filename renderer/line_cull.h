// The lines of a Lines or Grid frame, culled once per screen tile. Every ray of a frame starts at the
// camera, so every line's anchor, shift, radius, tilt and spin is the same for all pixels; only the
// ray's direction changes, smoothly over the screen. The frame forms each line once and lists, for each
// tile of tileW x tileH pixels, the lines that could record a hit for any pixel ray of the tile. A
// pixel then traces only its tile's list (traceAxisLinesCulled), with the hits of the whole ranges.
#pragma once

#include <cstddef>
#include <vector>

#include "renderer/shade/line_candidates.h"
#include "renderer/shade/records.h"

// The candidates point into `lines`: the structure moves but is never copied.
struct LineCull {
    LineCull() = default;
    LineCull(const LineCull&) = delete;
    LineCull& operator=(const LineCull&) = delete;
    LineCull(LineCull&&) = default;
    LineCull& operator=(LineCull&&) = default;

    bool usable = false;
    zl_i32 width = 0, height = 0;
    zl_i32 tileW = 0, tileH = 0;
    zl_i32 tilesX = 0, tilesY = 0;
    zl_u32 axes = 0;                        // 1 for Lines, 3 for Grid
    std::vector<CulledLine> lines;          // the frame's visible lines that reach a tile, every axis
    std::vector<LineCandidate> candidates;  // the tiles' lists, axis after axis, tile after tile
    std::vector<zl_u32> start;              // list of (axis, tile) i: candidates[start[i] .. start[i + 1])
    size_t peakBytes = 0;                   // the most the structure held while it was built
};

// Builds the frame's lists for tiles of tileW x tileH pixels (the last column and row of tiles may be
// narrower). Answers false, leaving `out` unusable, when the lists cannot help: not a Lines or Grid
// frame, a camera or lattice whose bounds cannot be trusted, or lists beyond the memory budget; the
// pixels then trace the per-pixel way.
bool buildLineCull(const ShadeContext& ctx, int tileW, int tileH, LineCull& out);

// The list of candidates for pixel (x, y) and the axis. Answers false when the structure cannot say
// (unusable, pixel outside the frame, axis not drawn): the caller then uses traceAxisLines.
bool lineCullTile(const LineCull& cull, zl_i32 x, zl_i32 y, zl_u32 axis, const LineCandidate*& list,
                  zl_u32& count);

// The hits of pixel (x, y) of a Lines or Grid frame (its ray, a list whose count is 0), axis by axis,
// through its tile's lists, and through traceAxisLines where the structure cannot say.
// Inline, so that a counting copy of the shading core counts the lines it examines.
ZL_INLINE void collectLineHitsCulled(const ShadeContext& ctx, const LineCull& cull, zl_i32 x, zl_i32 y,
                                     const PixelRay& ray, HitList& hits) {
    TraceContext tc;
    tc.ctx = &ctx;
    tc.ray = &ray;
    tc.hits = &hits;
    const zl_u32 axes = ctx.patternType == PatternGrid ? 3u : 1u;
    for (zl_u32 axis = 0; axis < axes; ++axis) {
        const LineCandidate* list = nullptr;
        zl_u32 count = 0;
        if (lineCullTile(cull, x, y, axis, list, count)) {
            traceAxisLinesCulled(tc, axis, list, count);
        } else {
            traceAxisLines(tc, axis);
        }
    }
}

// What the structure holds now, in bytes.
size_t lineCullBytes(const LineCull& cull);
