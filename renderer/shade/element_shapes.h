// The shapes of the lattice elements: Dots are spheres, Cross is three bars through the element
// centre, Cube is a box. Each test decides whether the pixel's ray meets its element, at which ray
// parameter and with how much coverage, and hands the hit to recordHit.
#pragma once

#include "hash.h"
#include "hit_list.h"
#include "portable.h"
#include "record_hit.h"
#include "records.h"
#include "vector_math.h"

// One element as the lattice walk hands it over. All vectors are in pattern space.
struct LatticeElement {
    float w[3];     // the ray origin relative to the element centre (jitter included)
    float h;        // half size after the size jitter: dot radius, bar half length, cube half edge
    float axes[9];  // the element's unit axes e0, e1, e2 as rows; the pattern axes without rotation
    float fade;     // depth-fade factor, above 0 and at most 1
    zl_u32 hash;    // cellHash of the absolute cell indices, for opacity and colour
};

// The pixel's quadratic coefficient a = |patternDir|^2 with its multiples, formed once per pixel.
struct RayQuadratic {
    float a;
    float twoA;
    float fourA;
};

ZL_INLINE RayQuadratic makeRayQuadratic(const ZL_THREAD PixelRay& ray) {
    RayQuadratic q;
    q.a = vecDot(ray.patternDir, ray.patternDir);
    q.twoA = 2.0f * q.a;
    q.fourA = 4.0f * q.a;
    return q;
}

// The squared distance of a dot's centre from the ray's own nearest point: the closest approach at s,
// or the origin when s lies behind it (c + h^2 = |w|^2). The ray's backward extension never counts.
ZL_INLINE float dotDistanceSquare(float s, float c, float hh, float disc, float fourA) {
    return zl::maxf(s < 0.0f ? c + hh : hh - disc / fourA, 0.0f);
}

// The squared distance of a cross bar's axis from the ray's own nearest point, for the ray's
// quadratic A, B against the axis and C the origin's squared distance from it: the closest approach at
// sc, or the origin when sc lies behind it.
ZL_INLINE float barGapSquare(float sc, float A, float B, float C) {
    return zl::maxf(sc < 0.0f ? C : C - B * B / (4.0f * A), 0.0f);
}

// A sphere of radius h whose silhouette the pixel footprint widens into an anti-aliased fringe: full
// coverage up to `edge` from the centre, falling linearly to 0 one footprint further out. The distance
// is the centre's from the ray's own nearest point: the closest approach, or the origin when that lies
// behind it. A dot just beside the camera still gets its fringe; one that only the ray's backward
// extension passes gets none.
ZL_INLINE void intersectDot(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                            const ZL_THREAD RayQuadratic& q, const ZL_THREAD LatticeElement& e,
                            ZL_THREAD HitList& hits) {
    if (q.a < 1e-12f) return;
    const float h = e.h;
    const float b = 2.0f * vecDot(e.w, ray.patternDir);
    const float c = vecDot(e.w, e.w) - h * h;
    const float disc = b * b - 4.0f * q.a * c;
    const float s = -b / q.twoA;
    const float dist = zl::sqrt(dotDistanceSquare(s, c, h * h, disc, q.fourA));

    const float F = pixelFootprint(ctx, ray, s);
    const float edge = zl::maxf(F / 2.0f, h);
    if (dist > F + edge) return;
    const float coverage = dist <= edge ? 1.0f : 1.0f - (dist - edge) / F;

    float t;
    if (disc >= 0.0f) {
        // Entry point, or the exit when the ray starts inside the sphere.
        const float root = zl::sqrt(disc);
        t = (-b - root) / q.twoA;
        if (t < 0.0f) t = (-b + root) / q.twoA;
        if (t < 0.0f) return;
    } else {
        t = s > 0.0f ? s : 0.0f;
    }
    recordHit(ctx, ray, hits, t, coverage * ctx.opacity, e.fade, e.hash, SaltOpacity);
}

