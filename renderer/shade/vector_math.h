// Three-component vector arithmetic on plain float arrays, as the shading core keeps its vectors.
#pragma once

#include "portable.h"

ZL_INLINE float vecDot(const ZL_THREAD float* u, const ZL_THREAD float* v) {
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

// out = u - k * v: the part of u across the unit vector v when k = u . v.
ZL_INLINE void vecSubScaled(const ZL_THREAD float* u, float k, const ZL_THREAD float* v,
                            ZL_THREAD float* out) {
    out[0] = u[0] - k * v[0];
    out[1] = u[1] - k * v[1];
    out[2] = u[2] - k * v[2];
}

// out = u x v (out must not alias u or v).
ZL_INLINE void vecCross(const ZL_THREAD float* u, const ZL_THREAD float* v, ZL_THREAD float* out) {
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}
