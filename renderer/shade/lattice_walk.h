// Dots, Cross and Cube: the walk over the lattice cells around the pixel's ray. Per cell it decides
// whether the element is shown, where its centre lies, how large it is, how far it has faded and how
// it is turned, and hands the survivors to their shape test.
#pragma once

#include "element_shapes.h"
#include "euler_rotation.h"
#include "hash.h"
#include "hit_list.h"
#include "lattice_reach.h"
#include "portable.h"
#include "records.h"
#include "stats.h"

// The cells the walk visits, as relative indices lo[i] .. lo[i] + count[i] - 1 per axis (relative to
// the ray's origin cell).
struct LatticeBox {
    zl_i32 lo[3];
    zl_i64 count[3];
};

// The cells around the ray segment from the origin to the extended depth, widened by one cell on
// every side. Answers false when a bound is NaN or leaves the int32 range: only extreme settings get
// there, and such a box holds more cells than any pixel may examine.
ZL_INLINE bool latticeCellBox(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                              ZL_THREAD LatticeBox& box) {
    for (int i = 0; i < 3; ++i) {
        const float o = ray.localOrigin[i];
        const float end = o + ray.extDepth * ray.patternDir[i];
        if (zl::isNan(end)) return false;
        const float lo = zl::floor(zl::minf(o, end) / ctx.spacing - 1.0f);
        const float hi = zl::floor(zl::maxf(o, end) / ctx.spacing + 1.0f);
        if (!zl::fitsInt32(lo) || !zl::fitsInt32(hi)) return false;
        box.lo[i] = (zl_i32)lo;
        box.count[i] = (zl_i64)(zl_i32)hi - (zl_i64)box.lo[i] + 1;
    }
    return true;
}

// The guard: true when the box holds at least one and at most maxElements cells. The product is
// formed in 64 bits and checked factor by factor, so that even three counts near 2^32 cannot
// overflow it.
ZL_INLINE bool latticeGuardPasses(const ZL_THREAD LatticeBox& box, zl_i32 maxElements) {
    const zl_i64 limit = (zl_i64)maxElements;
    zl_i64 cells = 1;
    for (int i = 0; i < 3; ++i) {
        if (box.count[i] <= 0) return false;  // an empty box has nothing to visit
        cells = cells * box.count[i];
        if (cells > limit) return false;
    }
    return true;
}

// The element rotation of three random angles about z, y and x (each at most half of Random
// Rotation), as rows e0, e1, e2.
ZL_INLINE void randomElementAxes(const ZL_THREAD ShadeContext& ctx, float phaseRad, zl_u32 hash,
                                 ZL_THREAD float* E) {
    const float halfAmount = 0.5f * ctx.randRotation;
    const float A = zl::radiansByFactor(
        halfAmount * randomSine(hashToUnit(hash, SaltRotationZ, ctx.seed), phaseRad));
    const float B = zl::radiansByFactor(
        halfAmount * randomSine(hashToUnit(hash, SaltRotationY, ctx.seed), phaseRad));
    const float C = zl::radiansByFactor(
        halfAmount * randomSine(hashToUnit(hash, SaltRotationX, ctx.seed), phaseRad));
    // A about z, B about y, C about x: the lattice rotation's formula.
    eulerRotationRows(zl::sin(C), zl::cos(C), zl::sin(B), zl::cos(B), zl::sin(A), zl::cos(A), E);
}

