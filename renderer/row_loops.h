// The CPU renderer: one parallel loop over the output rows per frame, in bands of rows that first find
// what can reach their pixels, shading every pixel and storing it with the pixel writer of the output
// layout.
#pragma once

#include "effect/ae_sdk.h"
#include "renderer/shade/records.h"

// Each writes every pixel (x, y), 0 <= x < width, 0 <= y < height, of outputWorld exactly once and
// returns when all rows are done; the calling thread works in the loop. inputWorld is read only when
// compositeOnOriginal is on and it has pixel data, and must then match the output's size and layout.
void renderRows8(const ShadeContext& shadeContext, bool compositeOnOriginal, A_long width,
                 A_long height, const PF_LayerDef& inputWorld, PF_LayerDef& outputWorld);
void renderRows16(const ShadeContext& shadeContext, bool compositeOnOriginal, A_long width,
                  A_long height, const PF_LayerDef& inputWorld, PF_LayerDef& outputWorld);
void renderRowsFloat(const ShadeContext& shadeContext, bool compositeOnOriginal, A_long width,
                     A_long height, const PF_LayerDef& inputWorld, PF_LayerDef& outputWorld);

// Row y of a world; the pitch is signed, so bottom-up images work too.
template <typename Pixel>
inline Pixel* worldRow(const PF_LayerDef& world, A_long y) {
    return reinterpret_cast<Pixel*>(static_cast<char*>(world.data) +
                                    static_cast<int64_t>(y) * static_cast<int64_t>(world.rowbytes));
}
