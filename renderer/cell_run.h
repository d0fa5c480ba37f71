// Dots, Cross and Cube pixels a tile's row at a time. The pixels of a row of a listing tile test the
// same candidates in the same order, so each candidate is judged for all of them at once: the part of
// its shape test that turns most pixels away is formed side by side, one lane per pixel, with the very
// operations of the shape test, and only the pixels it does not turn away run the whole test. Each
// pixel thus records the hits, in the order, that its own walk over the tile's candidates records.
#pragma once

#include "renderer/cell_cull.h"
#include "renderer/shade/shade_pixel.h"

#define ZL_CELL_RUN ZL_CULL_TILE_W

// The rays of a run's pixels, one lane each. Lanes without a ray, or whose guard trips, hold another
// lane's values (or zeros), so that every lane computes on numbers; their results are never used.
struct CellRunRays {
    zl_u32 live = 0u;  // bit k: pixel k has a ray and its guard passes
    float maxInvScale;  // the frame's, which every ray shares
    PixelRay ray;       // the frame's ray values, with the directions of the lane last tested on its own
    float dir[3][ZL_CELL_RUN];  // patternDir
    float world[3][ZL_CELL_RUN], cosToAxis[ZL_CELL_RUN];
    float a[ZL_CELL_RUN], twoA[ZL_CELL_RUN], fourA[ZL_CELL_RUN];  // as makeRayQuadratic forms them
    zl_i32 lo[3][ZL_CELL_RUN], hi[3][ZL_CELL_RUN];  // each pixel's box of cells
};

// The lanes set in miss (one bit per lane).
ZL_INLINE zl_u32 cellRunLanes(const zl_i32* miss) {
    zl_u32 out = 0u;
    for (int k = 0; k < ZL_CELL_RUN; ++k) out |= (zl_u32)miss[k] << k;
    return out;
}

// The loops below are each simple enough for the compiler to form their lanes side by side; every
// value is formed by the same operations, in the same order, as the shape test forms it for one ray.

// Lanes (bit k) whose dot test can record nothing: the first part of intersectDot.
ZL_INLINE zl_u32 dotMisses(const ShadeContext& ctx, const CellRunRays& r, const LatticeElement& e) {
    const float h = e.h;
    const float c = vecDot(e.w, e.w) - h * h;
    const float height = (float)ctx.height, maxInvScale = r.maxInvScale, tanHalfFov = ctx.tanHalfFov;
    float square[ZL_CELL_RUN], s[ZL_CELL_RUN], dist[ZL_CELL_RUN];
    zl_i32 miss[ZL_CELL_RUN];
    for (int k = 0; k < ZL_CELL_RUN; ++k) {
        const float b = 2.0f * (e.w[0] * r.dir[0][k] + e.w[1] * r.dir[1][k] + e.w[2] * r.dir[2][k]);
        const float disc = b * b - 4.0f * r.a[k] * c;
        s[k] = -b / r.twoA[k];
        square[k] = dotDistanceSquare(s[k], c, h * h, disc, r.fourA[k]);
    }
    for (int k = 0; k < ZL_CELL_RUN; ++k) dist[k] = zl::sqrt(square[k]);
    for (int k = 0; k < ZL_CELL_RUN; ++k) {
        const float F = footprintAt(s[k], tanHalfFov, height, maxInvScale);
        const float edge = zl::maxf(F / 2.0f, h);
        miss[k] = (r.a[k] < 1e-12f) | (dist[k] > F + edge);
    }
    return cellRunLanes(miss);
}

