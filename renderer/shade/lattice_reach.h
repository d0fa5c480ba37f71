// The lattice cells a pixel's ray can reach: a few convex regions around the ray, each the points
// within a radius of the ray's line between two planes across it, or an intersection of half-spaces.
// The walk takes, per x index, the y indices those regions cover and per (x, y) column the z indices,
// and visits their union in the box's order. Positions are relative to the ray origin, in the walk's
// local frame.
#pragma once

#include "hit_list.h"
#include "portable.h"
#include "ray_reach.h"
#include "records.h"

// One region: the points u with |u - (its foot on the ray's line)| <= radius (when radius >= 0) and
// normal . u <= bound for every plane, inside the box lo .. hi.
struct ReachRegion {
    float radius;
    zl_i32 planeCount;
    float normal[ZL_REACH_MAX_PLANES][3];
    float bound[ZL_REACH_MAX_PLANES];
    float lo[3];
    float hi[3];
    zl_i32 kxLo, kxHi;  // the x indices of the cells it can hold
};

struct LatticeReach {
    float origin[3];  // the ray origin in the local frame
    float dir[3];     // patternDir
    float a;          // |dir|^2
    float alpha;      // dir.x^2 + dir.y^2: how far the ray leans off the z axis
    float sqrtAlpha;
    float invSqrtAlpha;
    bool vertical;    // the ray runs within 1e-4 of the z axis: every column is wholly in or out
    float drift;      // vertical ray: how far it strays sideways within the box
    float margin;     // absolute allowance for the rounding of positions
    float spacing;
    zl_i32 boxLo[3];
    zl_i32 boxHi[3];
    zl_i32 kxLo, kxHi;  // the x indices any region holds
    zl_i32 regionCount;
    ReachRegion region[ZL_REACH_MAX_REGIONS];
};

// The column (x, y) of cells seen from the ray: the values every region's cylinder test shares.
struct ReachColumn {
    float cross;   // ux * dir.y - uy * dir.x: |cross| / sqrt(alpha) is the column's distance from the line
    float lenXY;   // |(ux, uy)|
    float footZ;   // the z at which the column comes closest to the ray's line
};

ZL_INLINE void reachAddPlane(ZL_THREAD ReachRegion& g, float nx, float ny, float nz, float bound) {
    const zl_i32 p = g.planeCount;
    g.normal[p][0] = nx;
    g.normal[p][1] = ny;
    g.normal[p][2] = nz;
    g.bound[p] = bound;
    g.planeCount = p + 1;
}

ZL_INLINE void reachStartRegion(ZL_THREAD ReachRegion& g, float radius, const ZL_THREAD float* lo,
                                const ZL_THREAD float* hi) {
    g.radius = radius;
    g.planeCount = 0;
    for (int i = 0; i < 3; ++i) {
        g.lo[i] = lo[i];
        g.hi[i] = hi[i];
    }
}

// A stretch of the ray between parameters sA and sB (open ends where the flags say so), widened so
// that neighbouring stretches overlap by more than any rounding of the planes between them.
ZL_INLINE void reachSegment(ZL_THREAD LatticeReach& R, const ZL_THREAD ReachShape& shape, float sA,
                            float sB, bool closedBelow, bool closedAbove, float sMin, float sMax,
                            const ZL_THREAD float* boxLoU, const ZL_THREAD float* boxHiU) {
    const float len = zl::sqrt(R.a);
    const float overlap = 0.01f * (sB - sA) + ZL_REACH_LOOSE * (zl::fabs(sA) + zl::fabs(sB)) +
                          R.margin / len;
    const float sa = closedBelow ? zl::maxf(sA - overlap, sMin) : sMin;
    const float sb = closedAbove ? zl::minf(sB + overlap, sMax) : sMax;
    const float radius = reachRadius(shape, sa, sb, len);
    ZL_THREAD ReachRegion& g = R.region[R.regionCount++];
    reachStartRegion(g, radius, boxLoU, boxHiU);
    for (int i = 0; i < 3; ++i) {
        const float p = sa * R.dir[i], q = sb * R.dir[i];
        g.lo[i] = zl::maxf(g.lo[i], zl::minf(p, q) - radius);
        g.hi[i] = zl::minf(g.hi[i], zl::maxf(p, q) + radius);
    }
    if (closedBelow) reachAddPlane(g, -R.dir[0], -R.dir[1], -R.dir[2], -sa * R.a);
    if (closedAbove) reachAddPlane(g, R.dir[0], R.dir[1], R.dir[2], sb * R.a);
}

