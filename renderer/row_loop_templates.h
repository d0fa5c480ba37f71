// The row loops every CPU frame runs, generic over the output layout: one shading each pixel through the
// frame's culling (what the effect renders with), one generic over the shading of a single pixel (the
// benchmark and the tests run the per-pixel and the reference traversals through it).
#pragma once

#include <omp.h>

#include <cstddef>

#include "effect/ae_sdk.h"
#include "renderer/frame_cull.h"
#include "renderer/row_loops.h"
#include "renderer/shade/records.h"
#include "renderer/shade/shade_pixel.h"

template <typename Pixel, void (*writePixel)(const ShadedPixel&, const Pixel*, Pixel*),
          ShadedPixel (*shade)(const ShadeContext&, zl_i32, zl_i32)>
void renderRowsWith(const ShadeContext& shadeContext, bool compositeOnOriginal, A_long width,
                    A_long height, const PF_LayerDef& inputWorld, PF_LayerDef& outputWorld) {
    if (height <= 0) return;
    const bool readInput = compositeOnOriginal && inputWorld.data != nullptr;
    // Rows go out in chunks of four as threads become free: the cost of a row varies a lot with what
    // the rays meet, so an even split up front would leave threads idle. Each thread writes only its
    // own rows and keeps its pixel on its own stack.
#pragma omp parallel for schedule(nonmonotonic : dynamic, 4)
    for (A_long y = 0; y < height; ++y) {
        const Pixel* in = readInput ? worldRow<Pixel>(inputWorld, y) : nullptr;
        if (width <= 0) continue;
        Pixel* out = worldRow<Pixel>(outputWorld, y);
        for (A_long x = 0; x < width; ++x) {
            const ShadedPixel s = shade(shadeContext, x, y);
            writePixel(s, in ? in + x : nullptr, out + x);
        }
    }
}

// The frame's rows in bands of one tile's height, handed out as threads become free (Dots, Cross and
// Cube: a block of bands at a time, whose cells the thread collects together); the thread that takes a
// band first builds the band's culling into its own scratch, then shades the band's rows. The
// culling is freed before the call returns; cullBytes, when given, receives its peak size.
template <typename Pixel, void (*writePixel)(const ShadedPixel&, const Pixel*, Pixel*)>
void renderRowsCulled(const ShadeContext& shadeContext, bool compositeOnOriginal, A_long width,
                      A_long height, const PF_LayerDef& inputWorld, PF_LayerDef& outputWorld,
                      size_t* cullBytes = nullptr, const LineBudget& lineBudget = LineBudget{}) {
    if (cullBytes) *cullBytes = 0;
    FrameCull cull;
    cull.lineBudget = lineBudget;
    if (height <= 0 || width <= 0 || !beginFrameCull(shadeContext, omp_get_max_threads(), cull)) {
        renderRowsWith<Pixel, writePixel, shadePixel>(shadeContext, compositeOnOriginal, width, height,
                                                      inputWorld, outputWorld);
        return;
    }
    const bool readInput = compositeOnOriginal && inputWorld.data != nullptr;
    if (listsLineFrame(cull)) {
        shadeLineFrame(cull, [&](zl_i32 y, zl_i32 x, zl_i32 n, const ShadedPixel* shaded) {
            const Pixel* in = readInput ? worldRow<Pixel>(inputWorld, y) : nullptr;
            Pixel* out = worldRow<Pixel>(outputWorld, y);
            for (zl_i32 k = 0; k < n; ++k) writePixel(shaded[k], in ? in + x + k : nullptr, out + x + k);
        });
        if (cullBytes) *cullBytes = frameCullBytes(cull);
        return;
    }
    const A_long bands = (height + ZL_CULL_TILE_H - 1) / ZL_CULL_TILE_H;
    const A_long chunk = cull.bandsPerChunk;
#pragma omp parallel for schedule(nonmonotonic : dynamic, chunk)
    for (A_long b = 0; b < bands; ++b) {
        const A_long y0 = b * ZL_CULL_TILE_H;
        const CullBand band = prepareCullBand(cull, omp_get_thread_num(), y0);
        const A_long yEnd = y0 + ZL_CULL_TILE_H < height ? y0 + ZL_CULL_TILE_H : height;
        ShadedPixel shaded[ZL_LINE_RUN];
        for (A_long y = y0; y < yEnd; ++y) {
            const Pixel* in = readInput ? worldRow<Pixel>(inputWorld, y) : nullptr;
            Pixel* out = worldRow<Pixel>(outputWorld, y);
            for (A_long x = 0; x < width; x += ZL_LINE_RUN) {
                const A_long n = width - x < ZL_LINE_RUN ? width - x : ZL_LINE_RUN;
                shadeCulledRun(cull, band, x, n, y, shaded);
                for (A_long k = 0; k < n; ++k) writePixel(shaded[k], in ? in + x + k : nullptr, out + x + k);
            }
        }
    }
    if (cullBytes) *cullBytes = frameCullBytes(cull);
}
