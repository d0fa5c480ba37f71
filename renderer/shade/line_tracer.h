// Lines and Grid: endless lines parallel to one pattern axis, one through each lattice position of
// the plane across that axis. A line is a tube about its centre line; per line the tracer draws the
// random visibility, shift, radius, tilt and spin from the line's two cross indices and its axis, and
// records at most one hit for it, with the same footprint fringe as a dot.
#pragma once

#include "hash.h"
#include "hit_list.h"
#include "portable.h"
#include "ray_reach.h"
#include "record_hit.h"
#include "records.h"
#include "stats.h"
#include "vector_math.h"

// One per pixel of the Lines and Grid kinds, shared by the calls for its axes so that they fill one
// list and share its 512 places. The frame and ray values are only read; the hit list is the pixel's
// own.
struct TraceContext {
    const ZL_THREAD ShadeContext* ctx;
    const ZL_THREAD PixelRay* ray;
    ZL_THREAD HitList* hits;
};

// The two axes across a line axis, the lower-numbered one first: Y, Z for X lines; X, Z for Y lines;
// X, Y for Z lines.
ZL_INLINE zl_u32 firstCrossAxis(zl_u32 axis) { return axis == 0u ? 1u : 0u; }
ZL_INLINE zl_u32 secondCrossAxis(zl_u32 axis) { return axis == 2u ? 1u : 2u; }

// The lattice indices on one cross axis whose lines may come near the ray within the search depth,
// widened by the half size and the tilt allowance. Answers false when a bound cannot be an int32 (or
// is NaN): such an axis has more lines than any pixel may examine.
ZL_INLINE bool lineIndexRange(float o, float d, float extDepth, float halfSize, float tiltReach,
                              float spacing, ZL_THREAD zl_i32& lo, ZL_THREAD zl_i64& count) {
    const float end = o + extDepth * d;
    if (zl::isNan(end)) return false;
    const float loF = zl::floor((zl::minf(o, end) - halfSize - tiltReach) / spacing);
    const float hiF = zl::floor((zl::maxf(o, end) + halfSize + tiltReach) / spacing);
    if (!zl::fitsInt32(loF) || !zl::fitsInt32(hiF)) return false;
    lo = (zl_i32)loF;
    count = (zl_i64)(zl_i32)hiF - (zl_i64)lo + 1;
    return true;
}

// How the lines of one axis turn: whether they tilt, whether the phase spins the tilted directions,
// and the spin's cosine and sine. The same for every pixel of a frame.
struct LineTurn {
    bool tilted, spun;
    float spinCos, spinSin;
};

ZL_INLINE void setUpLineTurn(const ZL_THREAD ShadeContext& ctx, zl_u32 axis, ZL_THREAD LineTurn& turn) {
    turn.tilted = ctx.randRotation > 0.0f;
    // The spin turns a tilted direction about its own lattice axis by the phase. In the order of the
    // cross axes the Y lines turn the other way round, as a right-handed turn about Y takes Z to X.
    turn.spun = turn.tilted && ctx.randPhase != 0.0f;
    turn.spinCos = 1.0f;
    turn.spinSin = 0.0f;
    if (turn.spun) {
        const float phi = zl::radiansByFactor(ctx.randPhase);
        turn.spinCos = zl::cos(phi);
        turn.spinSin = axis == 1u ? -zl::sin(phi) : zl::sin(phi);
    }
}

// A tilted line strays from its lattice position by up to extDepth * sin(largest tilt), so the search
// for its lines widens by that much; untilted lines stay on their positions.
ZL_INLINE float lineTiltReach(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD LineTurn& turn,
                              float extDepth) {
    if (!turn.tilted) return 0.0f;
    return extDepth * zl::sin(zl::radiansPiThenDivide(zl::minf(0.5f * ctx.randRotation, 90.0f)));
}

// How the lines of one axis turn and how far they may stray within the search depth: the same for
// every pixel of a frame.
struct LineAxis {
    LineTurn turn;
    float tiltReach;
};

ZL_INLINE void setUpLineAxis(const ZL_THREAD ShadeContext& ctx, float extDepth, zl_u32 axis,
                             ZL_THREAD LineAxis& a) {
    setUpLineTurn(ctx, axis, a.turn);
    a.tiltReach = lineTiltReach(ctx, a.turn, extDepth);
}