// Lanes whose ray passes beside the cube: the slab test of intersectCube.
ZL_INLINE zl_u32 cubeMisses(const CellRunRays& r, const LatticeElement& e) {
    const float h = e.h;
    float nearJ[3][ZL_CELL_RUN], farJ[3][ZL_CELL_RUN];
    for (int j = 0; j < 3; ++j) {
        const float* axis = &e.axes[3 * j];
        const float oj = vecDot(e.w, axis);
        // A ray parallel to the slab: between its planes the slab never limits it.
        const bool between = -h <= oj && oj <= h;
        const float nearFlat = between ? -1e30f : 1e30f, farFlat = between ? 1e30f : -1e30f;
        for (int k = 0; k < ZL_CELL_RUN; ++k) {
            const float dj = r.dir[0][k] * axis[0] + r.dir[1][k] * axis[1] + r.dir[2][k] * axis[2];
            const float tA = (-h - oj) / dj;
            const float tB = (h - oj) / dj;
            const bool slanted = zl::fabs(dj) > 1e-12f;
            nearJ[j][k] = slanted ? zl::minf(tA, tB) : nearFlat;
            farJ[j][k] = slanted ? zl::maxf(tA, tB) : farFlat;
        }
    }
    zl_i32 miss[ZL_CELL_RUN];
    for (int k = 0; k < ZL_CELL_RUN; ++k) {
        const float tNear = zl::maxf(zl::maxf(nearJ[0][k], nearJ[1][k]), nearJ[2][k]);
        const float tFar = zl::minf(zl::minf(farJ[0][k], farJ[1][k]), farJ[2][k]);
        miss[k] = (tNear > tFar) | (tFar < 0.0f);
    }
    return cellRunLanes(miss);
}

// Lanes whose ray passes every bar of the cross outside its soft edge: crossBarDepth's test for a ray
// that misses a bar's cylinder. A lane that meets a cylinder, or runs along a bar, is left to the
// whole test.
ZL_INLINE zl_u32 crossMisses(const ShadeContext& ctx, const CellRunRays& r, const LatticeElement& e) {
    const float h = e.h, rad = ctx.crossWidth / 2.0f;
    const float r2 = rad * rad;
    const float height = (float)ctx.height, maxInvScale = r.maxInvScale, tanHalfFov = ctx.tanHalfFov;
    zl_i32 miss[ZL_CELL_RUN];
    float dd[ZL_CELL_RUN], sc[ZL_CELL_RUN], square[ZL_CELL_RUN], gap[ZL_CELL_RUN];
    zl_i32 beside[ZL_CELL_RUN];
    for (int k = 0; k < ZL_CELL_RUN; ++k) miss[k] = 1;
    for (int j = 0; j < 3; ++j) {
        const float* axis = &e.axes[3 * j];
        const float wa = vecDot(e.w, axis);
        float wp[3];
        vecSubScaled(e.w, wa, axis, wp);
        const float C = vecDot(wp, wp);
        for (int k = 0; k < ZL_CELL_RUN; ++k) {
            dd[k] = r.dir[0][k] * axis[0] + r.dir[1][k] * axis[1] + r.dir[2][k] * axis[2];
            const float dp0 = r.dir[0][k] - dd[k] * axis[0];
            const float dp1 = r.dir[1][k] - dd[k] * axis[1];
            const float dp2 = r.dir[2][k] - dd[k] * axis[2];
            const float A = dp0 * dp0 + dp1 * dp1 + dp2 * dp2;
            const float B = 2.0f * (wp[0] * dp0 + wp[1] * dp1 + wp[2] * dp2);
            const float disc = B * B - 4.0f * A * (C - r2);
            sc[k] = -B / (2.0f * A);
            square[k] = barGapSquare(sc[k], A, B, C);
            beside[k] = !(A < 1e-12f) & !(disc >= 0.0f);
        }
        for (int k = 0; k < ZL_CELL_RUN; ++k) gap[k] = zl::sqrt(square[k]);
        for (int k = 0; k < ZL_CELL_RUN; ++k) {
            const float g = gap[k] - rad;
            const float s = zl::maxf(sc[k], 0.0f);
            const float Fs = footprintAt(s, tanHalfFov, height, maxInvScale);
            miss[k] &= beside[k] & ((g > Fs) | (zl::fabs(wa + s * dd[k]) > h + rad));
        }
    }
    return cellRunLanes(miss);
}

