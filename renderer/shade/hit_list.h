// The per-pixel ray values and the list of hits every pattern kind fills, with the depth sort and the
// front-to-back composite that turn the list into one premultiplied pixel.
#pragma once

#include "portable.h"
#include "records.h"
#include "stats.h"

#define ZL_MAX_HITS 512

// The pixel's ray, formed once per pixel. A hit's depth is its distance t along the unit world ray;
// the same t names the pattern-space point localOrigin + t * patternDir, since the transform is linear.
struct PixelRay {
    float worldOrigin[3];
    float worldDir[3];
    float cosToAxis;
    float patternDir[3];
    zl_i32 originCell[3];
    float localOrigin[3];
    float depth;
    float extDepth;
    float halfSize;
    float maxInvScale;
    float phaseRad;
};

// Up to 512 hits of one pixel, colours straight (not premultiplied). Every appender tests count < 512
// before each element, bar or line, so the arrays never overflow.
struct HitList {
    zl_i32 count;
    float depth[ZL_MAX_HITS];
    float alpha[ZL_MAX_HITS];
    float red[ZL_MAX_HITS];
    float green[ZL_MAX_HITS];
    float blue[ZL_MAX_HITS];
};

// Alpha and colour are held within 0..1, so that the composite of any hits is a shaded pixel.
ZL_INLINE void appendHit(ZL_THREAD HitList& hits, float t, float alpha, float red, float green,
                         float blue) {
    ZL_STAT_HIT();
    const zl_i32 i = hits.count;
    hits.depth[i] = t;
    hits.alpha[i] = zl::clampUnit(alpha);
    hits.red[i] = zl::clampUnit(red);
    hits.green[i] = zl::clampUnit(green);
    hits.blue[i] = zl::clampUnit(blue);
    hits.count = i + 1;
}

// The composite order of a pixel's hits: ascending depth, equal depths in their recording order, which
// is the order the walk and the tracer define for ties. A depth that is not a number compares with
// nothing: it keeps its place, and the hits between two such depths are ordered among themselves, as an
// insertion sort by "greater than" leaves them.
//
// The composite stops at an alpha of 0.99, which opaque elements reach at the first or second hit, so
// the nearest hits are picked one by one first; only a pixel that needs more of them (translucent
// elements) sorts the rest.
#define ZL_PICKED_HITS 8

// The end of the ascending run of indices that starts at i (at most e).
ZL_INLINE zl_i32 hitRunEnd(const ZL_THREAD HitList& hits, const ZL_THREAD zl_i32* idx, zl_i32 i,
                           zl_i32 e) {
    zl_i32 j = i + 1;
    while (j < e && hits.depth[idx[j - 1]] <= hits.depth[idx[j]]) ++j;
    return j;
}

// Stable merge sort of idx[0 .. n), whose depths are all numbers, using tmp as scratch. The walk and the
// tracer record long stretches in depth order or in its reverse, so the strictly falling stretches are
// turned round first (they hold no ties) and the rising runs that remain are merged pairwise.
ZL_INLINE void sortHitIndices(const ZL_THREAD HitList& hits, ZL_THREAD zl_i32* idx, ZL_THREAD zl_i32* tmp,
                              zl_i32 n) {
    for (zl_i32 i = 0; i < n;) {
        zl_i32 k = i + 1;
        while (k < n && hits.depth[idx[k]] < hits.depth[idx[k - 1]]) ++k;
        for (zl_i32 lo = i, hi = k - 1; lo < hi; ++lo, --hi) {
            const zl_i32 v = idx[lo];
            idx[lo] = idx[hi];
            idx[hi] = v;
        }
        i = k;
    }
    if (n < 2 || hitRunEnd(hits, idx, 0, n) >= n) return;

    ZL_THREAD zl_i32* src = idx;
    ZL_THREAD zl_i32* dst = tmp;
    for (;;) {
        zl_i32 runs = 0;
        for (zl_i32 i = 0; i < n; ++runs) {
            const zl_i32 m = hitRunEnd(hits, src, i, n);
            const zl_i32 k = m < n ? hitRunEnd(hits, src, m, n) : n;
            // The left run wins ties, which keeps equal depths in their order.
            zl_i32 a = i, b = m, o = i;
            while (a < m && b < k) {
                dst[o++] = hits.depth[src[b]] < hits.depth[src[a]] ? src[b++] : src[a++];
            }
            while (a < m) dst[o++] = src[a++];
            while (b < k) dst[o++] = src[b++];
            i = k;
        }
        ZL_THREAD zl_i32* const done = dst;
        dst = src;
        src = done;
        if (runs == 1) break;
    }
    if (src != idx) {
        for (zl_i32 i = 0; i < n; ++i) idx[i] = src[i];
    }
}