// Crosses whose bar the ray's line passes behind the origin: the soft edge then takes the closest
// approach as 0, and only the origin's position along the bar is tested, so such an element need not
// be near the ray's line at all. It does lie near or behind the origin: along the ray at most the bar's
// half length plus radius plus twice the fringe at distance 10 ahead of it. For bars along the pattern
// axes the region is much smaller: the origin lies within the bar's length of the element's plane
// across the bar, the element within the fringe of the plane through the ray and the bar's
// direction, and behind the origin as seen across the bar.
ZL_INLINE void reachCrossBehind(ZL_THREAD LatticeReach& R, const ZL_THREAD ReachShape& shape, float L,
                                bool turned, const ZL_THREAD float* boxLoU,
                                const ZL_THREAD float* boxHiU) {
    const float h = shape.size, r = shape.barRadius;
    const float fringe =
        zl::sqrt((shape.footScale * 10.0f + r) * (shape.footScale * 10.0f + r) +
                 ZL_REACH_ROUNDING * (L * L + h * h + r * r));
    const float along = (h + r + 2.0f * fringe + ZL_REACH_LOOSE * L + shape.jitter) *
                            (1.0f + ZL_REACH_LOOSE) +
                        shape.margin;
    const float len = zl::sqrt(R.a);
    for (int k = 0; k < (turned ? 1 : 3); ++k) {
        ZL_THREAD ReachRegion& g = R.region[R.regionCount];
        reachStartRegion(g, -1.0f, boxLoU, boxHiU);
        if (turned) {
            reachAddPlane(g, R.dir[0], R.dir[1], R.dir[2], along * len);
            ++R.regionCount;
            continue;
        }
        // The bar along axis k; the shape test takes the ray as parallel to it (and so never uses
        // this branch) when the ray's part across it is below 1e-12 in square.
        const int p = k == 0 ? 1 : 0, q = k == 2 ? 1 : 2;
        float across[3] = {R.dir[0], R.dir[1], R.dir[2]};
        across[k] = 0.0f;
        const float acrossSq = across[p] * across[p] + across[q] * across[q];
        if (acrossSq < 0.99e-12f) continue;
        float axis[3] = {0.0f, 0.0f, 0.0f};
        axis[k] = 1.0f;
        const float span = (h + r + shape.jitterAxis) * (1.0f + ZL_REACH_LOOSE) + shape.margin +
                           ZL_REACH_LOOSE * L;
        reachAddPlane(g, axis[0], axis[1], axis[2], span);
        reachAddPlane(g, -axis[0], -axis[1], -axis[2], span);
        if (acrossSq < 1e-6f * R.a) {
            // Nearly along the bar: the plane through ray and bar is ill-defined; the general bound
            // holds for any bar.
            reachAddPlane(g, R.dir[0], R.dir[1], R.dir[2], along * len);
        } else {
            const float inv = 1.0f / zl::sqrt(acrossSq);
            float n[3];  // unit normal of the plane through the ray's direction and the bar's
            n[k] = 0.0f;
            n[p] = (k == 1 ? 1.0f : -1.0f) * across[q] * inv;
            n[q] = (k == 1 ? -1.0f : 1.0f) * across[p] * inv;
            const float side = (fringe + 1.4142136f * shape.jitterAxis) * (1.0f + ZL_REACH_LOOSE) +
                               shape.margin + ZL_REACH_LOOSE * L;
            reachAddPlane(g, n[0], n[1], n[2], side);
            reachAddPlane(g, -n[0], -n[1], -n[2], side);
            const float behind = 1.4142136f * shape.jitterAxis * (1.0f + ZL_REACH_LOOSE) +
                                 shape.margin + ZL_REACH_LOOSE * L;
            reachAddPlane(g, across[0] * inv, across[1] * inv, across[2] * inv, behind);
        }
        ++R.regionCount;
    }
}