// The floor of each lane, as zl::floor forms it.
ZL_INLINE void cellRunFloor(const float* v, float* out) {
    for (int k = 0; k < ZL_CELL_RUN; ++k) {
        const bool whole = !(zl::fabs(v[k]) < 8388608.0f) || v[k] == 0.0f;
        const float t = (float)(zl_i32)(whole ? 0.0f : v[k]);
        out[k] = whole ? v[k] : t > v[k] ? t - 1.0f : t;
    }
}

// Sets up the rays of pixels x0 .. x0 + n - 1 of row y (n at most ZL_CELL_RUN), each with an empty hit
// list: their directions as directionAt forms them, and their boxes and guards as latticeCellBox and
// latticeGuardPasses decide them. Answers the lanes that have a ray.
ZL_INLINE zl_u32 setUpCellRun(const ShadeContext& ctx, const CellBand& band, const float* ndcX, float ndcY,
                              zl_i32 n, CellRunRays& r, HitList* hits) {
    float v[3][ZL_CELL_RUN], len[ZL_CELL_RUN], square[ZL_CELL_RUN], xs[ZL_CELL_RUN];
    for (int k = 0; k < ZL_CELL_RUN; ++k) xs[k] = ndcX[k < n ? k : n - 1];
    for (int k = 0; k < ZL_CELL_RUN; ++k) {
        for (int i = 0; i < 3; ++i) v[i][k] = ctx.camAxisZ[i] + xs[k] * ctx.camAxisX[i] + ndcY * ctx.camAxisY[i];
        square[k] = v[0][k] * v[0][k] + v[1][k] * v[1][k] + v[2][k] * v[2][k];
    }
    for (int k = 0; k < ZL_CELL_RUN; ++k) len[k] = zl::sqrt(square[k]);
    const float inv[3] = {ctx.invScaleX, ctx.invScaleY, ctx.invScaleZ};
    zl_i32 valid[ZL_CELL_RUN];
    for (int k = 0; k < ZL_CELL_RUN; ++k) {
        for (int i = 0; i < 3; ++i) r.world[i][k] = v[i][k] / len[k];
        const float w0 = r.world[0][k], w1 = r.world[1][k], w2 = r.world[2][k];
        r.cosToAxis[k] = w0 * ctx.camAxisZ[0] + w1 * ctx.camAxisZ[1] + w2 * ctx.camAxisZ[2];
        for (int i = 0; i < 3; ++i) {
            const float* m = &ctx.rotation[3 * i];
            r.dir[i][k] = inv[i] * (m[0] * w0 + m[1] * w1 + m[2] * w2);
        }
        valid[k] = (len[k] > 0.0f) & (len[k] < 3.0e38f);
        r.a[k] = r.dir[0][k] * r.dir[0][k] + r.dir[1][k] * r.dir[1][k] + r.dir[2][k] * r.dir[2][k];
        r.twoA[k] = 2.0f * r.a[k];
        r.fourA[k] = 4.0f * r.a[k];
    }
    // Each axis's range of cells, lo .. hi, and whether both ends fit.
    const PixelRay& frame = band.frame;
    zl_i32 fits[ZL_CELL_RUN];
    for (int k = 0; k < ZL_CELL_RUN; ++k) fits[k] = 1;
    const float spacing = ctx.spacing, extDepth = frame.extDepth;
    for (int i = 0; i < 3; ++i) {
        const float o = frame.localOrigin[i];
        float lo[ZL_CELL_RUN], hi[ZL_CELL_RUN], loF[ZL_CELL_RUN], hiF[ZL_CELL_RUN];
        for (int k = 0; k < ZL_CELL_RUN; ++k) {
            const float end = o + extDepth * r.dir[i][k];
            fits[k] &= (zl_i32)!zl::isNan(end);
            lo[k] = zl::minf(o, end) / spacing - 1.0f;
            hi[k] = zl::maxf(o, end) / spacing + 1.0f;
        }
        cellRunFloor(lo, loF);
        cellRunFloor(hi, hiF);
        for (int k = 0; k < ZL_CELL_RUN; ++k) {
            const zl_i32 inRange = (zl_i32)zl::fitsInt32(loF[k]) & (zl_i32)zl::fitsInt32(hiF[k]);
            fits[k] &= inRange;
            r.lo[i][k] = (zl_i32)(inRange != 0 ? loF[k] : 0.0f);
            r.hi[i][k] = (zl_i32)(inRange != 0 ? hiF[k] : 0.0f);
        }
    }
    zl_u32 rays = 0u;
    r.live = 0u;
    const zl_i64 limit = (zl_i64)ctx.maxElements;
    for (int k = 0; k < ZL_CELL_RUN; ++k) {
        if (k < n) hits[k].count = 0;
        if (k >= n || valid[k] == 0) {
            for (int i = 0; i < 3; ++i) r.lo[i][k] = 1, r.hi[i][k] = 0;  // no cell
            continue;
        }
        rays |= 1u << k;
        // The guard: at least one and at most maxElements cells.
        bool passes = fits[k] != 0;
        zl_i64 cells = 1;
        for (int i = 0; i < 3 && passes; ++i) {
            const zl_i64 count = (zl_i64)r.hi[i][k] - (zl_i64)r.lo[i][k] + 1;
            cells = cells * count;
            passes = count > 0 && cells <= limit;
        }
        if (passes) {
            r.live |= 1u << k;
        } else {
            for (int i = 0; i < 3; ++i) r.lo[i][k] = 1, r.hi[i][k] = 0;
        }
    }
    r.ray = frame;
    r.maxInvScale = frame.maxInvScale;
    return rays;
}

