// The row-major 3x3 rotation of three angles about x, y and z, from their sines and cosines: the
// transpose of Rz * Ry * Rx. The lattice's rotation and every element's random rotation use it.
#pragma once

#include "portable.h"

ZL_INLINE void eulerRotationRows(float sx, float cx, float sy, float cy, float sz, float cz,
                                 ZL_THREAD float* out) {
    out[0] = cy * cz;
    out[1] = cy * sz;
    out[2] = -sy;
    out[3] = sx * sy * cz - cx * sz;
    out[4] = cx * cz + sx * sy * sz;
    out[5] = sx * cy;
    out[6] = cx * sy * cz + sx * sz;
    out[7] = cx * sy * sz - sx * cz;
    out[8] = cx * cy;
}
