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

// A line formed for the frame, with a bound of the rays that can record a hit from it: a ray of
// pattern direction D can only when |D . normal| <= reach * |D| (normal = (O - P) x L for the ray
// origin O, the line's anchor P and direction L; reach allows for the footprint, the radius and the
// rounding of the tracer and of this test).
struct CulledLine {
    LineShape shape;
    float normal[3];
    float reach;
};

// One line of a tile's list. The lists of a frame share the frame's formed lines.
struct LineCandidate {
    const ZL_THREAD CulledLine* line;
};

// True when a ray of pattern direction dir (of length dirLen) may record a hit from the line. A tile's
// list holds what any of its rays may meet; each ray passes too far from most of them.
ZL_INLINE bool lineMayReach(const ZL_THREAD CulledLine& line, const ZL_THREAD float* dir, float dirLen) {
    return !(zl::fabs(vecDot(line.normal, dir)) > line.reach * dirLen);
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
