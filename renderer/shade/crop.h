// The six crop planes: a weight from 0 to 1 for a hit point, multiplied into the hit's alpha.
#pragma once

#include "portable.h"
#include "records.h"

// Applies one axis to the running weight. A hard cut (fade <= 0) outside the bounds answers false:
// the weight is then 0 and the remaining axes are not looked at.
ZL_INLINE bool applyCropAxis(ZL_THREAD float& weight, float v, float lo, float hi, float fade) {
    if (fade > 0.0f) {
        if (v < lo) weight = weight * zl::maxf(1.0f - (lo - v) / fade, 0.0f);
        if (v > hi) weight = weight * zl::maxf(1.0f - (v - hi) / fade, 0.0f);
        return true;
    }
    return !(v < lo || v > hi);
}

// P is the world hit point, worldOrigin + t * worldDir. With "Camera View" on the crop coordinates are
// measured from the camera along its axes as stored (not normalised), else they are P's world
// components. The comparisons are strict: a point exactly on a bound is not cut.
ZL_INLINE float cropWeight(const ZL_THREAD ShadeContext& ctx, float px, float py, float pz) {
    float x = px, y = py, z = pz;
    if (ctx.cameraView) {
        const float qx = px - ctx.camPos[0], qy = py - ctx.camPos[1], qz = pz - ctx.camPos[2];
        x = qx * ctx.cropAxisX[0] + qy * ctx.cropAxisX[1] + qz * ctx.cropAxisX[2];
        y = qx * ctx.cropAxisY[0] + qy * ctx.cropAxisY[1] + qz * ctx.cropAxisY[2];
        z = qx * ctx.cropAxisZ[0] + qy * ctx.cropAxisZ[1] + qz * ctx.cropAxisZ[2];
    }
    float weight = 1.0f;
    if (!applyCropAxis(weight, x, ctx.cropMinX, ctx.cropMaxX, ctx.cropFadeX)) return 0.0f;
    if (!applyCropAxis(weight, y, ctx.cropMinY, ctx.cropMaxY, ctx.cropFadeY)) return 0.0f;
    if (!applyCropAxis(weight, z, ctx.cropMinZ, ctx.cropMaxZ, ctx.cropFadeZ)) return 0.0f;
    return weight;
}