// "Over" of hit i behind what is composited so far.
ZL_INLINE void compositeHit(ZL_THREAD ShadedPixel& out, const ZL_THREAD HitList& hits, zl_i32 i) {
    const float k = 1.0f - out.alpha;
    out.red = out.red + hits.alpha[i] * hits.red[i] * k;
    out.green = out.green + hits.alpha[i] * hits.green[i] * k;
    out.blue = out.blue + hits.alpha[i] * hits.blue[i] * k;
    out.alpha = out.alpha + hits.alpha[i] * k;
}

// True when hit i (of depth d) comes after hit last (of depth lastD) in the composite order.
ZL_INLINE bool hitFollows(float d, zl_i32 i, float lastD, zl_i32 last) {
    return d > lastD || (d == lastD && i > last);
}

// Composites, front to back, the hits s .. e - 1, whose depths are all numbers. Answers false once the
// accumulated alpha has reached 0.99: the test comes before each hit, so the final alpha may exceed
// 0.99 but never 1.
ZL_INLINE bool compositeHitRange(ZL_THREAD ShadedPixel& out, const ZL_THREAD HitList& hits, zl_i32 s,
                                 zl_i32 e) {
    float lastD = 0.0f;
    zl_i32 last = -1;
    for (zl_i32 picked = 0; picked < ZL_PICKED_HITS; ++picked) {
        if (out.alpha >= 0.99f) return false;
        // The nearest hit after the last one composited; the first of equal depths wins.
        zl_i32 best = -1;
        float bestD = 0.0f;
        for (zl_i32 i = s; i < e; ++i) {
            const float d = hits.depth[i];
            if ((last < 0 || hitFollows(d, i, lastD, last)) && (best < 0 || d < bestD)) {
                best = i;
                bestD = d;
            }
        }
        if (best < 0) return true;
        compositeHit(out, hits, best);
        lastD = bestD;
        last = best;
    }

    // Many translucent hits: sort the ones not yet composited.
    zl_i32 order[ZL_MAX_HITS];
    zl_i32 scratch[ZL_MAX_HITS];
    zl_i32 n = 0;
    for (zl_i32 i = s; i < e; ++i) {
        if (hitFollows(hits.depth[i], i, lastD, last)) order[n++] = i;
    }
    sortHitIndices(hits, order, scratch, n);
    for (zl_i32 j = 0; j < n; ++j) {
        if (out.alpha >= 0.99f) return false;
        compositeHit(out, hits, order[j]);
    }
    return true;
}

// The pixel from its hits, composited front to back in the order above.
ZL_INLINE ShadedPixel resolveHits(const ZL_THREAD HitList& hits) {
    ShadedPixel out = {0.0f, 0.0f, 0.0f, 0.0f};
    for (zl_i32 s = 0; s < hits.count;) {
        zl_i32 e = s;
        while (e < hits.count && !zl::isNan(hits.depth[e])) ++e;
        if (!compositeHitRange(out, hits, s, e)) break;
        if (e < hits.count) {  // a depth that is not a number, composited in its place
            if (out.alpha >= 0.99f) break;
            compositeHit(out, hits, e);
        }
        s = e + 1;
    }
    return out;
}
