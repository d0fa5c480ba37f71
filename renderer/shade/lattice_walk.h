// Dots, Cross and Cube: the walk over the lattice cells around the pixel's ray.
#pragma once

#include "hit_list.h"
#include "portable.h"
#include "records.h"

// Appends the hits of the elements whose cells the ray's box holds; records nothing when the box
// holds more than maxElements cells.
ZL_INLINE void walkLattice(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                           ZL_THREAD HitList& hits) {
    // The walk and the element shapes are being built; until then these kinds record no hit.
    (void)ctx;
    (void)ray;
    (void)hits;
}