// The values the lines of one axis share, formed once per call.
struct AxisLines {
    zl_u32 axis, j1, j2;
    zl_i32 lo1, lo2, count1, count2;  // the index ranges on the two cross axes
    zl_i32 c1, c2;                    // the origin cell on the cross axes
    LineTurn turn;
    float origin[3], dir[3];
    float across[3];  // dir x the axis: the ray's part across every untilted line
    float acrossSq;
};

// The ray's values for the lines of one axis, without the index ranges. Answers false when the ray
// runs along every one of its (untilted) lines.
ZL_INLINE bool setUpAxisRay(const ZL_THREAD PixelRay& ray, zl_u32 axis, const ZL_THREAD LineAxis& frameAxis,
                            ZL_THREAD AxisLines& L) {
    L.axis = axis;
    L.j1 = firstCrossAxis(axis);
    L.j2 = secondCrossAxis(axis);
    L.turn = frameAxis.turn;
    L.c1 = ray.originCell[L.j1];
    L.c2 = ray.originCell[L.j2];
    // Copies, so that writing hits does not make the compiler reload them for every line.
    for (int i = 0; i < 3; ++i) {
        L.origin[i] = ray.localOrigin[i];
        L.dir[i] = ray.patternDir[i];
    }

    // Untilted lines all run along the axis, so the ray's part across them is the same for every line.
    float axisDir[3] = {0.0f, 0.0f, 0.0f};
    axisDir[axis] = 1.0f;
    vecCross(L.dir, axisDir, L.across);
    L.acrossSq = vecDot(L.across, L.across);
    return L.turn.tilted || L.acrossSq >= 1e-12f;  // else the ray runs along every line of this axis
}

// Sets up one axis whose frame values are given. Answers false when the axis records nothing: its
// lines outnumber maxElements, its ranges are empty, or the ray runs along every one of its (untilted)
// lines.
ZL_INLINE bool setUpAxisLinesFor(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                                 zl_u32 axis, const ZL_THREAD LineAxis& frameAxis, ZL_THREAD AxisLines& L) {
    if (axis > 2u) return false;
    const zl_u32 j1 = firstCrossAxis(axis), j2 = secondCrossAxis(axis);
    const float tiltReach = frameAxis.tiltReach;
    zl_i64 n1 = 0, n2 = 0;
    if (!lineIndexRange(ray.localOrigin[j1], ray.patternDir[j1], ray.extDepth, ray.halfSize, tiltReach,
                        ctx.spacing, L.lo1, n1) ||
        !lineIndexRange(ray.localOrigin[j2], ray.patternDir[j2], ray.extDepth, ray.halfSize, tiltReach,
                        ctx.spacing, L.lo2, n2)) {
        return false;
    }
    // Only this axis is skipped; the other axes of a Grid pixel are still traced. Either count alone
    // above maxElements settles it, which keeps the product within 64 bits.
    if (n1 <= 0 || n2 <= 0) return false;
    const zl_i64 limit = (zl_i64)ctx.maxElements;
    if (n1 > limit || n2 > limit || n1 * n2 > limit) return false;
    L.count1 = (zl_i32)n1;
    L.count2 = (zl_i32)n2;
    return setUpAxisRay(ray, axis, frameAxis, L);
}

ZL_INLINE bool setUpAxisLines(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                              zl_u32 axis, ZL_THREAD AxisLines& L) {
    LineAxis frameAxis;
    setUpLineAxis(ctx, ray.extDepth, axis, frameAxis);
    return setUpAxisLinesFor(ctx, ray, axis, frameAxis, L);
}

// What one line is, whichever ray looks at it: drawn from its cross indices, its axis and the frame's
// amounts alone, so a frame can form it once for all its pixels.
struct LineShape {
    zl_i32 a, b;   // the relative cross indices
    zl_u32 hash;   // the line hash, for the opacity and colour salts
    float q1, q2;  // the anchor on the first and second cross axis, shifted
    float rad;     // the tube's radius
    float dir[3];  // the direction: the axis itself for untilted lines
};