// The element of relative cell k with the given cell hash, or false when it is hidden, beyond the
// depth limit or wholly faded. The steps run in a fixed order and each draws its random numbers only
// when its amount is above 0; a skipped element draws nothing further.
ZL_INLINE bool latticeElement(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                              zl_i32 kx, zl_i32 ky, zl_i32 kz, zl_u32 hash,
                              ZL_THREAD LatticeElement& e) {
    const float spacing = ctx.spacing;
    float c[3] = {((float)kx + 0.5f) * spacing, ((float)ky + 0.5f) * spacing,
                  ((float)kz + 0.5f) * spacing};

    // Shown only when its number lies above the amount, so 100 % hides every element.
    if (ctx.randVisibility > 0.0f) {
        const float v = animatedUnit(hashToUnit(hash, SaltElementVisibility, ctx.seed), ray.phaseRad);
        if (v <= ctx.randVisibility) return false;
    }

    // The sine form moves elements also at a phase of 0; 100 % reaches half a spacing per axis.
    if (ctx.randPosition > 0.0f) {
        const zl_i32 salts[3] = {SaltPositionX, SaltPositionY, SaltPositionZ};
        for (int i = 0; i < 3; ++i) {
            c[i] = c[i] + randomSine(hashToUnit(hash, salts[i], ctx.seed), ray.phaseRad) * 0.5f *
                              spacing * ctx.randPosition;
        }
    }

    // The size factor stops at 0.1 so that no element vanishes or turns inside out.
    float h = ray.halfSize;
    if (ctx.randScale > 0.0f) {
        const float factor =
            1.0f + 0.5f * ctx.randScale *
                       randomSine(hashToUnit(hash, SaltElementSize, ctx.seed), ray.phaseRad);
        h = ray.halfSize * zl::maxf(factor, 0.1f);
    }

    // View depth of the centre along the camera axis; centres behind the camera count as depth 0.
    float s = 0.0f;
    if (ctx.patternViewLenSq > 1e-12f) {
        s = ((c[0] - ray.localOrigin[0]) * ctx.patternViewX +
             (c[1] - ray.localOrigin[1]) * ctx.patternViewY +
             (c[2] - ray.localOrigin[2]) * ctx.patternViewZ) /
            ctx.patternViewLenSq;
        if (s < 0.0f) s = 0.0f;
    }
    if (s > ray.depth) return false;

    float f = 1.0f;
    if (ctx.depthFade > 0.0f) {
        f = zl::minf(zl::maxf((ray.depth - s) / ctx.depthFade, 0.0f), 1.0f);
        if (!(f > 0.0f)) return false;
    }
    e.fade = f;

    // Spheres look the same whichever way they turn, so Dots never pay for a rotation.
    const bool turns = (ctx.patternType == PatternCross || ctx.patternType == PatternCube) &&
                       ctx.randRotation > 0.0f;
    if (turns) {
        randomElementAxes(ctx, ray.phaseRad, hash, e.axes);
    } else {
        for (int i = 0; i < 9; ++i) e.axes[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    }

    for (int i = 0; i < 3; ++i) e.w[i] = ray.localOrigin[i] - c[i];
    e.h = h;
    e.hash = hash;
    return true;
}

// One cell of the walk: its element, if kept, goes to the shape test of the pattern. Answers false
// once the list is full, which ends the walk.
ZL_INLINE bool visitLatticeCell(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                                const ZL_THREAD RayQuadratic& q, zl_i32 kx, zl_i32 ky, zl_i32 kz,
                                zl_u32 hashXY, ZL_THREAD HitList& hits) {
    if (hits.count >= ZL_MAX_HITS) return false;
    ZL_STAT_CELL();
    const zl_u32 hash = hashXY ^ cellHashZ(zl::wrapAdd(ray.originCell[2], kz));
    LatticeElement e;
    if (!latticeElement(ctx, ray, kx, ky, kz, hash, e)) return true;
    const zl_i32 before = hits.count;
    if (ctx.patternType == PatternDots) {
        intersectDot(ctx, ray, q, e, hits);
    } else if (ctx.patternType == PatternCross) {
        intersectCross(ctx, ray, e, hits);
    } else if (ctx.patternType == PatternCube) {
        intersectCube(ctx, ray, e, hits);
    }
    ZL_STAT_HIT_CELL(hits.count > before);
    return true;
}

// Every cell of the box, x-major, then y, then z.
ZL_INLINE void walkLatticeBox(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                              const ZL_THREAD LatticeBox& box, ZL_THREAD HitList& hits) {
    const RayQuadratic q = makeRayQuadratic(ray);
    // Past the guard every count is at most maxElements, so the counters and lo + i stay in int32;
    // the absolute indices wrap like the hash does.
    const zl_i32 nx = (zl_i32)box.count[0], ny = (zl_i32)box.count[1], nz = (zl_i32)box.count[2];
    for (zl_i32 ix = 0; ix < nx; ++ix) {
        const zl_i32 kx = box.lo[0] + ix;
        const zl_u32 hashX = cellHashX(zl::wrapAdd(ray.originCell[0], kx));
        for (zl_i32 iy = 0; iy < ny; ++iy) {
            const zl_i32 ky = box.lo[1] + iy;
            const zl_u32 hashXY = hashX ^ cellHashY(zl::wrapAdd(ray.originCell[1], ky));
            for (zl_i32 iz = 0; iz < nz; ++iz) {
                if (!visitLatticeCell(ctx, ray, q, kx, ky, box.lo[2] + iz, hashXY, hits)) return;
            }
        }
    }
}

// Every cell of the reach R, in the box's x-major, then y, then z order: per x index the y indices its
// regions cover, per column the union of their z intervals. visit(kx, ky, kz, hashXY) gets the relative
// indices and the x and y part of the cell hash; answers false to stop, and so does this. A walk taken
// up again after a stop may begin at column (kxFirst, kyFirst).
template <typename Visit>
ZL_INLINE bool forEachReachCell(const ZL_THREAD LatticeReach& R, const ZL_THREAD zl_i32* originCell,
                                const ZL_THREAD zl_i32* boxLo, const ZL_THREAD zl_i32* boxHi,
                                ZL_THREAD Visit& visit, zl_i32 kxFirst = -2147483647 - 1,
                                zl_i32 kyFirst = -2147483647 - 1) {
    const float sp = R.spacing;
    zl_i32 rowLo[ZL_REACH_MAX_REGIONS], rowHi[ZL_REACH_MAX_REGIONS];
    for (zl_i32 kx = R.kxLo > kxFirst ? R.kxLo : kxFirst; kx <= R.kxHi; ++kx) {
        // The same centre the element test forms, relative to the ray origin.
        const float ux = ((float)kx + 0.5f) * sp - R.origin[0];
        zl_i32 kyLo = boxHi[1] + 1, kyHi = boxLo[1] - 1;
        for (zl_i32 g = 0; g < R.regionCount; ++g) {
            rowLo[g] = 1;
            rowHi[g] = 0;
            const ZL_THREAD ReachRegion& region = R.region[g];
            if (kx < region.kxLo || kx > region.kxHi) continue;
            float lo, hi;
            if (!reachRegionRow(R, region, ux, lo, hi)) continue;
            if (!reachIndexRange(lo, hi, R.origin[1], sp, boxLo[1], boxHi[1], rowLo[g], rowHi[g])) {
                rowLo[g] = 1;
                rowHi[g] = 0;
                continue;
            }
            if (rowLo[g] < kyLo) kyLo = rowLo[g];
            if (rowHi[g] > kyHi) kyHi = rowHi[g];
        }
        if (kx == kxFirst && kyLo < kyFirst) kyLo = kyFirst;
        if (kyLo > kyHi) continue;
        const zl_u32 hashX = cellHashX(zl::wrapAdd(originCell[0], kx));
        for (zl_i32 ky = kyLo; ky <= kyHi; ++ky) {
            const float uy = ((float)ky + 0.5f) * sp - R.origin[1];
            const ReachColumn col = reachColumn(R, ux, uy);
            ReachIntervals iv;
            iv.count = 0;
            for (zl_i32 g = 0; g < R.regionCount; ++g) {
                if (ky < rowLo[g] || ky > rowHi[g]) continue;
                float lo, hi;
                if (!reachRegionColumn(R, R.region[g], col, ux, uy, lo, hi)) continue;
                zl_i32 kzLo, kzHi;
                if (reachIndexRange(lo, hi, R.origin[2], sp, boxLo[2], boxHi[2], kzLo, kzHi)) {
                    reachAdd(iv, kzLo, kzHi);
                }
            }
            if (iv.count == 0) continue;
            reachMerge(iv);
            const zl_u32 hashXY = hashX ^ cellHashY(zl::wrapAdd(originCell[1], ky));
            for (zl_i32 i = 0; i < iv.count; ++i) {
                for (zl_i32 kz = iv.lo[i]; kz <= iv.hi[i]; ++kz) {
                    if (!visit(kx, ky, kz, hashXY)) return false;
                }
            }
        }
    }
    return true;
}

// The pixel's walk over the cells of its reach.
struct ReachCellVisit {
    const ZL_THREAD ShadeContext* ctx;
    const ZL_THREAD PixelRay* ray;
    RayQuadratic q;
    ZL_THREAD HitList* hits;
    bool operator()(zl_i32 kx, zl_i32 ky, zl_i32 kz, zl_u32 hashXY) {
        return visitLatticeCell(*ctx, *ray, q, kx, ky, kz, hashXY, *hits);
    }
};

// The cells of a box that passed the guard that the ray's reach covers, in the box's x-major, then y,
// then z order. The cells left out hold elements that could not record a hit, so the hits and their
// order are those of the whole box. A ray too degenerate for the reach's bounds walks the whole box.
ZL_INLINE void walkLatticeReach(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                                const ZL_THREAD LatticeBox& box, ZL_THREAD HitList& hits) {
    zl_i32 boxHi[3];
    for (int i = 0; i < 3; ++i) boxHi[i] = (zl_i32)((zl_i64)box.lo[i] + box.count[i] - 1);
    LatticeReach R;
    if (!makeLatticeReach(ctx, ray, box.lo, boxHi, R)) {
        walkLatticeBox(ctx, ray, box, hits);
        return;
    }
    ReachCellVisit visit;
    visit.ctx = &ctx;
    visit.ray = &ray;
    visit.q = makeRayQuadratic(ray);
    visit.hits = &hits;
    forEachReachCell(R, ray.originCell, box.lo, boxHi, visit);
}

// The walk as the effect runs it. The guard counts the whole box; only past it is the reach set up,
// so that pixels the guard leaves transparent cost no more than before.
ZL_INLINE void walkLattice(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                           ZL_THREAD HitList& hits) {
    LatticeBox box;
    if (!latticeCellBox(ctx, ray, box) || !latticeGuardPasses(box, ctx.maxElements)) return;
    walkLatticeReach(ctx, ray, box, hits);
}

// The walk over every cell of the box, with the same guard: the reference the reach is checked
// against (tests, benchmark); no render uses it.
ZL_INLINE void walkLatticeReference(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                                    ZL_THREAD HitList& hits) {
    LatticeBox box;
    if (!latticeCellBox(ctx, ray, box) || !latticeGuardPasses(box, ctx.maxElements)) return;
    walkLatticeBox(ctx, ray, box, hits);
}
