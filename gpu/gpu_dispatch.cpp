#include "gpu/gpu_dispatch.h"

#include <cstring>

#include "gpu/autorelease_pool.h"
#include "gpu/gpu_setup.h"
#include "gpu/gpu_state.h"
#include "gpu/metal_bridge.h"

namespace {

using namespace metal_bridge;

constexpr int64_t kFloatPixelBytes = 16;

// The buffers of one call, given back on every path.
struct FrameBuffers {
    Buffer* output = nullptr;
    Buffer* input = nullptr;
    Buffer* params = nullptr;
    FrameBuffers() = default;
    FrameBuffers(const FrameBuffers&) = delete;
    FrameBuffers& operator=(const FrameBuffers&) = delete;
    ~FrameBuffers() {
        if (output) release(output);
        if (input) release(input);
        if (params) release(params);
    }
};

// Encodes the one dispatch over the frame, runs it and waits. False when the command buffer ended
// with the error status (logged) or could not be had.
bool runKernel(const FrameBuffers& buffers, int32_t dstRowBytes, int32_t srcRowBytes,
               const GpuPatternParams& params) {
    // As wide as the pipeline's execution width, as tall as its thread limit allows.
    const uint64_t tw = threadExecutionWidth(gpuPipeline);
    const uint64_t th = tw ? maxTotalThreadsPerThreadgroup(gpuPipeline) / tw : 0;
    if (th == 0) return false;

    CommandBuffer* commands = commandBuffer(gpuQueue);
    Encoder* encoder = commands ? computeCommandEncoder(commands) : nullptr;
    if (!encoder) return false;
    setComputePipelineState(encoder, gpuPipeline);
    setBuffer(encoder, buffers.output, 0, 0);
    if (buffers.input) setBuffer(encoder, buffers.input, 0, 1);
    setBuffer(encoder, buffers.params, 0, 2);
    const int32_t dstPitch = dstRowBytes / 4;
    const int32_t srcPitch = srcRowBytes / 4;
    setBytes(encoder, &dstPitch, sizeof dstPitch, 3);
    setBytes(encoder, &srcPitch, sizeof srcPitch, 4);
    dispatchThreads(encoder, Size{(uint64_t)params.width, (uint64_t)params.height, 1},
                    Size{tw, th, 1});
    endEncoding(encoder);
    commit(commands);
    waitUntilCompleted(commands);

    if (commandBufferStatus(commands) == kCommandBufferStatusError) {
        Error* error = commandBufferError(commands);
        const std::string description = error ? errorDescription(error) : std::string();
        logLine("[Zentrolith GPU] Compute error: %@", error ? description.c_str() : nullptr);
        return false;
    }
    return true;
}

}  // namespace

bool dispatchGpu(void* dst, const void* src, int32_t dstRowBytes, int32_t srcRowBytes,
                 const GpuPatternParams& patternParams) {
    AutoreleasePool pool;
    if (!initGpu()) return false;
    if (!gpuPipeline || !gpuQueue) return false;

    const int32_t width = patternParams.width;
    const int32_t height = patternParams.height;
    const bool composite = patternParams.compositeOnOriginal != 0;
    // The kernel writes, and reads when compositing, four floats per pixel at the given pitches:
    // memory that cannot hold a row of pixels per pitch, or input that is not there, is left to the
    // CPU renderer rather than read or written out of bounds.
    const int64_t rowPixelBytes = (int64_t)width * kFloatPixelBytes;
    if (width <= 0 || height <= 0 || !dst || dstRowBytes < rowPixelBytes) return false;
    if (composite && (!src || srcRowBytes < rowPixelBytes)) return false;

    const uint64_t outputLength = (uint64_t)((int64_t)dstRowBytes * height);
    FrameBuffers buffers;
    buffers.output = newBufferWithBytesNoCopy(gpuDevice, dst, outputLength);
    if (!buffers.output) buffers.output = newBufferWithLength(gpuDevice, outputLength);
    if (!buffers.output) return false;
    if (composite)
        buffers.input = newBufferWithBytes(gpuDevice, src, (uint64_t)((int64_t)srcRowBytes * height));
    buffers.params = newBufferWithBytes(gpuDevice, &patternParams, sizeof patternParams);
    if ((composite && !buffers.input) || !buffers.params) return false;

    if (!runKernel(buffers, dstRowBytes, srcRowBytes, patternParams)) return false;

    // A buffer made in place of dst: copy back each row's pixels. The bytes after them stay the
    // host's: a world may be a view into a wider image, whose pixels lie there.
    const unsigned char* written = static_cast<const unsigned char*>(bufferContents(buffers.output));
    if (written != dst) {
        unsigned char* out = static_cast<unsigned char*>(dst);
        for (int32_t y = 0; y < height; ++y) {
            const int64_t row = (int64_t)y * dstRowBytes;
            std::memcpy(out + row, written + row, (size_t)rowPixelBytes);
        }
    }
    return true;
}