// Forms the line of relative cross indices a and b (absolute i1 and i2). Answers false when the line is
// hidden by the random visibility.
ZL_INLINE bool makeLineShape(const ZL_THREAD ShadeContext& ctx, float phaseRad, float halfSize,
                             zl_u32 axis, const ZL_THREAD LineTurn& turn, zl_i32 a, zl_i32 i1, zl_i32 b,
                             zl_i32 i2, ZL_THREAD LineShape& s) {
    const zl_u32 j1 = firstCrossAxis(axis), j2 = secondCrossAxis(axis);
    const zl_i32 seed = ctx.seed;
    const float spacing = ctx.spacing;

    if (ctx.randVisibility > 0.0f) {
        const zl_u32 visHash = cellHash(i1, i2, (zl_i32)axis + 101);
        const float u = animatedUnit(hashToUnit(visHash, SaltLineVisibility, seed), phaseRad);
        if (u <= ctx.randVisibility) return false;
    }
    const zl_u32 lineHash = cellHash(i1, i2, (zl_i32)axis + 1);
    s.a = a;
    s.b = b;
    s.hash = lineHash;

    float q1 = ((float)a + 0.5f) * spacing;
    float q2 = ((float)b + 0.5f) * spacing;
    if (ctx.randPosition > 0.0f) {
        q1 += 0.5f * randomSine(hashToUnit(lineHash, SaltLineShift1, seed), phaseRad) * spacing *
              ctx.randPosition;
        q2 += 0.5f * randomSine(hashToUnit(lineHash, SaltLineShift2, seed), phaseRad) * spacing *
              ctx.randPosition;
    }
    s.q1 = q1;
    s.q2 = q2;
    float rad = halfSize;
    if (ctx.randScale > 0.0f) {
        const float sine = randomSine(hashToUnit(lineHash, SaltLineRadius, seed), phaseRad);
        rad = halfSize * zl::maxf(1.0f + 0.5f * ctx.randScale * sine, 0.1f);
    }
    s.rad = rad;

    for (int i = 0; i < 3; ++i) s.dir[i] = 0.0f;
    s.dir[axis] = 1.0f;
    // The tilt angles come from the plain unit numbers, so Phase alone never tilts a line; the anchor
    // stays put and the line turns about its point at coordinate 0 of its axis.
    if (turn.tilted) {
        const float randRotation = ctx.randRotation;
        const float alpha1 =
            zl::radiansByFactor(randRotation * (hashToUnit(lineHash, SaltLineTilt1, seed) - 0.5f));
        const float alpha2 =
            zl::radiansByFactor(randRotation * (hashToUnit(lineHash, SaltLineTilt2, seed) - 0.5f));
        float v[3];
        v[axis] = zl::cos(alpha1) * zl::cos(alpha2);
        v[j1] = zl::sin(alpha1);
        v[j2] = zl::sin(alpha2);
        const float inv = 1.0f / zl::sqrt(vecDot(v, v));
        for (int i = 0; i < 3; ++i) s.dir[i] = v[i] * inv;
        if (turn.spun) {
            const float x1 = s.dir[j1], x2 = s.dir[j2];
            s.dir[j1] = turn.spinCos * x1 - turn.spinSin * x2;
            s.dir[j2] = turn.spinSin * x1 + turn.spinCos * x2;
        }
    }
    return true;
}

// Where a formed line lies from the ray origin: e = (O - P) x L, and C = |e|^2 - rad^2. The same for
// every ray of a frame.
struct LineOffset {
    float e[3];
    float C;
};

ZL_INLINE void makeLineOffset(const ZL_THREAD float* origin, zl_u32 axis, const ZL_THREAD LineShape& s,
                              ZL_THREAD LineOffset& o) {
    const zl_u32 j1 = firstCrossAxis(axis), j2 = secondCrossAxis(axis);
    float w[3];
    w[axis] = origin[axis];
    w[j1] = origin[j1] - s.q1;
    w[j2] = origin[j2] - s.q2;
    vecCross(w, s.dir, o.e);
    o.C = vecDot(o.e, o.e) - s.rad * s.rad;
}

// The values of the rays of a frame that every line's tube test reads: the footprint's terms and the
// depth limit.
struct LineTubeRays {
    float tanHalfFov, height, maxInvScale;
    float depth, depthFade;
};

