#include "renderer/row_loops.h"

#include "renderer/pixel_writers.h"
#include "renderer/shade/shade_pixel.h"

namespace {

template <typename Pixel, void (*writePixel)(const ShadedPixel&, const Pixel*, Pixel*)>
void renderRows(const ShadeContext& shadeContext, bool compositeOnOriginal, A_long width,
                A_long height, const PF_LayerDef& inputWorld, PF_LayerDef& outputWorld) {
    if (height <= 0) return;
    const bool readInput = compositeOnOriginal && inputWorld.data != nullptr;
    // Rows go out in chunks of four as threads become free: the cost of a row varies a lot with what
    // the rays meet, so an even split up front would leave threads idle.
#pragma omp parallel for schedule(nonmonotonic : dynamic, 4)
    for (A_long y = 0; y < height; ++y) {
        const Pixel* in = readInput ? worldRow<Pixel>(inputWorld, y) : nullptr;
        if (width <= 0) continue;
        Pixel* out = worldRow<Pixel>(outputWorld, y);
        for (A_long x = 0; x < width; ++x) {
            const ShadedPixel s = shadePixel(shadeContext, x, y);
            writePixel(s, in ? in + x : nullptr, out + x);
        }
    }
}

}  // namespace

void renderRows8(const ShadeContext& shadeContext, bool compositeOnOriginal, A_long width,
                 A_long height, const PF_LayerDef& inputWorld, PF_LayerDef& outputWorld) {
    renderRows<PF_Pixel8, writePixel8>(shadeContext, compositeOnOriginal, width, height, inputWorld,
                                       outputWorld);
}

void renderRows16(const ShadeContext& shadeContext, bool compositeOnOriginal, A_long width,
                  A_long height, const PF_LayerDef& inputWorld, PF_LayerDef& outputWorld) {
    renderRows<PF_Pixel16, writePixel16>(shadeContext, compositeOnOriginal, width, height,
                                         inputWorld, outputWorld);
}

void renderRowsFloat(const ShadeContext& shadeContext, bool compositeOnOriginal, A_long width,
                     A_long height, const PF_LayerDef& inputWorld, PF_LayerDef& outputWorld) {
    renderRows<PF_PixelFloat, writePixelFloat>(shadeContext, compositeOnOriginal, width, height,
                                               inputWorld, outputWorld);
}
