// A fresh GPU cycle on the stand-in machine for every test, with its log lines captured, and the
// images the tests hand to the GPU and to the CPU renderer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "gpu/gpu_dispatch.h"
#include "gpu/gpu_setup.h"
#include "gpu/pattern_params_fill.h"
#include "platform/metal_standin/metal_standin.h"
#include "renderer/frame_values.h"
#include "renderer/row_loops.h"
#include "../renderer/shade_fixture.h"

namespace gpu_test {

struct LogCapture {
    std::mutex mutex;
    std::vector<std::string> lines;
    static void sink(const std::string& line, void* self) {
        LogCapture* c = static_cast<LogCapture*>(self);
        std::lock_guard<std::mutex> lock(c->mutex);
        c->lines.push_back(line);
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};

inline metal_standin::Machine machineWithDevice() {
    metal_standin::Machine m;
    m.hasDevice = true;
    return m;
}

// Page-aligned memory holding height rows of rowBytes, every byte set to fill; offset moves the
// image off the page start (memory the platform will not wrap). pixel() reads float images.
struct PixelImage {
    unsigned char* block = nullptr;
    unsigned char* bytes = nullptr;
    int width, height, rowBytes;
    PixelImage(int w, int h, int rowBytes_, unsigned char fill, size_t offset = 0)
        : width(w), height(h), rowBytes(rowBytes_) {
        const size_t page = 4096;
        const size_t size = (size_t)rowBytes * (size_t)h + offset + 1;  // one byte past the last row
        const size_t rounded = (size + page - 1) / page * page;
        block = static_cast<unsigned char*>(std::aligned_alloc(page, rounded));
        std::memset(block, fill, rounded);
        bytes = block + offset;
    }
    PixelImage(const PixelImage&) = delete;
    PixelImage& operator=(const PixelImage&) = delete;
    ~PixelImage() { std::free(block); }
    float* pixel(int x, int y) { return reinterpret_cast<float*>(bytes + (size_t)y * rowBytes) + 4 * x; }
    PF_LayerDef world() { return worldOver(bytes, rowBytes, width, height); }
};

// An input layer of float pixels with values outside 0..1 too, which the float rule keeps.
inline void fillInput(PixelImage& in) {
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int c = 0; c < 4; ++c)
                in.pixel(x, y)[c] = (float)((x * 7 + y * 13 + c * 5) % 23) / 11.0f - 0.4f;
}

// The CPU renderer's float image of the frame.
inline void renderOnCpu(const RenderSettings& s, bool composite, PixelImage* input, PixelImage& out) {
    const ShadeContext context = contextFor(s);
    PF_LayerDef inWorld = input ? input->world() : PF_LayerDef{};
    PF_LayerDef outWorld = out.world();
    renderRowsFloat(context, composite, s.outputWidth, s.outputHeight, inWorld, outWorld);
}

// The frame as the float output path offers it to the GPU.
inline bool dispatchFrame(const RenderSettings& s, bool composite, PixelImage* input, PixelImage& out) {
    const GpuPatternParams p = makeGpuPatternParams(s, deriveFrameValues(s), composite);
    return dispatchGpu(out.bytes, composite && input ? input->bytes : nullptr, out.rowBytes,
                       composite && input ? input->rowBytes : 0, p);
}

// The frame render's float path: the GPU, and the CPU when it fails.
inline bool renderWithFallback(const RenderSettings& s, bool composite, PixelImage* input,
                               PixelImage& out) {
    if (gpuAvailable() && dispatchFrame(s, composite, input, out)) return true;
    renderOnCpu(s, composite, input, out);
    return false;
}

// Pixels of two images, compared bit for bit; the bytes after each row are not looked at.
inline ::testing::AssertionResult samePixels(PixelImage& a, PixelImage& b) {
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (std::memcmp(a.pixel(x, y), b.pixel(x, y), 16) != 0)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << "): " << a.pixel(x, y)[0] << " "
                       << a.pixel(x, y)[1] << " " << a.pixel(x, y)[2] << " " << a.pixel(x, y)[3]
                       << " against " << b.pixel(x, y)[0] << " " << b.pixel(x, y)[1] << " "
                       << b.pixel(x, y)[2] << " " << b.pixel(x, y)[3];
    return ::testing::AssertionSuccess();
}

}  // namespace gpu_test

// Every test starts and ends in a fresh cycle with no GPU objects alive, on a machine with a device.
class GpuCycle : public ::testing::Test {
protected:
    gpu_test::LogCapture log;
    void SetUp() override {
        releaseGpu();
        metal_standin::configure(gpu_test::machineWithDevice());
        metal_standin::setLogSink(gpu_test::LogCapture::sink, &log);
    }
    void TearDown() override {
        releaseGpu();
        const metal_standin::Counters c = metal_standin::counters();
        EXPECT_EQ(c.liveObjects, 0) << "objects not given back";
        EXPECT_EQ(c.autoreleasedWithoutPool, 0) << "objects autoreleased outside a pool";
        metal_standin::setLogSink(nullptr, nullptr);
        metal_standin::configure(metal_standin::Machine{});
    }
    void configure(const metal_standin::Machine& m) { metal_standin::configure(m); }
};