// The shape extents of the frame's elements (Dots, Cross, Cube).
ZL_INLINE ReachShape latticeReachShape(const ZL_THREAD ShadeContext& ctx,
                                       const ZL_THREAD PixelRay& ray, float L) {
    ReachShape s;
    s.type = ctx.patternType;
    float factor = 1.0f;
    if (ctx.randScale > 0.0f) factor = zl::maxf(1.0f + 0.5f * ctx.randScale, 0.1f);
    s.size = zl::fabs(ray.halfSize) * factor * (1.0f + ZL_REACH_LOOSE);
    s.barRadius = 0.0f;
    s.footCap = ZL_REACH_FAR;
    s.jitterAxis = 0.0f;
    if (ctx.randPosition > 0.0f) {
        s.jitterAxis = 0.5f * ctx.spacing * ctx.randPosition * (1.0f + ZL_REACH_LOOSE);
    }
    s.jitter = 1.7320509f * s.jitterAxis;
    s.footScale = 2.0f * zl::fabs(ctx.tanHalfFov) / (float)ctx.height * zl::fabs(ray.maxInvScale) *
                  (1.0f + ZL_REACH_LOOSE);
    s.margin = 1e-6f * (L + s.size);
    s.footSlack = s.jitter + ZL_REACH_LOOSE * L;
    if (s.type == PatternCross) {
        // Along the bar the ray may run at most extDepth * 1e-6 off it (the parallel branch tests only
        // the origin's distance), and no cross hit lies beyond extDepth.
        s.barRadius = zl::fabs(ctx.crossWidth) * 0.5f * (1.0f + ZL_REACH_LOOSE) +
                      1.01e-6f * zl::maxf(ray.extDepth, 0.0f);
        s.footCap = ray.extDepth;
        const float capFoot = s.footScale * zl::maxf(ray.extDepth, 10.0f);
        s.footSlack = s.jitter + s.size + 2.0f * s.barRadius + capFoot + 2e-3f * (L + s.size + s.barRadius);
    }
    return s;
}

// Elements whose centre lies beyond the depth limit along the camera's view axis are skipped: a plane
// for every region, allowing for the largest jitter.
ZL_INLINE void reachAddDepthPlane(const ZL_THREAD ShadeContext& ctx, ZL_THREAD LatticeReach& R,
                                  float depth, const ZL_THREAD ReachShape& shape, float L) {
    const float viewSq = ctx.patternViewLenSq;
    const float vx = ctx.patternViewX, vy = ctx.patternViewY, vz = ctx.patternViewZ;
    const float viewLen = zl::sqrt(vx * vx + vy * vy + vz * vz);
    if (viewSq > 1e-12f && reachUsable(viewSq, 1e30f)) {
        const float bound = depth * viewSq + shape.jitter * viewLen * (1.0f + ZL_REACH_LOOSE) +
                            1e-4f * (zl::fabs(depth) * viewSq + L * viewLen) + shape.margin * viewLen;
        if (reachUsable(bound, 1e30f) && reachUsable(viewLen, 1e30f)) {
            for (zl_i32 g = 0; g < R.regionCount; ++g) reachAddPlane(R.region[g], vx, vy, vz, bound);
        }
    }
}

