// Lines and Grid: endless lines parallel to one pattern axis, one through each lattice position of
// the plane across that axis.
#pragma once

#include "hit_list.h"
#include "portable.h"
#include "records.h"

// One per pixel of the Lines and Grid kinds, shared by the calls for its axes so that they fill one
// list and share its 512 places.
struct TraceContext {
    const ZL_THREAD ShadeContext* ctx;
    const ZL_THREAD PixelRay* ray;
    ZL_THREAD HitList* hits;
};

ZL_INLINE void traceAxisLines(ZL_THREAD TraceContext& tc, zl_u32 axis) {
    // The line tracer is being built; until then these kinds record no hit.
    (void)tc;
    (void)axis;
}