ZL_INLINE void makeLineTubeRays(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                                ZL_THREAD LineTubeRays& r) {
    r.tanHalfFov = ctx.tanHalfFov;
    r.height = (float)ctx.height;
    r.maxInvScale = ray.maxInvScale;
    r.depth = ray.depth;
    r.depthFade = ctx.depthFade;
}

// The ray O + t D (its cosine to the view axis cosToAxis) against the tube of radius rad about P + s L,
// in pattern space: with across = D x L and the line's offset e = (O - P) x L, A = |across|^2,
// B = 2 across . e and C = |e|^2 - rad^2. Every value is formed whether it is needed or not, without a
// branch, so that the test can run for several rays side by side. Answers whether the ray records a
// hit: at ray parameter t, with this coverage and depth fade.
ZL_ALWAYS_INLINE bool traceLineTube(const ZL_THREAD LineTubeRays& r, float cosToAxis, float A, float B, float rad,
                                    float C, ZL_THREAD float& t, ZL_THREAD float& coverage, ZL_THREAD float& fade) {
    const float radSq = rad * rad;
    const float disc = B * B - 4.0f * A * C;
    // The distance from the axis is taken at s0, the ray's own point nearest to it: the closest
    // approach, or the origin (|e| from a unit axis) when that lies behind. Only the ray's backward
    // extension comes near a line whose closest approach lies behind the camera; measured there, such
    // a line would leave a lone speck at t = 0.
    const float tc = -B / (2.0f * A);
    const bool behind = tc < 0.0f;
    const float dist = zl::sqrt(zl::maxf(behind ? C + radSq : radSq - disc / (4.0f * A), 0.0f));
    const float s0 = zl::maxf(tc, 0.0f);
    const float F = footprintAt(s0, r.tanHalfFov, r.height, r.maxInvScale);
    const float edge = zl::maxf(F / 2.0f, rad);

    // Beside the tube, within its fringe, the hit lies at the closest approach; a ray that meets the
    // tube records its entry, or the far wall when it starts inside.
    const bool meets = disc >= 0.0f;
    const float root = zl::sqrt(zl::maxf(disc, 0.0f));
    const float t1 = (-B - root) / (2.0f * A);
    const float t2 = (root - B) / (2.0f * A);
    const float wall = t1 < 0.0f ? t2 : t1;

    t = meets ? wall : s0;
    coverage = dist <= edge ? 1.0f : 1.0f - (dist - edge) / F;
    // The search depth only widens the index ranges; the hit itself meets the depth limit.
    const float viewDepth = t * cosToAxis;
    fade = r.depthFade > 0.0f ? zl::minf(zl::maxf((r.depth - viewDepth) / r.depthFade, 0.0f), 1.0f) : 1.0f;
    return !(dist > F + edge) && !(meets && wall < 0.0f) && !(viewDepth > r.depth) && !(fade == 0.0f);
}

// The ray against one formed line: at most one hit.
ZL_INLINE void traceLineShape(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                              const ZL_THREAD AxisLines& L, const ZL_THREAD LineShape& s,
                              ZL_THREAD HitList& hits) {
    float across[3];
    float A = L.acrossSq;
    if (L.turn.tilted) {
        vecCross(L.dir, s.dir, across);
        A = vecDot(across, across);
        if (A < 1e-12f) return;  // the ray runs along this line
    } else {
        for (int i = 0; i < 3; ++i) across[i] = L.across[i];
    }
    LineOffset o;
    makeLineOffset(L.origin, L.axis, s, o);
    LineTubeRays r;
    makeLineTubeRays(ctx, ray, r);
    float t, coverage, fade;
    if (!traceLineTube(r, ray.cosToAxis, A, 2.0f * vecDot(across, o.e), s.rad, o.C, t, coverage, fade)) return;
    const zl_i32 before = hits.count;
    recordHit(ctx, ray, hits, t, coverage * ctx.opacity, fade, s.hash, SaltOpacity);
    ZL_STAT_HIT_CELL(hits.count > before);
}