// The values the walk's loops share, once the regions are set up: the ray's lean off the z axis and
// the x indices each region can hold. Answers false when a region's bounds are too far out to be
// trusted.
ZL_INLINE bool finishLatticeReach(ZL_THREAD LatticeReach& R, const ZL_THREAD float* boxLoU,
                                  const ZL_THREAD float* boxHiU, const ZL_THREAD zl_i32* boxLo,
                                  const ZL_THREAD zl_i32* boxHi) {
    const float sp = R.spacing;
    // The ray's lean off the z axis decides how columns meet its line.
    R.alpha = R.dir[0] * R.dir[0] + R.dir[1] * R.dir[1];
    R.sqrtAlpha = zl::sqrt(R.alpha);
    R.vertical = R.alpha <= 1e-8f * R.a;
    R.invSqrtAlpha = R.vertical ? 0.0f : 1.0f / R.sqrtAlpha;
    float widest = 0.0f;
    for (zl_i32 g = 0; g < R.regionCount; ++g) widest = zl::maxf(widest, R.region[g].radius);
    R.drift = (zl::maxf(zl::fabs(boxLoU[2]), zl::fabs(boxHiU[2])) + widest) * R.sqrtAlpha /
                  zl::fabs(R.dir[2]) * (1.0f + ZL_REACH_LOOSE) +
              R.margin;

    // The x indices of each region, from its box and the planes' extent over its y and z.
    R.kxLo = boxHi[0] + 1;
    R.kxHi = boxLo[0] - 1;
    for (zl_i32 gi = 0; gi < R.regionCount; ++gi) {
        ZL_THREAD ReachRegion& g = R.region[gi];
        if (!reachUsable(g.radius, 1e18f)) return false;
        float lo = g.lo[0], hi = g.hi[0];
        bool any = lo <= hi && g.lo[1] <= g.hi[1] && g.lo[2] <= g.hi[2];
        for (zl_i32 p = 0; p < g.planeCount && any; ++p) {
            if (!reachUsable(g.bound[p], 1e36f)) return false;
            const float ty = zl::minf(g.normal[p][1] * g.lo[1], g.normal[p][1] * g.hi[1]);
            const float tz = zl::minf(g.normal[p][2] * g.lo[2], g.normal[p][2] * g.hi[2]);
            const float rhs = g.bound[p] - ty - tz;
            const float slack =
                ZL_REACH_RELATIVE * (zl::fabs(g.bound[p]) + zl::fabs(ty) + zl::fabs(tz));
            any = reachHalfLine(g.normal[p][0], rhs + slack, lo, hi);
        }
        if (!any || !reachIndexRange(lo, hi, R.origin[0], sp, boxLo[0], boxHi[0], g.kxLo, g.kxHi)) {
            g.kxLo = boxHi[0] + 1;
            g.kxHi = boxLo[0] - 1;
            continue;
        }
        if (g.kxLo < R.kxLo) R.kxLo = g.kxLo;
        if (g.kxHi > R.kxHi) R.kxHi = g.kxHi;
    }
    return true;
}

