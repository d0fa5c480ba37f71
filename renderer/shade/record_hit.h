// The common tail of every hit (dots, crosses, cubes and lines): crop weight, depth fade, random
// opacity and colour, then the append to the pixel's list. Also the pixel footprint that sizes every
// anti-aliased fringe.
#pragma once

#include "crop.h"
#include "hash.h"
#include "hit_list.h"
#include "portable.h"
#include "records.h"

// Width of one pixel at ray parameter s, in pattern units; never taken nearer than 10, so fringes
// next to the camera do not shrink to nothing.
ZL_INLINE float pixelFootprint(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                               float s) {
    return zl::maxf(s, 10.0f) * ctx.tanHalfFov / (float)ctx.height * ray.maxInvScale * 2.0f;
}

// Scales alpha by the element's random opacity; r is drawn only when the amount is above 0.
ZL_INLINE float randomOpacityFactor(const ZL_THREAD ShadeContext& ctx, float phaseRad, zl_u32 hash,
                                    zl_i32 salt, float alpha) {
    if (!(ctx.randOpacity > 0.0f)) return alpha;
    const float r = hashToUnit(hash, salt, ctx.seed);
    return alpha * (ctx.randOpacity * animatedUnit(r, phaseRad) + (1.0f - ctx.randOpacity));
}

// Each channel lies between the base colour and its own random one, so Random Color at 100 % gives
// every element a colour of its own rather than a shade of the base.
ZL_INLINE float randomColorChannel(float randColor, float base, float r, float phaseRad) {
    return (1.0f - randColor) * base + randColor * animatedUnit(r, phaseRad);
}

// Records the hit at ray parameter t unless the crop removes it. Alpha is not tested: a hit of alpha 0
// still takes one of the 512 places. Random numbers are drawn only for hits that passed the crop.
ZL_INLINE void recordHit(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                         ZL_THREAD HitList& hits, float t, float alpha0, float fade, zl_u32 hash,
                         zl_i32 opacitySalt) {
    const float px = ray.worldOrigin[0] + t * ray.worldDir[0];
    const float py = ray.worldOrigin[1] + t * ray.worldDir[1];
    const float pz = ray.worldOrigin[2] + t * ray.worldDir[2];
    const float weight = cropWeight(ctx, px, py, pz);
    if (weight <= 0.0f) return;
    float alpha = alpha0 * (weight * fade);
    alpha = randomOpacityFactor(ctx, ray.phaseRad, hash, opacitySalt, alpha);
    float red = ctx.colorR, green = ctx.colorG, blue = ctx.colorB;
    if (ctx.randColor > 0.0f) {
        const float rR = hashToUnit(hash, SaltRed, ctx.seed);
        const float rG = hashToUnit(hash, SaltGreen, ctx.seed);
        const float rB = hashToUnit(hash, SaltBlue, ctx.seed);
        red = randomColorChannel(ctx.randColor, ctx.colorR, rR, ray.phaseRad);
        green = randomColorChannel(ctx.randColor, ctx.colorG, rG, ray.phaseRad);
        blue = randomColorChannel(ctx.randColor, ctx.colorB, rB, ray.phaseRad);
    }
    appendHit(hits, t, alpha, red, green, blue);
}
