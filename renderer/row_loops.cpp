/*
 * Each entry point declared in the header instantiates renderRowsCulled with the pixel type and
 * writer for its depth: 8-bit, 16-bit or float. None passes cullBytes or a line budget, so no peak
 * culling size is reported and a default LineBudget applies.
 */
#include "renderer/row_loops.h"

#include "renderer/pixel_writers.h"
#include "renderer/row_loop_templates.h"
#include "renderer/shade/shade_pixel.h"

void renderRows8(const ShadeContext& shadeContext, bool compositeOnOriginal, A_long width,
                 A_long height, const PF_LayerDef& inputWorld, PF_LayerDef& outputWorld) {
    // If either size is not positive or the frame's culling cannot begin, renderRowsCulled falls
    // back to shading each pixel with shadePixel.
    renderRowsCulled<PF_Pixel8, writePixel8>(shadeContext, compositeOnOriginal, width, height,
                                             inputWorld, outputWorld);
}

void renderRows16(const ShadeContext& shadeContext, bool compositeOnOriginal, A_long width,
                  A_long height, const PF_LayerDef& inputWorld, PF_LayerDef& outputWorld) {
    renderRowsCulled<PF_Pixel16, writePixel16>(shadeContext, compositeOnOriginal, width, height,
                                               inputWorld, outputWorld);
}

void renderRowsFloat(const ShadeContext& shadeContext, bool compositeOnOriginal, A_long width,
                     A_long height, const PF_LayerDef& inputWorld, PF_LayerDef& outputWorld) {
    renderRowsCulled<PF_PixelFloat, writePixelFloat>(shadeContext, compositeOnOriginal, width,
                                                     height, inputWorld, outputWorld);
}