// One line, of relative cross indices a and b (absolute i1 and i2): at most one hit.
ZL_INLINE void traceLine(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                         const ZL_THREAD AxisLines& L, zl_i32 a, zl_i32 i1, zl_i32 b, zl_i32 i2,
                         ZL_THREAD HitList& hits) {
    ZL_STAT_LINE();
    LineShape s;
    if (!makeLineShape(ctx, ray.phaseRad, ray.halfSize, L.axis, L.turn, a, i1, b, i2, s)) return;
    traceLineShape(ctx, ray, L, s, hits);
}

// Every line of the axis's index ranges, first cross index outer.
ZL_INLINE void traceAxisLinesAll(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                                 const ZL_THREAD AxisLines& L, ZL_THREAD HitList& hits) {
    for (zl_i32 ia = 0; ia < L.count1; ++ia) {
        const zl_i32 a = L.lo1 + ia;
        const zl_i32 i1 = zl::wrapAdd(L.c1, a);
        for (zl_i32 ib = 0; ib < L.count2; ++ib) {
            if (hits.count >= ZL_MAX_HITS) return;
            const zl_i32 b = L.lo2 + ib;
            traceLine(ctx, ray, L, a, i1, b, zl::wrapAdd(L.c2, b), hits);
        }
    }
}

// One of a stretch's two constraints lo <= c * v2 - k * v1 <= hi on a line's position (v1, v2 relative
// to the ray origin on the two cross axes), rewritten for the second cross index b of row a: with
// v1 = (a + 0.5) * spacing - o1 and v2 = (b + 0.5) * spacing - o2, the end m (lo or hi) becomes
// b = m * scale + offset + slope * a. Only m differs between stretches.
struct LineBoundForm {
    bool used;       // false when c is 0 (the constraint bounds rows only, which a stretch's rows do)
                     // or the form cannot be trusted in single precision: no bound on b
    bool lowFromLo;  // lo gives the bound from below (c > 0), hi the one from above; else the reverse
    float scale, offset, slope;
    float spread;    // the magnitude of the terms behind offset + slope * a, for rows up to aMax
};

// The untilted lines of one axis that a pixel's ray can reach, seen in the plane across the axis: there
// the ray's shadow is a line and each lattice line a point. The ray is cut into stretches with a reach
// radius of their own; a stretch reaches the points within its radius of the shadow whose foot on the
// shadow lies on the stretch. In row a (first cross index a) those points are the lines of a range of
// second cross indices whose ends move linearly with a; each stretch keeps the ends as base + slope * a
// (two bounds from below, two from above, of which the strictest hold), and the rows it reaches.
struct LineReach {
    float o1, o2;  // the ray origin on the first and second cross axis
    float d1, d2;  // the ray's direction there
    float A;       // d1^2 + d2^2
    float sqrtA;
    zl_i32 count;
    LineBoundForm strip, foot;  // within the radius of the shadow; foot on the stretch
    float lowBase[ZL_REACH_SEGMENTS + 1][2], lowSlope[ZL_REACH_SEGMENTS + 1][2];
    float highBase[ZL_REACH_SEGMENTS + 1][2], highSlope[ZL_REACH_SEGMENTS + 1][2];
    zl_i32 rowLo[ZL_REACH_SEGMENTS + 1];  // the first cross indices the stretch can reach
    zl_i32 rowHi[ZL_REACH_SEGMENTS + 1];  // (rowLo > rowHi: none)
    zl_i32 rowsLo, rowsHi;                // their union's span
};

ZL_INLINE void makeLineBoundForm(float o1, float o2, float spacing, float aMax, float c, float k,
                                 ZL_THREAD LineBoundForm& f) {
    f.scale = f.offset = f.slope = f.spread = 0.0f;
    f.used = false;
    f.lowFromLo = c > 0.0f;
    if (c == 0.0f) return;
    f.slope = k / c;
    const float shift = f.slope * (0.5f * spacing - o1);
    f.scale = 1.0f / (c * spacing);
    f.offset = (shift + o2) / spacing - 0.5f;
    f.spread = (zl::fabs(shift) + zl::fabs(o2)) / spacing + 0.5f + zl::fabs(f.slope) * aMax;
    f.used = reachUsable(f.slope, 1e15f) && reachUsable(f.scale, 1e30f) &&
             reachUsable(f.offset, 1e15f) && reachUsable(f.spread, 1e15f);
}