// Sets up the regions of one pixel. Answers false when the ray or the box is too degenerate or too far
// out for the single-precision bounds to be trusted; the walk then examines every cell of the box.
ZL_INLINE bool makeLatticeReach(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                                const ZL_THREAD zl_i32* boxLo, const ZL_THREAD zl_i32* boxHi,
                                ZL_THREAD LatticeReach& R) {
    const float sp = ctx.spacing;
    if (!(sp > 0.0f) || !zl::isFinite(sp)) return false;
    float boxLoU[3], boxHiU[3];
    float farSq = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (boxLo[i] < -(1 << 20) || boxHi[i] > (1 << 20)) return false;
        R.boxLo[i] = boxLo[i];
        R.boxHi[i] = boxHi[i];
        R.origin[i] = ray.localOrigin[i];
        R.dir[i] = ray.patternDir[i];
        boxLoU[i] = ((float)boxLo[i] + 0.5f) * sp - R.origin[i] - 1e-3f * sp;
        boxHiU[i] = ((float)boxHi[i] + 0.5f) * sp - R.origin[i] + 1e-3f * sp;
        const float farthest = zl::maxf(zl::fabs(boxLoU[i]), zl::fabs(boxHiU[i]));
        farSq += farthest * farthest;
    }
    R.spacing = sp;
    R.a = R.dir[0] * R.dir[0] + R.dir[1] * R.dir[1] + R.dir[2] * R.dir[2];
    if (!(R.a >= 1e-8f) || !reachUsable(R.a, 1e12f)) return false;
    const float len = zl::sqrt(R.a);

    const float L0 = zl::sqrt(farSq);
    ReachShape shape = latticeReachShape(ctx, ray, L0);
    const float L = L0 + shape.jitter;  // bounds |element centre - ray origin| over the box
    shape.margin = 1e-6f * (L + shape.size + shape.barRadius);
    if (!reachUsable(L, 1e15f) || !reachUsable(shape.size, 1e15f) ||
        !reachUsable(shape.barRadius, 1e15f) || !reachUsable(shape.footScale, 1e15f) ||
        !reachUsable(shape.footSlack, 1e15f)) {
        return false;
    }
    R.margin = shape.margin;

    // The ray parameters the box's unjittered centres project to.
    float sMin = 0.0f, sMax = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float p = boxLoU[i] * R.dir[i], q = boxHiU[i] * R.dir[i];
        sMin += zl::minf(p, q);
        sMax += zl::maxf(p, q);
    }
    sMin = sMin / R.a - ZL_REACH_LOOSE * L / len;
    sMax = sMax / R.a + ZL_REACH_LOOSE * L / len;

    // The stretches: behind the origin; in front up to about the depth limit, in equal parts; beyond.
    R.regionCount = 0;
    // Where the ray's line leaves the depth limit along the view axis: only a split point, so it need
    // not be exact.
    const float viewSq = ctx.patternViewLenSq;
    const float vx = ctx.patternViewX, vy = ctx.patternViewY, vz = ctx.patternViewZ;
    const float viewLen = zl::sqrt(vx * vx + vy * vy + vz * vz);
    const float dirView = R.dir[0] * vx + R.dir[1] * vy + R.dir[2] * vz;
    float sUse = sMax;
    if (viewSq > 1e-12f && ray.depth >= 0.0f && dirView > 1e-3f * len * viewLen) {
        sUse = zl::minf(sMax, ray.depth * viewSq / dirView * 1.02f);
    }
    const float f0 = zl::maxf(sMin, 0.0f);
    const float f1 = zl::maxf(f0, sUse);
    bool first = true;
    if (sMin < 0.0f) {
        reachSegment(R, shape, sMin, zl::minf(0.0f, sMax), false, sMax > 0.0f, sMin, sMax, boxLoU,
                     boxHiU);
        first = false;
    }
    if (sMax > 0.0f) {
        const float step = (f1 - f0) / (float)ZL_REACH_SEGMENTS;
        const bool tail = sMax > f1;
        if (step > 0.0f) {
            for (int i = 0; i < ZL_REACH_SEGMENTS; ++i) {
                const float sA = f0 + step * (float)i;
                const float sB = i + 1 == ZL_REACH_SEGMENTS ? f1 : f0 + step * (float)(i + 1);
                const bool last = i + 1 == ZL_REACH_SEGMENTS && !tail;
                reachSegment(R, shape, sA, sB, !first, !last, sMin, sMax, boxLoU, boxHiU);
                first = false;
            }
        }
        if (tail) reachSegment(R, shape, f1, sMax, !first, false, sMin, sMax, boxLoU, boxHiU);
    }

    if (ctx.patternType == PatternCross) {
        reachCrossBehind(R, shape, L, ctx.randRotation > 0.0f, boxLoU, boxHiU);
    }

    reachAddDepthPlane(ctx, R, ray.depth, shape, L);

    return finishLatticeReach(R, boxLoU, boxHiU, boxLo, boxHi);
}

