// Dots, Cross and Cube from a list of candidate cells found once for a tile of pixels: every cell of the
// tile that could record a hit for any of its rays, in the walk's x-major, then y, then z order, each
// with its element already decided. Every ray of a frame starts at the camera, so an element's
// position, size, turn and fade are the same for all of them; only the shape test depends on the pixel.
#pragma once

#include "element_shapes.h"
#include "hit_list.h"
#include "lattice_walk.h"
#include "portable.h"
#include "records.h"
#include "stats.h"

// One candidate: the cell's indices relative to the origin cell and its element, exactly as the walk
// would hand it to the shape test. Hidden, too deep and wholly faded elements are never candidates.
struct CellCandidate {
    zl_i32 k[3];
    LatticeElement e;
};

// Keeps every candidate: the shape test alone decides.
struct KeepEveryCandidate {
    bool operator()(zl_u32) const { return true; }
};

// The candidates cells[list[0 .. count - 1]] inside the pixel's own box that keep(index) lets through,
// in the list's order, until the list is full. The pixel's guard has passed; cells outside its box are
// not its cells, and keep may turn away only cells that cannot record a hit for this pixel.
template <typename Keep>
ZL_INLINE void walkCellCandidates(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                                  const ZL_THREAD LatticeBox& box, const ZL_THREAD CellCandidate* cells,
                                  const ZL_THREAD zl_u32* list, zl_u32 count, const ZL_THREAD Keep& keep,
                                  ZL_THREAD HitList& hits) {
    const RayQuadratic q = makeRayQuadratic(ray);
    zl_i32 hi[3];
    for (int i = 0; i < 3; ++i) hi[i] = (zl_i32)((zl_i64)box.lo[i] + box.count[i] - 1);
    for (zl_u32 n = 0; n < count; ++n) {
        const ZL_THREAD CellCandidate& c = cells[list[n]];
        if (c.k[0] < box.lo[0] || c.k[0] > hi[0] || c.k[1] < box.lo[1] || c.k[1] > hi[1] ||
            c.k[2] < box.lo[2] || c.k[2] > hi[2] || !keep(list[n])) {
            continue;
        }
        if (hits.count >= ZL_MAX_HITS) return;
        ZL_STAT_CELL();
        const zl_i32 before = hits.count;
        if (ctx.patternType == PatternDots) {
            intersectDot(ctx, ray, q, c.e, hits);
        } else if (ctx.patternType == PatternCross) {
            intersectCross(ctx, ray, c.e, hits);
        } else if (ctx.patternType == PatternCube) {
            intersectCube(ctx, ray, c.e, hits);
        }
        ZL_STAT_HIT_CELL(hits.count > before);
    }
}

// The walk from a tile's candidates: the guard still counts the pixel's whole box.
template <typename Keep>
ZL_INLINE void walkLatticeCandidates(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                                     const ZL_THREAD CellCandidate* cells,
                                     const ZL_THREAD zl_u32* list, zl_u32 count,
                                     const ZL_THREAD Keep& keep, ZL_THREAD HitList& hits) {
    LatticeBox box;
    if (!latticeCellBox(ctx, ray, box) || !latticeGuardPasses(box, ctx.maxElements)) return;
    walkCellCandidates(ctx, ray, box, cells, list, count, keep, hits);
}
