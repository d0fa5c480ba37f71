// One output pixel: the camera ray through the pixel centre, carried into pattern space, the hits of
// the pattern along it, sorted and composited front to back.
#pragma once

#include "cell_candidates.h"
#include "hit_list.h"
#include "lattice_walk.h"
#include "line_tracer.h"
#include "portable.h"
#include "records.h"

// Pattern-space image of a world vector: rotation rows, then the inverse scale of each axis.
ZL_INLINE void worldToPattern(const ZL_THREAD ShadeContext& ctx, float wx, float wy, float wz,
                              ZL_THREAD float* out) {
    const float inv[3] = {ctx.invScaleX, ctx.invScaleY, ctx.invScaleZ};
    for (int i = 0; i < 3; ++i) {
        const ZL_THREAD float* m = &ctx.rotation[3 * i];
        out[i] = inv[i] * (m[0] * wx + m[1] * wy + m[2] * wz);
    }
}

// The ray values every pixel of a frame shares: the origin and its cell, the depth limits, the element
// size, the footprint scale and the phase. Every ray of a frame starts at the camera.
ZL_INLINE void makeFrameRayValues(const ZL_THREAD ShadeContext& ctx, ZL_THREAD PixelRay& ray) {
    const float depth = ctx.settings->depth;
    ray.depth = depth;
    // Turned elements and tilted lines reach farther across the ray, so the search goes deeper. A
    // negative Random Rotation turns nothing, so it searches as deep as none.
    ray.extDepth = depth * (1.0f + 2.0f * zl::minf(zl::maxf(ctx.randRotation, 0.0f) / 360.0f, 1.0f));

    ray.worldOrigin[0] = ctx.camPos[0] + ctx.worldOffsetX;
    ray.worldOrigin[1] = ctx.camPos[1] + ctx.worldOffsetY;
    ray.worldOrigin[2] = ctx.camPos[2] + ctx.worldOffsetZ;

    float p[3];
    worldToPattern(ctx, ray.worldOrigin[0], ray.worldOrigin[1], ray.worldOrigin[2], p);

    // The origin cell rounds halves away from zero; the element of cell K sits at (K + 0.5) * spacing.
    // A camera beyond 2^31 cells saturates the index on purpose: such a pixel's search box leaves the
    // int32 range and the guard leaves it transparent, so the clamped index is never walked from.
    for (int i = 0; i < 3; ++i) {
        const float c = zl::round(p[i] / ctx.spacing);
        const float q = ctx.spacing * c;
        ray.localOrigin[i] = p[i] - q;
        ray.originCell[i] = zl::saturateToInt32(c);
    }

    ray.halfSize = 0.5f * ctx.scale;
    ray.maxInvScale = zl::maxf(zl::maxf(ctx.invScaleX, ctx.invScaleY), ctx.invScaleZ);
    ray.phaseRad = zl::radiansPiThenDivide(ctx.randPhase);
}

// The pixel's place on the image plane: a column's and a row's own, the same for every row or column.
ZL_INLINE float pixelNdcX(const ZL_THREAD ShadeContext& ctx, zl_i32 x) {
    return (2.0f * ((float)x + 0.5f) / (float)ctx.width - 1.0f) * ctx.aspect * ctx.tanHalfFov;
}
ZL_INLINE float pixelNdcY(const ZL_THREAD ShadeContext& ctx, zl_i32 y) {
    return (2.0f * ((float)y + 0.5f) / (float)ctx.height - 1.0f) * ctx.tanHalfFov;
}

// The unit world direction of the ray through image-plane place (ndcX, ndcY), its cosine to the view
// axis and its pattern-space image, every value formed whether the camera gives a direction there or
// not (so that the compiler can form several side by side). Answers whether it does; see
// makePixelDirection.
ZL_INLINE bool directionAt(const ZL_THREAD ShadeContext& ctx, float ndcX, float ndcY, ZL_THREAD float* world,
                           ZL_THREAD float& cosToAxis, ZL_THREAD float* pattern) {
    float v[3];
    for (int i = 0; i < 3; ++i) v[i] = ctx.camAxisZ[i] + ndcX * ctx.camAxisX[i] + ndcY * ctx.camAxisY[i];
    const float len = zl::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) world[i] = v[i] / len;
    cosToAxis = world[0] * ctx.camAxisZ[0] + world[1] * ctx.camAxisZ[1] + world[2] * ctx.camAxisZ[2];
    worldToPattern(ctx, world[0], world[1], world[2], pattern);
    return len > 0.0f && len < 3.0e38f;
}