// Sets bounds slot of stretch g from its ends lo and hi (open at -FAR and FAR). Each bound is widened
// by the rounding of its own terms and of base + slope * a; one that cannot be trusted in single
// precision stays open.
ZL_INLINE void lineReachBounds(ZL_THREAD LineReach& R, zl_i32 g, zl_i32 slot,
                               const ZL_THREAD LineBoundForm& f, float lo, float hi) {
    R.lowBase[g][slot] = -ZL_REACH_FAR;
    R.highBase[g][slot] = ZL_REACH_FAR;
    R.lowSlope[g][slot] = 0.0f;
    R.highSlope[g][slot] = 0.0f;
    if (!f.used) return;
    for (int end = 0; end < 2; ++end) {
        const float m = end == 0 ? lo : hi;
        if (zl::fabs(m) >= ZL_REACH_FAR) continue;
        const float t = m * f.scale;
        const float base = t + f.offset;
        const float tol = ZL_REACH_LOOSE * (zl::fabs(t) + f.spread) + 1e-3f;
        if (!reachUsable(base, 1e15f) || !reachUsable(tol, 1e15f)) continue;
        if ((end == 0) == f.lowFromLo) {
            R.lowBase[g][slot] = base - tol;
            R.lowSlope[g][slot] = f.slope;
        } else {
            R.highBase[g][slot] = base + tol;
            R.highSlope[g][slot] = f.slope;
        }
    }
}

// Adds the stretch from sA to sB. Every line of the ranges has its closest approach between sMin and
// sMax, so a stretch left open there still reaches no further along the ray than that. Answers false
// when its radius cannot be trusted in single precision.
ZL_INLINE bool lineReachSegment(ZL_THREAD LineReach& R, const ZL_THREAD ReachShape& shape, float sA,
                                float sB, bool closedBelow, bool closedAbove, float sMin, float sMax,
                                float spacing, zl_i32 lo1, zl_i32 hi1) {
    const float overlap = 0.01f * (sB - sA) + ZL_REACH_LOOSE * (zl::fabs(sA) + zl::fabs(sB)) +
                          shape.margin / R.sqrtA;
    const float sa = closedBelow ? zl::maxf(sA - overlap, sMin) : sMin;
    const float sb = closedAbove ? zl::minf(sB + overlap, sMax) : sMax;
    const zl_i32 g = R.count++;
    const float radius = reachRadius(shape, sa, sb, R.sqrtA);
    if (!reachUsable(radius, 1e18f)) return false;

    const float width = radius * R.sqrtA;
    lineReachBounds(R, g, 0, R.strip, -width, width);
    lineReachBounds(R, g, 1, R.foot, closedBelow ? sa * R.A : -ZL_REACH_FAR,
                    closedAbove ? sb * R.A : ZL_REACH_FAR);

    // The rows the stretch can reach: its shadow from sa to sb, widened across by the radius, seen on
    // the first cross axis. Most rows of a long ray meet one or two stretches only.
    const float va = sa * R.d1, vb = sb * R.d1;
    const float across = radius * zl::fabs(R.d2) / R.sqrtA;
    const float slack = ZL_REACH_LOOSE * (zl::fabs(va) + zl::fabs(vb) + across);
    if (!reachIndexRange(zl::minf(va, vb) - across - slack, zl::maxf(va, vb) + across + slack, R.o1,
                         spacing, lo1, hi1, R.rowLo[g], R.rowHi[g])) {
        R.rowLo[g] = 1;
        R.rowHi[g] = 0;
        return true;
    }
    if (R.rowLo[g] < R.rowsLo) R.rowsLo = R.rowLo[g];
    if (R.rowHi[g] > R.rowsHi) R.rowsHi = R.rowHi[g];
    return true;
}