// The ray of lane k, for its own tests.
ZL_INLINE const PixelRay& cellRunRay(CellRunRays& r, int k) {
    for (int i = 0; i < 3; ++i) {
        r.ray.worldDir[i] = r.world[i][k];
        r.ray.patternDir[i] = r.dir[i][k];
    }
    r.ray.cosToAxis = r.cosToAxis[k];
    return r.ray;
}

// The lanes whose box holds cell k.
ZL_INLINE zl_u32 cellRunInBoxes(const CellRunRays& r, const zl_i32* k) {
    zl_i32 in[ZL_CELL_RUN];
    for (int l = 0; l < ZL_CELL_RUN; ++l) {
        in[l] = (k[0] >= r.lo[0][l]) & (k[0] <= r.hi[0][l]) & (k[1] >= r.lo[1][l]) & (k[1] <= r.hi[1][l]) &
                (k[2] >= r.lo[2][l]) & (k[2] <= r.hi[2][l]);
    }
    zl_u32 out = 0u;
    for (int l = 0; l < ZL_CELL_RUN; ++l) out |= (zl_u32)in[l] << l;
    return out;
}

// The hits of the run's live pixels from a listing tile's candidates, as walkCellCandidates records
// them pixel by pixel.
ZL_INLINE void collectCellRunHits(const ShadeContext& ctx, const CellBand& band, const CellTile& tile,
                                  CellRunRays& r, HitList* hits) {
    const CellCandidate* cells = band.cells.data();
    const zl_u32* list = band.lists.data() + tile.first;
    const bool cross = ctx.patternType == PatternCross;
    CellReachKeep keeps[ZL_CELL_RUN];
    for (int k = 0; k < ZL_CELL_RUN && cross; ++k) {
        if ((r.live >> k & 1u) != 0u) keeps[k] = cellReachKeep(band, cellRunRay(r, k));
    }
    // Lanes whose list is not full: a list fills only as its lane records, so the lane leaves then.
    zl_u32 open = r.live;
    for (zl_u32 n = 0; n < tile.count && open != 0u; ++n) {
        const CellCandidate& c = cells[list[n]];
        zl_u32 lanes = cellRunInBoxes(r, c.k) & open;
        for (int k = 0; k < ZL_CELL_RUN && cross && lanes != 0u; ++k) {
            if ((lanes >> k & 1u) != 0u && !keeps[k](list[n])) lanes &= ~(1u << k);
        }
        if (lanes == 0u) continue;
        for (zl_u32 rest = lanes; rest != 0u; rest &= rest - 1u) ZL_STAT_CELL();
        const zl_u32 misses = ctx.patternType == PatternDots    ? dotMisses(ctx, r, c.e)
                              : ctx.patternType == PatternCube  ? cubeMisses(r, c.e)
                              : ctx.patternType == PatternCross ? crossMisses(ctx, r, c.e)
                                                                : 0u;
        const zl_u32 tests = lanes & ~misses;
        for (int k = 0; k < ZL_CELL_RUN; ++k) {
            if ((tests >> k & 1u) == 0u) continue;
            const PixelRay& ray = cellRunRay(r, k);
            const zl_i32 before = hits[k].count;
            if (ctx.patternType == PatternDots) {
                const RayQuadratic q = {r.a[k], r.twoA[k], r.fourA[k]};
                intersectDot(ctx, ray, q, c.e, hits[k]);
            } else if (ctx.patternType == PatternCross) {
                intersectCross(ctx, ray, c.e, hits[k]);
            } else {
                intersectCube(ctx, ray, c.e, hits[k]);
            }
            ZL_STAT_HIT_CELL(hits[k].count > before);
            if (hits[k].count >= ZL_MAX_HITS) open &= ~(1u << k);
        }
    }
}

