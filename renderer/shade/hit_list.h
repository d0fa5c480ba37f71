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

// Stable insertion sort by ascending depth: equal depths keep their recording order, which is the
// order the walk and the tracer define for ties. A ray's list is short and mostly ordered already.
ZL_INLINE void sortHits(ZL_THREAD HitList& hits) {
    for (zl_i32 i = 1; i < hits.count; ++i) {
        const float d = hits.depth[i], a = hits.alpha[i], r = hits.red[i], g = hits.green[i],
                    b = hits.blue[i];
        zl_i32 j = i;
        while (j > 0 && hits.depth[j - 1] > d) {
            hits.depth[j] = hits.depth[j - 1];
            hits.alpha[j] = hits.alpha[j - 1];
            hits.red[j] = hits.red[j - 1];
            hits.green[j] = hits.green[j - 1];
            hits.blue[j] = hits.blue[j - 1];
            --j;
        }
        hits.depth[j] = d;
        hits.alpha[j] = a;
        hits.red[j] = r;
        hits.green[j] = g;
        hits.blue[j] = b;
    }
}

// Front-to-back "over" of the sorted hits. Stops once the accumulated alpha reaches 0.99: the test
// comes before each hit, so the final alpha may exceed 0.99 but never 1.
ZL_INLINE ShadedPixel compositeHits(const ZL_THREAD HitList& hits) {
    ShadedPixel out = {0.0f, 0.0f, 0.0f, 0.0f};
    for (zl_i32 i = 0; i < hits.count; ++i) {
        if (out.alpha >= 0.99f) break;
        const float k = 1.0f - out.alpha;
        out.red = out.red + hits.alpha[i] * hits.red[i] * k;
        out.green = out.green + hits.alpha[i] * hits.green[i] * k;
        out.blue = out.blue + hits.alpha[i] * hits.blue[i] * k;
        out.alpha = out.alpha + hits.alpha[i] * k;
    }
    return out;
}

// Sort and composite in one step, as the shader finishes every pixel.
ZL_INLINE ShadedPixel resolveHits(ZL_THREAD HitList& hits) {
    sortHits(hits);
    return compositeHits(hits);
}
