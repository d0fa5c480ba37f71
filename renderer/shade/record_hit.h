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
ZL_INLINE float footprintAt(float s, float tanHalfFov, float height, float maxInvScale) {
    return zl::maxf(s, 10.0f) * tanHalfFov / height * maxInvScale * 2.0f;
}

ZL_INLINE float pixelFootprint(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                               float s) {
    return footprintAt(s, ctx.tanHalfFov, (float)ctx.height, ray.maxInvScale);
}

// Scales alpha by the element's random opacity; r is drawn only when the amount is above 0.
ZL_INLINE float randomOpacityFactor(const ZL_THREAD ShadeContext& ctx, float phaseRad, zl_u32 hash,
                                    zl_i32 salt, float alpha) {
    if (!(ctx.randOpacity > 0.0f)) return alpha;
    const float r = hashToUnit(hash, salt, ctx.seed);
    return alpha * (ctx.randOpacity * animatedUnit(r, phaseRad) + (1.0f - ctx.randOpacity));
}

// The hit's straight colour. With Random Color above 0 each channel lies between the base colour and
// a random number of its own, so at 100 % every element gets a colour of its own rather than a shade
// of the base; the three numbers are drawn only then.
ZL_INLINE void randomColorMix(const ZL_THREAD ShadeContext& ctx, float phaseRad, zl_u32 hash,
                              ZL_THREAD float& red, ZL_THREAD float& green, ZL_THREAD float& blue) {
    red = ctx.colorR;
    green = ctx.colorG;
    blue = ctx.colorB;
    if (!(ctx.randColor > 0.0f)) return;
    const float rR = hashToUnit(hash, SaltRed, ctx.seed);
    const float rG = hashToUnit(hash, SaltGreen, ctx.seed);
    const float rB = hashToUnit(hash, SaltBlue, ctx.seed);
    const float keep = 1.0f - ctx.randColor;
    red = keep * ctx.colorR + ctx.randColor * animatedUnit(rR, phaseRad);
    green = keep * ctx.colorG + ctx.randColor * animatedUnit(rG, phaseRad);
    blue = keep * ctx.colorB + ctx.randColor * animatedUnit(rB, phaseRad);
}

// Records the hit at ray parameter t, of crop weight `weight` (above 0). Alpha is not tested: a hit of
// alpha 0 still takes one of the 512 places. Random numbers are drawn only for hits that passed the crop.
ZL_INLINE void recordWeightedHit(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                                 ZL_THREAD HitList& hits, float t, float alpha0, float fade, float weight,
                                 zl_u32 hash, zl_i32 opacitySalt) {
    float alpha = alpha0 * (weight * fade);
    alpha = randomOpacityFactor(ctx, ray.phaseRad, hash, opacitySalt, alpha);
    float red, green, blue;
    randomColorMix(ctx, ray.phaseRad, hash, red, green, blue);
    appendHit(hits, t, alpha, red, green, blue);
}

// Records the hit at ray parameter t unless the crop removes it.
ZL_INLINE void recordHit(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                         ZL_THREAD HitList& hits, float t, float alpha0, float fade, zl_u32 hash,
                         zl_i32 opacitySalt) {
    const float px = ray.worldOrigin[0] + t * ray.worldDir[0];
    const float py = ray.worldOrigin[1] + t * ray.worldDir[1];
    const float pz = ray.worldOrigin[2] + t * ray.worldDir[2];
    const float weight = cropWeight(ctx, px, py, pz);
    if (weight <= 0.0f) return;
    recordWeightedHit(ctx, ray, hits, t, alpha0, fade, weight, hash, opacitySalt);
}
