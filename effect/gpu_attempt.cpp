// The frame's offer to the GPU backend. Float output is shaded straight into the output world, and
// composited there by the kernel; 8- and 16-bit output go through a float staging image that the
// pixel writers convert, compositing over the input as the CPU row loops would.
#include "effect/gpu_attempt.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "gpu/gpu_dispatch.h"
#include "gpu/gpu_setup.h"
#include "gpu/pattern_params_fill.h"
#include "renderer/pixel_writers.h"
#include "renderer/row_loops.h"

namespace {

constexpr int64_t kStagingPixelBytes = 16;

struct FreeDeleter {
    void operator()(float* p) const { std::free(p); }
};

// Converts the staging image row by row, in order, on the calling thread.
template <typename Pixel, void (*writePixel)(const ShadedPixel&, const Pixel*, Pixel*)>
void convertStaging(const float* staging, A_long width, A_long height, bool compositeOnOriginal,
                    const PF_LayerDef& inputWorld, PF_LayerDef& outputWorld) {
    const bool readInput = compositeOnOriginal && inputWorld.data != nullptr;
    for (A_long y = 0; y < height; ++y) {
        const Pixel* in = readInput ? worldRow<Pixel>(inputWorld, y) : nullptr;
        Pixel* out = worldRow<Pixel>(outputWorld, y);
        const float* row = staging + (int64_t)y * width * 4;
        for (A_long x = 0; x < width; ++x) {
            const float* s = row + 4 * (int64_t)x;
            const ShadedPixel shaded = {s[0], s[1], s[2], s[3]};
            writePixel(shaded, in ? in + x : nullptr, out + x);
        }
    }
}

bool renderThroughStaging(const RenderSettings& settings, const FrameValues& frame,
                          PixelLayout layout, const PF_LayerDef& inputWorld,
                          PF_LayerDef& outputWorld) {
    const A_long width = frame.width, height = frame.height;
    if (width <= 0 || height <= 0) return false;
    const int64_t rowBytes = (int64_t)width * kStagingPixelBytes;
    if (rowBytes > INT32_MAX) return false;
    // Zeroed: transparent black wherever the kernel writes nothing. An allocation that fails counts
    // as a failed dispatch.
    const uint64_t floats = (uint64_t)width * (uint64_t)height * 4u;
    std::unique_ptr<float, FreeDeleter> staging(
        static_cast<float*>(std::calloc((size_t)floats, sizeof(float))));
    if (!staging) return false;

    const GpuPatternParams params = makeGpuPatternParams(settings, frame, false);
    if (!dispatchGpu(staging.get(), nullptr, (int32_t)rowBytes, 0, params)) return false;
    if (layout == PixelLayout::Argb16)
        convertStaging<PF_Pixel16, writePixel16>(staging.get(), width, height,
                                                 settings.compositeOnOriginal, inputWorld, outputWorld);
    else
        convertStaging<PF_Pixel8, writePixel8>(staging.get(), width, height,
                                               settings.compositeOnOriginal, inputWorld, outputWorld);
    return true;
}

}  // namespace

bool renderFrameOnGpu(const RenderSettings& settings, const FrameValues& frame, PixelLayout layout,
                      const PF_LayerDef& inputWorld, PF_LayerDef& outputWorld) {
    if (!gpuAvailable()) return false;
    if (layout != PixelLayout::ArgbFloat)
        return renderThroughStaging(settings, frame, layout, inputWorld, outputWorld);
    const bool composite = settings.compositeOnOriginal;
    const GpuPatternParams params = makeGpuPatternParams(settings, frame, composite);
    return dispatchGpu(outputWorld.data, composite ? inputWorld.data : nullptr, outputWorld.rowbytes,
                       composite ? inputWorld.rowbytes : 0, params);
}
