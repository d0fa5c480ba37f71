// Lines and Grid: endless lines parallel to one pattern axis, one through each lattice position of
// the plane across that axis. A line is a tube about its centre line; per line the tracer draws the
// random visibility, shift, radius, tilt and spin from the line's two cross indices and its axis, and
// records at most one hit for it, with the same footprint fringe as a dot.
#pragma once

#include "hash.h"
#include "hit_list.h"
#include "portable.h"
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

// Appends the hits of the lines along one pattern axis (0, 1 or 2). Returns early, recording nothing
// further, when the list is full; skips the axis when its lines outnumber maxElements.
ZL_INLINE void traceAxisLines(ZL_THREAD TraceContext& tc, zl_u32 axis) {
    if (axis > 2u) return;
    const ZL_THREAD ShadeContext& ctx = *tc.ctx;
    const ZL_THREAD PixelRay& ray = *tc.ray;
    ZL_THREAD HitList& hits = *tc.hits;

    const zl_u32 j1 = firstCrossAxis(axis);
    const zl_u32 j2 = secondCrossAxis(axis);
    const float spacing = ctx.spacing;
    const float halfSize = ray.halfSize;
    const float randRotation = ctx.randRotation;
    const bool tilted = randRotation > 0.0f;

    // A tilted line strays from its lattice position by up to extDepth * sin(largest tilt), so the
    // search widens by that much.
    float tiltReach = 0.0f;
    if (tilted) {
        tiltReach = ray.extDepth *
                    zl::sin(zl::minf(0.5f * randRotation, 90.0f) * 3.1415927f / 180.0f);
    }

    zl_i32 lo1 = 0, lo2 = 0;
    zl_i64 n1 = 0, n2 = 0;
    if (!lineIndexRange(ray.localOrigin[j1], ray.patternDir[j1], ray.extDepth, halfSize, tiltReach,
                        spacing, lo1, n1) ||
        !lineIndexRange(ray.localOrigin[j2], ray.patternDir[j2], ray.extDepth, halfSize, tiltReach,
                        spacing, lo2, n2)) {
        return;
    }
    // Only this axis is skipped; the other axes of a Grid pixel are still traced. Either count alone
    // above maxElements settles it, which keeps the product within 64 bits.
    if (n1 <= 0 || n2 <= 0) return;
    const zl_i64 limit = (zl_i64)ctx.maxElements;
    if (n1 > limit || n2 > limit || n1 * n2 > limit) return;
    const zl_i32 count1 = (zl_i32)n1;
    const zl_i32 count2 = (zl_i32)n2;

    const zl_i32 c1 = ray.originCell[j1];
    const zl_i32 c2 = ray.originCell[j2];
    const zl_i32 seed = ctx.seed;
    const float phaseRad = ray.phaseRad;
    // Copies, so that writing hits does not make the compiler reload them for every line.
    const float origin[3] = {ray.localOrigin[0], ray.localOrigin[1], ray.localOrigin[2]};
    const float dir[3] = {ray.patternDir[0], ray.patternDir[1], ray.patternDir[2]};
    const float randVisibility = ctx.randVisibility;
    const float randPosition = ctx.randPosition;
    const float randScale = ctx.randScale;
    const float opacity = ctx.opacity;
    const float depthFade = ctx.depthFade;
    const float depthLimit = ray.depth;
    const float cosToAxis = ray.cosToAxis;

    // The spin turns a tilted direction about its own lattice axis by the phase. In the order of the
    // cross axes the Y lines turn the other way round, as a right-handed turn about Y takes Z to X.
    const bool spun = tilted && ctx.randPhase != 0.0f;
    float spinCos = 1.0f, spinSin = 0.0f;
    if (spun) {
        const float phi = ctx.randPhase * 0.017453292f;
        spinCos = zl::cos(phi);
        spinSin = axis == 1u ? -zl::sin(phi) : zl::sin(phi);
    }

    // Untilted lines all run along the axis, so the ray's part across them is the same for every line.
    float lineDir[3] = {0.0f, 0.0f, 0.0f};
    lineDir[axis] = 1.0f;
    float across[3];
    vecCross(dir, lineDir, across);
    float acrossSq = vecDot(across, across);
    if (!tilted && acrossSq < 1e-12f) return;  // the ray runs along every line of this axis

    for (zl_i32 ia = 0; ia < count1; ++ia) {
        const zl_i32 a = lo1 + ia;
        const zl_i32 i1 = zl::wrapAdd(c1, a);
        for (zl_i32 ib = 0; ib < count2; ++ib) {
            if (hits.count >= ZL_MAX_HITS) return;
            ZL_STAT_LINE();
            const zl_i32 b = lo2 + ib;
            const zl_i32 i2 = zl::wrapAdd(c2, b);

            if (randVisibility > 0.0f) {
                const zl_u32 visHash = cellHash(i1, i2, (zl_i32)axis + 101);
                const float u = animatedUnit(hashToUnit(visHash, SaltLineVisibility, seed), phaseRad);
                if (u <= randVisibility) continue;
            }
            const zl_u32 lineHash = cellHash(i1, i2, (zl_i32)axis + 1);

            float q1 = ((float)a + 0.5f) * spacing;
            float q2 = ((float)b + 0.5f) * spacing;
            if (randPosition > 0.0f) {
                q1 += 0.5f * randomSine(hashToUnit(lineHash, SaltLineShift1, seed), phaseRad) * spacing *
                      randPosition;
                q2 += 0.5f * randomSine(hashToUnit(lineHash, SaltLineShift2, seed), phaseRad) * spacing *
                      randPosition;
            }
            float rad = halfSize;
            if (randScale > 0.0f) {
                const float sine = randomSine(hashToUnit(lineHash, SaltLineRadius, seed), phaseRad);
                rad = halfSize * zl::maxf(1.0f + 0.5f * randScale * sine, 0.1f);
            }

            // The tilt angles come from the plain unit numbers, so Phase alone never tilts a line;
            // the anchor stays put and the line turns about its point at coordinate 0 of its axis.
            if (tilted) {
                const float alpha1 =
                    randRotation * (hashToUnit(lineHash, SaltLineTilt1, seed) - 0.5f) * 0.017453292f;
                const float alpha2 =
                    randRotation * (hashToUnit(lineHash, SaltLineTilt2, seed) - 0.5f) * 0.017453292f;
                float v[3];
                v[axis] = zl::cos(alpha1) * zl::cos(alpha2);
                v[j1] = zl::sin(alpha1);
                v[j2] = zl::sin(alpha2);
                const float inv = 1.0f / zl::sqrt(vecDot(v, v));
                for (int i = 0; i < 3; ++i) lineDir[i] = v[i] * inv;
                if (spun) {
                    const float x1 = lineDir[j1], x2 = lineDir[j2];
                    lineDir[j1] = spinCos * x1 - spinSin * x2;
                    lineDir[j2] = spinSin * x1 + spinCos * x2;
                }
                vecCross(dir, lineDir, across);
                acrossSq = vecDot(across, across);
                if (acrossSq < 1e-12f) continue;  // the ray runs along this line
            }

            // Ray O + t D against the tube of radius rad about P + s L, in pattern space.
            float w[3];
            w[axis] = origin[axis];
            w[j1] = origin[j1] - q1;
            w[j2] = origin[j2] - q2;
            float e[3];
            vecCross(w, lineDir, e);
            const float A = acrossSq;
            const float B = 2.0f * vecDot(across, e);
            const float radSq = rad * rad;
            const float C = vecDot(e, e) - radSq;
            const float disc = B * B - 4.0f * A * C;
            const float dist = zl::sqrt(zl::maxf(radSq - disc / (4.0f * A), 0.0f));
            const float s0 = zl::maxf(-B / (2.0f * A), 0.0f);

            const float F = pixelFootprint(ctx, ray, s0);
            const float edge = zl::maxf(F / 2.0f, rad);
            if (dist > F + edge) continue;
            const float coverage = dist <= edge ? 1.0f : 1.0f - (dist - edge) / F;

            float t = s0;  // beside the tube, within its fringe: the closest approach
            if (disc >= 0.0f) {
                const float root = zl::sqrt(disc);
                const float t1 = (-B - root) / (2.0f * A);
                const float t2 = (root - B) / (2.0f * A);
                t = t1 < 0.0f ? t2 : t1;  // from inside the tube the far wall is seen
                if (t < 0.0f) continue;
            }

            // The search depth only widens the index ranges; the hit itself meets the depth limit.
            const float viewDepth = t * cosToAxis;
            if (viewDepth > depthLimit) continue;
            float fade = 1.0f;
            if (depthFade > 0.0f) {
                fade = zl::minf(zl::maxf((depthLimit - viewDepth) / depthFade, 0.0f), 1.0f);
                if (fade == 0.0f) continue;
            }
            recordHit(ctx, ray, hits, t, coverage * opacity, fade, lineHash, SaltOpacity);
        }
    }
}
