// The build without a GPU backend (Windows) renders every frame on the CPU.
#include "effect/gpu_attempt.h"

bool renderFrameOnGpu(const RenderSettings&, const FrameValues&, PixelLayout, const PF_LayerDef&,
                      PF_LayerDef&) {
    return false;
}