// Sets up the reach of an untilted axis. Answers false when the bounds cannot be trusted in single
// precision; the tracer then examines every line of the ranges.
ZL_INLINE bool makeLineReach(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                             const ZL_THREAD AxisLines& L, ZL_THREAD LineReach& R) {
    const float sp = ctx.spacing;
    if (!(sp > 0.0f) || !zl::isFinite(sp)) return false;
    const zl_i32 hi1 = L.lo1 + (L.count1 - 1), hi2 = L.lo2 + (L.count2 - 1);
    if (L.lo1 < -(1 << 20) || L.lo2 < -(1 << 20) || hi1 > (1 << 20) || hi2 > (1 << 20)) return false;
    R.o1 = L.origin[L.j1];
    R.o2 = L.origin[L.j2];
    R.d1 = L.dir[L.j1];
    R.d2 = L.dir[L.j2];
    R.A = L.acrossSq;
    if (!reachUsable(R.A, 1e12f)) return false;
    R.sqrtA = zl::sqrt(R.A);
    const float lo1 = ((float)L.lo1 + 0.5f) * sp - R.o1 - 1e-3f * sp;
    const float up1 = ((float)hi1 + 0.5f) * sp - R.o1 + 1e-3f * sp;
    const float lo2 = ((float)L.lo2 + 0.5f) * sp - R.o2 - 1e-3f * sp;
    const float up2 = ((float)hi2 + 0.5f) * sp - R.o2 + 1e-3f * sp;
    const float far1 = zl::maxf(zl::fabs(lo1), zl::fabs(up1));
    const float far2 = zl::maxf(zl::fabs(lo2), zl::fabs(up2));

    ReachShape shape;
    shape.type = PatternLines;
    float factor = 1.0f;
    if (ctx.randScale > 0.0f) factor = zl::maxf(1.0f + 0.5f * ctx.randScale, 0.1f);
    shape.size = zl::fabs(ray.halfSize) * factor * (1.0f + ZL_REACH_LOOSE);
    shape.barRadius = 0.0f;
    shape.jitterAxis = 0.0f;
    if (ctx.randPosition > 0.0f) {
        shape.jitterAxis = 0.5f * sp * ctx.randPosition * (1.0f + ZL_REACH_LOOSE);
    }
    shape.jitter = 1.4142136f * shape.jitterAxis;
    const float L2 = zl::sqrt(far1 * far1 + far2 * far2) + shape.jitter;
    shape.footScale = 2.0f * zl::fabs(ctx.tanHalfFov) / (float)ctx.height * zl::fabs(ray.maxInvScale) *
                      (1.0f + ZL_REACH_LOOSE);
    shape.footCap = ZL_REACH_FAR;
    shape.footSlack = shape.jitter + ZL_REACH_LOOSE * L2;
    shape.margin = 1e-6f * (L2 + shape.size);
    if (!reachUsable(L2, 1e15f) || !reachUsable(shape.size, 1e15f) ||
        !reachUsable(shape.footScale, 1e15f)) {
        return false;
    }

    // The ray parameters of the closest approach to the unjittered lines of the ranges.
    const float sMin = (zl::minf(lo1 * R.d1, up1 * R.d1) + zl::minf(lo2 * R.d2, up2 * R.d2)) / R.A -
                       ZL_REACH_LOOSE * L2 / R.sqrtA;
    const float sMax = (zl::maxf(lo1 * R.d1, up1 * R.d1) + zl::maxf(lo2 * R.d2, up2 * R.d2)) / R.A +
                       ZL_REACH_LOOSE * L2 / R.sqrtA;
    // Within the radius of the shadow: |v1 d2 - v2 d1| <= radius * sqrtA. Foot on the stretch:
    // sa * A <= v1 d1 + v2 d2 <= sb * A.
    const float aMax = (float)(-L.lo1 > hi1 ? -L.lo1 : hi1) + 1.0f;
    makeLineBoundForm(R.o1, R.o2, sp, aMax, R.d1, R.d2, R.strip);
    makeLineBoundForm(R.o1, R.o2, sp, aMax, R.d2, -R.d1, R.foot);
    R.count = 0;
    R.rowsLo = hi1 + 1;
    R.rowsHi = L.lo1 - 1;
    bool first = true;
    if (sMin < 0.0f) {
        if (!lineReachSegment(R, shape, sMin, zl::minf(0.0f, sMax), false, sMax > 0.0f, sMin, sMax,
                              sp, L.lo1, hi1)) {
            return false;
        }
        first = false;
    }
    if (sMax > 0.0f) {
        // Stretches pay for their set-up only where the radius of the whole ray in front would bring
        // in more lines than they cost, about two per row and spacing of radius: a thin reach over a
        // few rows (sparse lattices) is one stretch.
        const float f0 = zl::maxf(sMin, 0.0f);
        const float whole = reachRadius(shape, f0, sMax, R.sqrtA);
        const int n =
            2.0f * (float)L.count1 * whole < (float)ZL_REACH_SEGMENTS * sp ? 1 : ZL_REACH_SEGMENTS;
        const float step = (sMax - f0) / (float)n;
        for (int i = 0; i < n; ++i) {
            const float sA = f0 + step * (float)i;
            const float sB = i + 1 == n ? sMax : f0 + step * (float)(i + 1);
            if (!lineReachSegment(R, shape, sA, sB, !first, i + 1 < n, sMin, sMax, sp, L.lo1, hi1)) {
                return false;
            }
            first = false;
        }
    }
    return true;
}

