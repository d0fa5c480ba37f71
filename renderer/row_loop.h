// The row loop every CPU frame runs, generic over the output layout and over the shading of one pixel:
// the row loops of the effect shade with shadePixel; the benchmark also runs the reference traversal
// through this same loop.
#pragma once

#include "effect/ae_sdk.h"
#include "renderer/row_loops.h"
#include "renderer/shade/records.h"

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