// The y range of region g over the cells of x offset ux (relative to the ray origin).
ZL_INLINE bool reachRegionRow(const ZL_THREAD LatticeReach& R, const ZL_THREAD ReachRegion& g, float ux,
                              ZL_THREAD float& lo, ZL_THREAD float& hi) {
    lo = g.lo[1];
    hi = g.hi[1];
    for (zl_i32 p = 0; p < g.planeCount; ++p) {
        const float tz = zl::minf(g.normal[p][2] * g.lo[2], g.normal[p][2] * g.hi[2]);
        const float rhs = g.bound[p] - g.normal[p][0] * ux - tz;
        const float slack = ZL_REACH_RELATIVE * (zl::fabs(g.bound[p]) + zl::fabs(g.normal[p][0] * ux) +
                                                 zl::fabs(tz));
        if (!reachHalfLine(g.normal[p][1], rhs + slack, lo, hi)) return false;
    }
    if (g.radius >= 0.0f && !R.vertical) {
        // Columns farther than the radius from the line's shadow on the xy plane:
        // |ux dir.y - uy dir.x| <= radius sqrt(alpha).
        const float width = g.radius * R.sqrtAlpha;
        const float lean = ux * R.dir[1];
        const float slack = ZL_REACH_RELATIVE * (zl::fabs(lean) + width);
        if (!reachHalfLine(R.dir[0], lean + width + slack, lo, hi)) return false;
        if (!reachHalfLine(-R.dir[0], width - lean + slack, lo, hi)) return false;
    }
    return lo <= hi;
}

ZL_INLINE ReachColumn reachColumn(const ZL_THREAD LatticeReach& R, float ux, float uy) {
    ReachColumn c;
    c.cross = ux * R.dir[1] - uy * R.dir[0];
    c.lenXY = zl::sqrt(ux * ux + uy * uy);
    c.footZ = R.vertical ? 0.0f : (ux * R.dir[0] + uy * R.dir[1]) * R.dir[2] / R.alpha;
    return c;
}

// The z range of region g in the column (ux, uy).
ZL_INLINE bool reachRegionColumn(const ZL_THREAD LatticeReach& R, const ZL_THREAD ReachRegion& g,
                                 const ZL_THREAD ReachColumn& col, float ux, float uy,
                                 ZL_THREAD float& lo, ZL_THREAD float& hi) {
    lo = g.lo[2];
    hi = g.hi[2];
    for (zl_i32 p = 0; p < g.planeCount; ++p) {
        const float rhs = g.bound[p] - g.normal[p][0] * ux - g.normal[p][1] * uy;
        const float slack = ZL_REACH_RELATIVE * (zl::fabs(g.bound[p]) + zl::fabs(g.normal[p][0] * ux) +
                                                 zl::fabs(g.normal[p][1] * uy));
        if (!reachHalfLine(g.normal[p][2], rhs + slack, lo, hi)) return false;
    }
    if (g.radius >= 0.0f) {
        if (R.vertical) {
            if (col.lenXY > g.radius + R.drift) return false;
        } else {
            // |u x dir|^2 = alpha (z - footZ)^2 + a cross^2 / alpha <= radius^2 a.
            const float room = g.radius * g.radius * R.alpha - col.cross * col.cross;
            if (room < 0.0f) return false;
            const float half = zl::sqrt(R.a * room) / R.alpha;
            const float slack =
                ZL_REACH_RELATIVE *
                    (col.lenXY * zl::fabs(R.dir[2]) * R.invSqrtAlpha + zl::fabs(col.footZ) + half) +
                R.margin;
            lo = zl::maxf(lo, col.footZ - half - slack);
            hi = zl::minf(hi, col.footZ + half + slack);
        }
    }
    return lo <= hi;
}