// The second cross indices lo2 .. hi2 of the lines at first cross index a that the reach covers.
ZL_INLINE void lineReachRow(const ZL_THREAD LineReach& R, zl_i32 a, zl_i32 lo2, zl_i32 hi2,
                            ZL_THREAD ReachIntervals& iv) {
    iv.count = 0;
    const float af = (float)a;
    for (zl_i32 g = 0; g < R.count; ++g) {
        if (a < R.rowLo[g] || a > R.rowHi[g]) continue;
        const float lo = zl::maxf(R.lowBase[g][0] + R.lowSlope[g][0] * af,
                                  R.lowBase[g][1] + R.lowSlope[g][1] * af);
        const float hi = zl::minf(R.highBase[g][0] + R.highSlope[g][0] * af,
                                  R.highBase[g][1] + R.highSlope[g][1] * af);
        zl_i32 bLo, bHi;
        if (reachIndexSpan(lo, hi, lo2, hi2, bLo, bHi)) reachAdd(iv, bLo, bHi);
    }
    reachMerge(iv);
}

// Appends the hits of the lines along one pattern axis (0, 1 or 2), in the order of the index ranges,
// first cross index outer. Untilted lines are visited only where the ray's reach covers them; the
// others could not record a hit, so the hits are those of the whole ranges. Returns early, recording
// nothing further, when the list is full; skips the axis when its lines outnumber maxElements.
ZL_INLINE void traceAxisLines(ZL_THREAD TraceContext& tc, zl_u32 axis) {
    const ZL_THREAD ShadeContext& ctx = *tc.ctx;
    const ZL_THREAD PixelRay& ray = *tc.ray;
    ZL_THREAD HitList& hits = *tc.hits;
    AxisLines L;
    if (!setUpAxisLines(ctx, ray, axis, L)) return;
    LineReach R;
    if (L.turn.tilted || !makeLineReach(ctx, ray, L, R)) {
        traceAxisLinesAll(ctx, ray, L, hits);
        return;
    }
    const zl_i32 hi2 = L.lo2 + (L.count2 - 1);
    for (zl_i32 a = R.rowsLo; a <= R.rowsHi; ++a) {
        ReachIntervals iv;
        lineReachRow(R, a, L.lo2, hi2, iv);
        if (iv.count == 0) continue;
        const zl_i32 i1 = zl::wrapAdd(L.c1, a);
        for (zl_i32 i = 0; i < iv.count; ++i) {
            for (zl_i32 b = iv.lo[i]; b <= iv.hi[i]; ++b) {
                if (hits.count >= ZL_MAX_HITS) return;
                traceLine(ctx, ray, L, a, i1, b, zl::wrapAdd(L.c2, b), hits);
            }
        }
    }
}

// The tracer over every line of the index ranges, with the same guard: the reference the reach is
// checked against (tests, benchmark); no render uses it.
ZL_INLINE void traceAxisLinesReference(ZL_THREAD TraceContext& tc, zl_u32 axis) {
    AxisLines L;
    if (!setUpAxisLines(*tc.ctx, *tc.ray, axis, L)) return;
    traceAxisLinesAll(*tc.ctx, *tc.ray, L, *tc.hits);
}
