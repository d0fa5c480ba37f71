// The lines a tile of the frame hands to its pixels: every line that could record a hit for some ray of
// the tile, formed once for the frame, in the tracer's order, with the pixels it may reach and the test
// of a single ray that may rule it out.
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
// with |D . normal| within reachBack |D x L| + perDir |D| may record a hit; one within reach |D x L| +
// perDir |D| only when its closest approach lies in front of the origin and no farther than along; the
// allowances cover the rounding of the tracer and of these tests. For a line too far from the origin to
// be met in front of it, reach is reachBack. As |D x L| <= |D| |L|, no ray beyond reachLoose |D| can
// record a hit: the first, cheap test. A ray whose closest approach lies behind the origin and which
// passes within inner of the axis enters the tube behind the origin and records nothing (inner is 0
// where the origin may lie in the tube); one that enters it in front records its entry, within half a
// chord of the closest approach.
struct CulledLine {
    LineShape shape;
    LineOffset offset;  // from the frame's ray origin
    float normal[3];
    float reachLoose;
    float reach, reachBack, perDir, inner;
    float away[3];
    float awaySlack;  // the rounding of D . away, per unit of |D|
    float along;
    // The reach of a ray that passes beside the tube in front of the origin is that of the footprint at
    // its closest approach: foot + max(foot / 2, rad) + fixed, the footprint footPer per unit of
    // distance (never nearer than 10), fixed the tracer's rounding.
    float rad, fixed, footPer;
};

// One line of a tile's list, and the pixels of the tile (a bit each, row after row) whose rays may
// reach it; a tile of more than 32 pixels marks them all.
struct LineCandidate {
    zl_u32 line;  // the line's place among the frame's formed lines
    zl_u32 pixels;
};

// True when a ray of pattern direction dir (of length dirLen) may record a hit from the line. A tile's
// list holds what any of its rays may meet; each ray passes too far from most of them.
ZL_INLINE bool lineMayReach(const ZL_THREAD CulledLine& line, const ZL_THREAD float* dir, float dirLen) {
    const float side = zl::fabs(vecDot(line.normal, dir));
    if (side > line.reachLoose * dirLen) return false;
    float across[3];
    vecCross(dir, line.shape.dir, across);
    const float acrossLen = zl::sqrt(vecDot(across, across)) + 1.0e-6f * dirLen;
    const float rest = line.perDir * dirLen;
    const float away = vecDot(line.away, dir);
    // The closest approach lies at -away / acrossLen^2 along the ray; a hit lies no nearer than half a
    // chord of the tube (with its rounding) before it, and no farther than along.
    const float beyond = line.along * acrossLen * acrossLen * 1.0001f + line.awaySlack * dirLen;
    if (-away > beyond + 2.0f * line.reachBack * acrossLen) return false;
    const bool behind = away > line.awaySlack * dirLen;  // the closest approach lies behind the origin
    if (!(side > line.reachBack * acrossLen + rest)) {
        return !(behind && side < line.inner * (acrossLen - 2.0e-6f * dirLen) - rest);
    }
    // Passing beside the tube, the ray's hit lies at its closest approach, in front of the origin.
    if (behind || side > line.reach * acrossLen + rest || -away > beyond) return false;
    const float acrossLow = acrossLen - 3.0e-6f * dirLen;
    if (!(acrossLow > 0.0f)) return true;
    const float s0 = (line.awaySlack * dirLen - away) / (acrossLow * acrossLow) * 1.0001f;
    const float foot = zl::maxf(s0, 10.0f) * line.footPer;
    const float T = foot + zl::maxf(0.5f * foot, line.rad);
    return !(side > (T * 1.0001f + line.fixed) * acrossLen + rest);
}