// The direction of the ray through image-plane place (ndcX, ndcY); see makePixelDirection.
ZL_INLINE bool makeDirectionAt(const ZL_THREAD ShadeContext& ctx, float ndcX, float ndcY,
                               ZL_THREAD PixelRay& ray) {
    return directionAt(ctx, ndcX, ndcY, ray.worldDir, ray.cosToAxis, ray.patternDir);
}

// The direction of the pixel's ray, in world and pattern space. Answers false when the camera is
// degenerate (axes that give no direction, or values that are not finite): such a pixel has no ray and
// stays transparent.
ZL_INLINE bool makePixelDirection(const ZL_THREAD ShadeContext& ctx, zl_i32 x, zl_i32 y,
                                  ZL_THREAD PixelRay& ray) {
    return makeDirectionAt(ctx, pixelNdcX(ctx, x), pixelNdcY(ctx, y), ray);
}

// The per-pixel ray values, or false for a pixel without a ray.
ZL_INLINE bool makePixelRay(const ZL_THREAD ShadeContext& ctx, zl_i32 x, zl_i32 y,
                            ZL_THREAD PixelRay& ray) {
    if (!makePixelDirection(ctx, x, y, ray)) return false;
    makeFrameRayValues(ctx, ray);
    return true;
}

// Which traversal collects the hits: the pruned one every render uses, or the reference that examines
// every cell and line of the search box. The reference is kept for the tests and the benchmark, which
// hold the two against each other; the choice is made once per pixel, at compile time.
enum HitTraversal : zl_i32 {
    TraversalPruned = 0,
    TraversalReference = 1,
};

// Collects the pixel's hits into the caller's list (count 0 on entry).
template <zl_i32 Traversal>
ZL_INLINE void collectHitsBy(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                             ZL_THREAD HitList& hits) {
    switch (ctx.patternType) {
        case PatternLines:
        case PatternGrid: {
            TraceContext tc;
            tc.ctx = &ctx;
            tc.ray = &ray;
            tc.hits = &hits;
            const zl_u32 axes = ctx.patternType == PatternGrid ? 3u : 1u;
            for (zl_u32 axis = 0u; axis < axes; ++axis) {
                if (Traversal == TraversalReference) {
                    traceAxisLinesReference(tc, axis);
                } else {
                    traceAxisLines(tc, axis);
                }
            }
            break;
        }
        case PatternDots:
        case PatternCross:
        case PatternCube:
            if (Traversal == TraversalReference) {
                walkLatticeReference(ctx, ray, hits);
            } else {
                walkLattice(ctx, ray, hits);
            }
            break;
        default:
            break;
    }
}

ZL_INLINE void collectHits(const ZL_THREAD ShadeContext& ctx, const ZL_THREAD PixelRay& ray,
                           ZL_THREAD HitList& hits) {
    collectHitsBy<TraversalPruned>(ctx, ray, hits);
}

template <zl_i32 Traversal>
ZL_INLINE ShadedPixel shadePixelBy(const ZL_THREAD ShadeContext& ctx, zl_i32 x, zl_i32 y) {
    ShadedPixel out = {0.0f, 0.0f, 0.0f, 0.0f};
    if (ctx.patternType < PatternLines || ctx.patternType > PatternCube) return out;
    PixelRay ray;
    if (!makePixelRay(ctx, x, y, ray)) return out;
    HitList hits;
    hits.count = 0;
    collectHitsBy<Traversal>(ctx, ray, hits);
    return resolveHits(hits);
}

ZL_INLINE ShadedPixel shadePixel(const ZL_THREAD ShadeContext& ctx, zl_i32 x, zl_i32 y) {
    return shadePixelBy<TraversalPruned>(ctx, x, y);
}

// The same pixel through the reference traversal.
ZL_INLINE ShadedPixel shadePixelReference(const ZL_THREAD ShadeContext& ctx, zl_i32 x, zl_i32 y) {
    return shadePixelBy<TraversalReference>(ctx, x, y);
}