// Depth of one cross bar along the unit axis k, or false when the ray misses it. alpha0 receives the
// bar's alpha before crop and fades: the opacity inside the bar, less in its soft outer fringe.
ZL_INLINE bool crossBarDepth(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                             const ZL_THREAD float* w, const ZL_THREAD float* k, float h, float r,
                             ZL_THREAD float& depth, ZL_THREAD float& alpha0) {
    const ZL_THREAD float* d = ray.patternDir;
    const float dd = vecDot(d, k);
    const float wa = vecDot(w, k);
    float dp[3], wp[3];  // the parts of d and w across the bar
    vecSubScaled(d, dd, k, dp);
    vecSubScaled(w, wa, k, wp);
    const float A = vecDot(dp, dp);
    const float C = vecDot(wp, wp);
    const float r2 = r * r;
    alpha0 = ctx.opacity;

    float t;
    if (A < 1e-12f) {
        // Along the bar: inside its radius the nearer end cap in front of the origin is the depth.
        if (C > r2) return false;
        if (zl::fabs(dd) < 1e-12f) return false;
        const float tP = (h - wa) / dd;
        const float tM = (-h - wa) / dd;
        t = zl::minf(tP, tM);
        if (t < 0.0f) t = zl::maxf(tP, tM);
    } else {
        const float B = 2.0f * vecDot(wp, dp);
        const float disc = B * B - 4.0f * A * (C - r2);
        if (disc >= 0.0f) {
            // The ray meets the bar's infinite cylinder. The sides are tried before the end caps,
            // not nearest first: a ray that enters through a cap and leaves through the side takes
            // the side exit.
            const float root = zl::sqrt(disc);
            const float sides[2] = {(-B - root) / (2.0f * A), (-B + root) / (2.0f * A)};
            bool found = false;
            t = 0.0f;
            for (int i = 0; i < 2 && !found; ++i) {
                const float ts = sides[i];
                if (ts >= 0.0f && ts <= ray.extDepth && zl::fabs(wa + ts * dd) <= h) {
                    t = ts;
                    found = true;
                }
            }
            if (!found) {
                if (zl::fabs(dd) <= 1e-12f) return false;
                const float tM = (-h - wa) / dd;
                const float tP = (h - wa) / dd;
                const float caps[2] = {zl::minf(tM, tP), zl::maxf(tM, tP)};
                for (int i = 0; i < 2 && !found; ++i) {
                    const float tc = caps[i];
                    if (tc < 0.0f || tc > ray.extDepth) continue;
                    float at[3];
                    for (int j = 0; j < 3; ++j) at[j] = wp[j] + tc * dp[j];
                    if (vecDot(at, at) <= r2) {
                        t = tc;
                        found = true;
                    }
                }
                if (!found) return false;
            }
        } else {
            // The ray passes the cylinder: a soft edge one footprint wide, fading with the gap
            // between the bar's surface and the ray's own point nearest to its axis, the closest
            // approach or the origin when that lies behind.
            const float sc = -B / (2.0f * A);
            const float g = zl::sqrt(barGapSquare(sc, A, B, C)) - r;
            const float s = zl::maxf(sc, 0.0f);
            const float Fs = pixelFootprint(ctx, ray, s);
            if (g > Fs) return false;
            if (zl::fabs(wa + s * dd) > h + r) return false;
            alpha0 = ctx.opacity * (1.0f - g / Fs);
            t = s;
        }
    }
    if (t < 0.0f || t > ray.extDepth) return false;
    depth = t;
    return true;
}

// Three bars along the element axes, each of half length h and of diameter crossWidth; the size
// jitter lengthens the bars but does not thicken them. Width 0 gives hairlines one footprint wide.
// The bars share the element's colour and each has an opacity of its own.
ZL_INLINE void intersectCross(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                              const ZL_THREAD LatticeElement& e, ZL_THREAD HitList& hits) {
    const float r = ctx.crossWidth / 2.0f;
    for (int j = 0; j < 3; ++j) {
        if (j > 0 && hits.count >= ZL_MAX_HITS) return;
        float t, alpha0;
        if (!crossBarDepth(ctx, ray, e.w, &e.axes[3 * j], e.h, r, t, alpha0)) continue;
        recordHit(ctx, ray, hits, t, alpha0, e.fade, e.hash, SaltOpacity + SaltOpacityBarStep * j);
    }
}

// A box of half edge h along the element axes, by slabs. Its edges are hard (full coverage); a ray
// that starts inside the box meets it at depth 0.
ZL_INLINE void intersectCube(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                             const ZL_THREAD LatticeElement& e, ZL_THREAD HitList& hits) {
    const float h = e.h;
    float nearJ[3], farJ[3];
    for (int j = 0; j < 3; ++j) {
        const ZL_THREAD float* axis = &e.axes[3 * j];
        const float oj = vecDot(e.w, axis);
        const float dj = vecDot(ray.patternDir, axis);
        if (zl::fabs(dj) > 1e-12f) {
            const float tA = (-h - oj) / dj;
            const float tB = (h - oj) / dj;
            nearJ[j] = zl::minf(tA, tB);
            farJ[j] = zl::maxf(tA, tB);
        } else if (-h <= oj && oj <= h) {
            // Parallel to the slab and between its planes: the slab never limits the ray.
            nearJ[j] = -1e30f;
            farJ[j] = 1e30f;
        } else {
            nearJ[j] = 1e30f;
            farJ[j] = -1e30f;
        }
    }
    const float tNear = zl::maxf(zl::maxf(nearJ[0], nearJ[1]), nearJ[2]);
    const float tFar = zl::minf(zl::minf(farJ[0], farJ[1]), farJ[2]);
    if (tNear > tFar || tFar < 0.0f) return;
    const float t = tNear > 0.0f ? tNear : 0.0f;
    recordHit(ctx, ray, hits, t, ctx.opacity, e.fade, e.hash, SaltOpacity);
}
