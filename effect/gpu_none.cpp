// The build without a GPU backend (Windows): every frame renders on the CPU, and global setdown has
// no GPU objects to hand back.
#include "effect/gpu_attempt.h"
#include "effect/gpu_release.h"

bool renderFrameOnGpu(const RenderSettings&, const FrameValues&, PixelLayout, const PF_LayerDef&,
                      PF_LayerDef&) {
    return false;
}

void releaseGpuAtSetdown() {}
