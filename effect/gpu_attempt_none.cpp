// Builds without a GPU backend (Windows, and Linux unless the stand-in device is asked for) render
// every frame on the CPU.
#include "effect/gpu_attempt.h"

bool renderFrameOnGpu(const RenderSettings&, const FrameValues&, PixelLayout, const PF_LayerDef&,
                      PF_LayerDef&) {
    return false;
}
