// The reach of a pixel's ray: the part of space near enough to the ray's infinite line that an element
// there could record a hit. The lattice walk and the line tracer visit only the cells and lines whose
// unjittered position lies in it, in their usual order; everything they leave out could not have
// recorded anything, so the hits, their order and the pixel stay exactly the same.
//
// Every bound is conservative. It allows for the largest position jitter and size of the frame, the
// shape's extent, the anti-aliasing fringe at the largest footprint of the stretch of ray concerned,
// and the rounding of the shape tests: their distances come from differences of squares, which in
// single precision can be off by a few times 2^-24 * (|w|^2 + h^2), w the ray origin relative to the
// element, h its size. Far along the ray that allowance is comparable to the fringe itself.
#pragma once

#include "hit_list.h"
#include "portable.h"
#include "records.h"

// Stretches of the ray in front of its origin with a reach of their own: the fringe and the rounding
// allowance grow with the distance, so one reach for the whole ray would be the far end's.
#define ZL_REACH_SEGMENTS 4
// Behind the origin, the stretches in front, beyond the depth limit, and up to three more regions for
// crosses whose bars the ray meets behind its origin.
#define ZL_REACH_MAX_REGIONS 9
#define ZL_REACH_MAX_PLANES 6
// Forty units of 2^-24 per unit of |w|^2 + h^2: about twice what the shape tests can lose.
#define ZL_REACH_ROUNDING 2.3841858e-6f
// Relative allowance for the reach's own arithmetic (8 units of 2^-24), and a larger one for bounds
// that need not be tight.
#define ZL_REACH_RELATIVE 4.8e-7f
#define ZL_REACH_LOOSE 1.0e-5f
#define ZL_REACH_FAR 3.0e38f

// What the reach needs to know of the elements of one frame: their largest extents.
struct ReachShape {
    zl_i32 type;      // PatternDots, PatternCross, PatternCube, or PatternLines for a line
    float size;       // largest half size (or line radius) after the size jitter
    float barRadius;  // Cross: the bar radius, with the allowance of the ray-along-the-bar branch
    float jitterAxis; // largest position jitter along one axis
    float jitter;     // largest position jitter as a distance
    float footScale;  // footprint per unit of ray parameter (beyond the nearest distance of 10)
    float footCap;    // the ray parameter beyond which no hit is recorded (Cross), else far
    float footSlack;  // how far along the ray from its element's centre a hit's footprint is taken
    float margin;     // absolute allowance for rounding of positions
};

// True when v is finite and its magnitude below limit.
ZL_INLINE bool reachUsable(float v, float limit) { return zl::isFinite(v) && zl::fabs(v) < limit; }

// The distance from the ray's line within which an element whose unjittered position projects onto the
// ray between parameters sA and sB (ray parameter = world distance along the ray) can record a hit;
// len is |patternDir|. Shape tests reached through the ray's line, not its half: elements behind the
// origin are covered too.
ZL_INLINE float reachRadius(const ZL_THREAD ReachShape& shape, float sA, float sB, float len) {
    const float sFoot = zl::minf(sB + shape.footSlack / len, shape.footCap);
    const float F = shape.footScale * zl::maxf(sFoot, 10.0f);
    const float h = shape.size;
    const float r = shape.barRadius;
    float hit;
    if (shape.type == PatternCross) {
        // Within the bar's half length plus radius along it, and the radius plus the fringe across.
        hit = zl::sqrt((h + r) * (h + r) + (r + F) * (r + F));
    } else if (shape.type == PatternCube) {
        hit = 1.7320509f * h;  // the half diagonal; cube edges are hard, there is no fringe
    } else {
        hit = F + zl::maxf(0.5f * F, h);  // Dots and lines: the fringe beyond the edge
    }
    // The shape tests see |w|^2 = dist^2 + (distance along the ray)^2; solving for dist keeps the
    // rounding allowance on both parts.
    const float along = zl::maxf(zl::fabs(sA), zl::fabs(sB)) * len + shape.jitter;
    const float reachSq =
        (hit * hit + ZL_REACH_ROUNDING * (along * along + h * h + r * r)) / (1.0f - ZL_REACH_ROUNDING);
    return (shape.jitter + zl::sqrt(reachSq)) * (1.0f + ZL_REACH_LOOSE) + shape.margin;
}