// Pixels x0 .. x0 + n - 1 of row y, of a Dots, Cross or Cube band prepared for the row, into out: the
// same pixels as shadePixel gives. ndcX holds every column's place on the image plane.
ZL_INLINE void shadeCellRuns(const ShadeContext& ctx, const CellBand& band, const float* ndcX, float ndcY, zl_i32 x0,
                             zl_i32 n, zl_i32 y, ShadedPixel* out) {
    HitList hits[ZL_CELL_RUN];
    for (zl_i32 x = x0; x < x0 + n;) {
        const size_t t = (size_t)(x / ZL_CULL_TILE_W);
        zl_i32 end = (x / ZL_CULL_TILE_W + 1) * ZL_CULL_TILE_W;  // runs stay within a tile
        if (end > x0 + n) end = x0 + n;
        ShadedPixel* o = out + (x - x0);
        const zl_i32 m = end - x;
        const CellTile* tile = t < band.tiles.size() ? &band.tiles[t] : nullptr;
        if (!tile || tile->kind == CellTileWalk) {
            for (zl_i32 k = 0; k < m; ++k) o[k] = shadePixel(ctx, x + k, y);
        } else if (tile->kind == CellTileShaded) {
            const ShadedPixel* s = band.shaded.data() + tile->first + (size_t)(y % ZL_CULL_TILE_H * ZL_CULL_TILE_W);
            for (zl_i32 k = 0; k < m; ++k) o[k] = s[(x + k) % ZL_CULL_TILE_W];
        } else {
            for (zl_i32 k = 0; k < m; ++k) o[k] = ShadedPixel{0.0f, 0.0f, 0.0f, 0.0f};
            if (tile->kind == CellTileList) {
                CellRunRays r;
                const zl_u32 rays = setUpCellRun(ctx, band, ndcX + x, ndcY, m, r, hits);
                if (r.live != 0u) collectCellRunHits(ctx, band, *tile, r, hits);
                for (zl_i32 k = 0; k < m; ++k) {
                    if ((rays >> k & 1u) != 0u) o[k] = resolveHits(hits[k]);
                }
            }
        }
        x = end;
    }
}
