// The camera's viewing axis carried into the lattice's scaled pattern space: the axis along which the
// lattice walk measures an element's view depth. Formed once per frame, by the CPU path and by the
// kernel alike, from values the context already holds.
#pragma once

#include "portable.h"
#include "records.h"

ZL_INLINE void derivePatternViewAxis(ZL_THREAD ShadeContext& c) {
    // Row i of the rotation dotted with the camera's z axis, times the inverse scale of axis i.
    const ZL_THREAD float* m = c.rotation;
    const float z0 = c.camAxisZ[0], z1 = c.camAxisZ[1], z2 = c.camAxisZ[2];
    c.patternViewX = (m[0] * z0 + m[1] * z1 + m[2] * z2) * c.invScaleX;
    c.patternViewY = (m[3] * z0 + m[4] * z1 + m[5] * z2) * c.invScaleY;
    c.patternViewZ = (m[6] * z0 + m[7] * z1 + m[8] * z2) * c.invScaleZ;
    c.patternViewLenSq = c.patternViewX * c.patternViewX + c.patternViewY * c.patternViewY +
                         c.patternViewZ * c.patternViewZ;
}