// The indices k with flo <= k <= fhi, within kmin .. kmax (indices of at most 2^20 in magnitude); an
// undefined bound counts as open.
ZL_INLINE bool reachIndexSpan(float flo, float fhi, zl_i32 kmin, zl_i32 kmax, ZL_THREAD zl_i32& lo,
                              ZL_THREAD zl_i32& hi) {
    const float kminF = (float)kmin, kmaxF = (float)kmax;
    if (zl::isNan(flo) || flo < kminF) flo = kminF;
    if (zl::isNan(fhi) || fhi > kmaxF) fhi = kmaxF;
    if (flo > fhi) return false;
    // Both lie within kmin .. kmax now, so truncation is defined; it rounds towards zero, and the
    // corrections make it a ceiling and a floor.
    lo = (zl_i32)flo;
    if ((float)lo < flo) ++lo;
    hi = (zl_i32)fhi;
    if ((float)hi > fhi) --hi;
    return lo <= hi;
}

// The cells k whose centre (k + 0.5) * spacing lies, relative to the ray origin o, in ulo .. uhi,
// within kmin .. kmax (indices of at most 2^20 in magnitude). Generous by a ten-thousandth of a cell
// and the conversion's own rounding; an undefined bound counts as open.
ZL_INLINE bool reachIndexRange(float ulo, float uhi, float o, float spacing, zl_i32 kmin, zl_i32 kmax,
                               ZL_THREAD zl_i32& lo, ZL_THREAD zl_i32& hi) {
    float flo = (ulo + o) / spacing - 0.5f;
    float fhi = (uhi + o) / spacing - 0.5f;
    flo = flo - (1e-4f + ZL_REACH_RELATIVE * zl::fabs(flo));
    fhi = fhi + (1e-4f + ZL_REACH_RELATIVE * zl::fabs(fhi));
    return reachIndexSpan(flo, fhi, kmin, kmax, lo, hi);
}

// Narrows lo .. hi to the values v with coef * v <= rhs. Answers false when none is left.
ZL_INLINE bool reachHalfLine(float coef, float rhs, ZL_THREAD float& lo, ZL_THREAD float& hi) {
    if (coef > 0.0f) {
        hi = zl::minf(hi, rhs / coef);
    } else if (coef < 0.0f) {
        lo = zl::maxf(lo, rhs / coef);
    } else if (rhs < 0.0f) {
        return false;
    }
    return lo <= hi;
}

// Up to ZL_REACH_MAX_REGIONS intervals of indices, visited as their union in ascending order.
struct ReachIntervals {
    zl_i32 count;
    zl_i32 lo[ZL_REACH_MAX_REGIONS];
    zl_i32 hi[ZL_REACH_MAX_REGIONS];
};

ZL_INLINE void reachAdd(ZL_THREAD ReachIntervals& iv, zl_i32 lo, zl_i32 hi) {
    // Insertion by lower end keeps the list sorted for the merge.
    zl_i32 i = iv.count;
    while (i > 0 && iv.lo[i - 1] > lo) {
        iv.lo[i] = iv.lo[i - 1];
        iv.hi[i] = iv.hi[i - 1];
        --i;
    }
    iv.lo[i] = lo;
    iv.hi[i] = hi;
    ++iv.count;
}

// Merges the sorted intervals in place into disjoint, ascending ones.
ZL_INLINE void reachMerge(ZL_THREAD ReachIntervals& iv) {
    if (iv.count == 0) return;
    zl_i32 n = 0;
    for (zl_i32 i = 1; i < iv.count; ++i) {
        if (iv.lo[i] <= iv.hi[n] + 1) {
            if (iv.hi[i] > iv.hi[n]) iv.hi[n] = iv.hi[i];
        } else {
            ++n;
            iv.lo[n] = iv.lo[i];
            iv.hi[n] = iv.hi[i];
        }
    }
    iv.count = n + 1;
}
