// The kernel's image against the CPU renderer's, pixel for pixel, through the whole dispatch.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gpu_fixture.h"
#include "gpu_scenes.h"

using namespace gpu_test;

namespace {

constexpr int kWidth = 48, kHeight = 32;
constexpr unsigned char kSentinel = 0xA7;

enum class Placement { Wrapped, CopiedLength, CopiedAlignment };

struct Output {
    const char* name;
    Placement placement;
    int rowBytes;
    size_t offset;
};

// Every pitch is larger than the row of 48 pixels (768 bytes). 1024 x 32 rows is eight pages;
// 800 x 32 rows is not a page multiple; an image 16 bytes off the page start is not page-aligned.
const Output kOutputs[] = {
    {"wrapped", Placement::Wrapped, 1024, 0},
    {"copied_length", Placement::CopiedLength, 800, 0},
    {"copied_alignment", Placement::CopiedAlignment, 1024, 16},
};

void PrintTo(const Output& o, std::ostream* os) { *os << o.name; }

}  // namespace

class KernelImage
    : public GpuCycle,
      public ::testing::WithParamInterface<std::tuple<Scene, bool, Output>> {};

TEST_P(KernelImage, EqualsTheCpuRenderersImage) {
    const auto [scene, composite, output] = GetParam();
    RenderSettings s = defaultSettings(kWidth, kHeight);
    scene.apply(s);

    PixelImage input(kWidth, kHeight, kWidth * 16 + 48, 0);
    fillInput(input);
    PixelImage expected(kWidth, kHeight, output.rowBytes, kSentinel, output.offset);
    renderOnCpu(s, composite, &input, expected);

    PixelImage out(kWidth, kHeight, output.rowBytes, kSentinel, output.offset);
    ASSERT_TRUE(dispatchFrame(s, composite, &input, out));
    EXPECT_TRUE(samePixels(out, expected));
    if (!composite) {
        bool drawn = false;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) drawn = drawn || expected.pixel(x, y)[0] != 0.0f;
        EXPECT_EQ(drawn, !scene.drawsNothing) << "a comparison of empty images shows nothing";
    }

    const metal_standin::Counters c = metal_standin::counters();
    EXPECT_EQ(c.dispatches, 1);
    EXPECT_EQ(c.buffersCopied, composite ? 2 : 1) << "the block, and the input when compositing";
    const bool wrapped = output.placement == Placement::Wrapped;
    EXPECT_EQ(c.buffersWrapped, wrapped ? 1 : 0);
    EXPECT_EQ(c.buffersMade, wrapped ? 0 : 1);
    // Wrapped or copied back, only pixels are written: the bytes after each row keep theirs.
    for (int y = 0; y < kHeight; ++y)
        for (int b = kWidth * 16; b < output.rowBytes; ++b)
            ASSERT_EQ(out.bytes[(size_t)y * output.rowBytes + b], kSentinel) << "row " << y << " byte " << b;
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, KernelImage,
    ::testing::Combine(::testing::ValuesIn(kScenes), ::testing::Bool(), ::testing::ValuesIn(kOutputs)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_composite_" : "_") + std::get<2>(info.param).name;
    });

// Threadgroups cut by the right and bottom edges: every pixel written once, none outside.
TEST_F(GpuCycle, PartialThreadgroupsCoverTheFrameExactly) {
    for (auto [w, h] : {std::pair{37, 5}, {1, 1}, {33, 40}}) {
        RenderSettings s = defaultSettings(w, h);
        s.patternType = PatternGrid;
        PixelImage input(w, h, w * 16, 0);
        fillInput(input);
        PixelImage expected(w, h, w * 16 + 16, kSentinel);
        renderOnCpu(s, true, &input, expected);
        PixelImage out(w, h, w * 16 + 16, kSentinel, 32);
        ASSERT_TRUE(dispatchFrame(s, true, &input, out)) << w << "x" << h;
        EXPECT_TRUE(samePixels(out, expected)) << w << "x" << h;
        const size_t end = (size_t)out.rowBytes * h;
        EXPECT_EQ(out.bytes[end], kSentinel) << "written past the last row";
    }
}

// The input is not copied, bound or read when the block does not ask for compositing.
TEST_F(GpuCycle, InputIsOnlyCopiedWhenCompositing) {
    RenderSettings s = defaultSettings(kWidth, kHeight);
    PixelImage input(kWidth, kHeight, kWidth * 16, 0);
    fillInput(input);
    PixelImage expected(kWidth, kHeight, kWidth * 16, 0);
    renderOnCpu(s, false, nullptr, expected);
    PixelImage out(kWidth, kHeight, kWidth * 16, kSentinel);
    const GpuPatternParams p = makeGpuPatternParams(s, deriveFrameValues(s), false);
    ASSERT_TRUE(dispatchGpu(out.bytes, input.bytes, out.rowBytes, input.rowBytes, p));
    EXPECT_TRUE(samePixels(out, expected));
    EXPECT_EQ(metal_standin::counters().buffersCopied, 1);
}
