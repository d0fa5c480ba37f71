// The lines a tile of the frame hands to each of its pixels: every line that could record a hit for
// some ray of the tile, formed once for the frame, in the tracer's order. A pixel traces those of them
// that lie in its own index ranges; the lines it leaves out could not have recorded anything, so its
// hits, their order, the guard and the 512 cap are those of the whole ranges.
#pragma once

#include "hit_list.h"
#include "line_tracer.h"
#include "portable.h"
#include "records.h"
#include "vector_math.h"

// A line formed for the frame, with bounds of the rays that can record a hit from it. With normal =
// (O - P) x L and away = L x normal (O the ray origin, P the line's anchor, L its direction), a ray of
// pattern direction D meets the line's axis at distance |D . normal| / |D x L|, and its closest approach
// lies behind the origin where D . away > 0, at -D . away / |D x L|^2 in front of it otherwise. A ray
// within reachBack (in units of |D|) may record a hit; one within reach only when its closest approach
// lies in front of the origin and no farther than along; the allowances cover the rounding of the
// tracer and of these tests. For a line too far from the origin to be met in front of it, reach is
// reachBack.
struct CulledLine {
    LineShape shape;
    float normal[3];
    float reach, reachBack;
    float away[3];
    float awaySlack;  // the rounding of D . away, per unit of |D|
    float along;
};

// One line of a tile's list. The lists of a frame share the frame's formed lines.
struct LineCandidate {
    const ZL_THREAD CulledLine* line;
};

// True when a ray of pattern direction dir (of length dirLen) may record a hit from the line. A tile's
// list holds what any of its rays may meet; each ray passes too far from most of them.
ZL_INLINE bool lineMayReach(const ZL_THREAD CulledLine& line, const ZL_THREAD float* dir, float dirLen) {
    const float side = zl::fabs(vecDot(line.normal, dir));
    if (!(side > line.reachBack * dirLen)) return true;
    if (side > line.reach * dirLen) return false;
    const float away = vecDot(line.away, dir);
    if (away > line.awaySlack * dirLen) return false;  // the closest approach lies behind the origin
    float across[3];
    vecCross(dir, line.shape.dir, across);
    const float acrossLen = zl::sqrt(vecDot(across, across)) + 1.0e-6f * dirLen;
    return !(-away > line.along * acrossLen * acrossLen * 1.0001f + line.awaySlack * dirLen);
}

// Appends the hits of the listed lines of one axis (0, 1 or 2) that lie in the pixel's index ranges,
// in the list's order: first cross index outer, then second, as the whole ranges are traced. The guard
// and the ranges are the pixel's own, so an axis with too many lines records nothing here either; they
// are formed only once some listed line may reach the ray, as no other can record anything.
ZL_INLINE void traceAxisLinesCulled(ZL_THREAD TraceContext& tc, zl_u32 axis,
                                    const ZL_THREAD LineCandidate* list, zl_u32 count) {
    const ZL_THREAD ShadeContext& ctx = *tc.ctx;
    const ZL_THREAD PixelRay& ray = *tc.ray;
    ZL_THREAD HitList& hits = *tc.hits;
    const float dirLen = zl::sqrt(vecDot(ray.patternDir, ray.patternDir));
    zl_u32 first = 0u;
    while (first < count && !lineMayReach(*list[first].line, ray.patternDir, dirLen)) ++first;
    if (first == count) return;
    AxisLines L;
    if (!setUpAxisLines(ctx, ray, axis, L)) return;
    const zl_i32 hi1 = L.lo1 + (L.count1 - 1), hi2 = L.lo2 + (L.count2 - 1);
    for (zl_u32 i = first; i < count; ++i) {
        const ZL_THREAD CulledLine& line = *list[i].line;
        const ZL_THREAD LineShape& s = line.shape;
        if (s.a < L.lo1 || s.b < L.lo2 || s.b > hi2) continue;
        if (s.a > hi1) return;  // the list is in order of a
        if (!lineMayReach(line, L.dir, dirLen)) continue;
        if (hits.count >= ZL_MAX_HITS) return;
        ZL_STAT_LINE();
        traceLineShape(ctx, ray, L, s, hits);
    }
}
