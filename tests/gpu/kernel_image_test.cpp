// The kernel's image against the CPU renderer's, pixel for pixel, through the whole dispatch.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gpu_fixture.h"

using namespace gpu_test;

namespace {

constexpr int kWidth = 48, kHeight = 32;
constexpr unsigned char kSentinel = 0xA7;

struct Scene {
    const char* name;
    void (*apply)(RenderSettings& s);
};

void turnCamera(RenderSettings& s) {
    // A camera turned 30 degrees about y and moved off the origin.
    const float c = 0.8660254f, n = 0.5f;
    const float ax[3] = {c, 0.0f, -n}, ay[3] = {0.0f, 1.0f, 0.0f}, az[3] = {n, 0.0f, c};
    for (int i = 0; i < 3; ++i) {
        s.camAxisX[i] = ax[i];
        s.camAxisY[i] = ay[i];
        s.camAxisZ[i] = az[i];
    }
    s.camPos[0] = 130.0f;
    s.camPos[1] = -70.0f;
    s.camPos[2] = -400.0f;
}

const Scene kScenes[] = {
    {"lines", [](RenderSettings& s) { s.patternType = PatternLines; }},
    {"grid_rotated_scaled",
     [](RenderSettings& s) {
         s.patternType = PatternGrid;
         s.rotationX = 30.0f;
         s.rotationY = 20.0f;
         s.rotationZ = -10.0f;
         s.scaleX = 1.5f;
         s.scaleZ = 0.5f;
         s.spacing = 300.0f;
     }},
    {"dots_random",
     [](RenderSettings& s) {
         s.patternType = PatternDots;
         s.spacing = 200.0f;
         s.scale = 40.0f;
         s.randPosition = 0.5f;
         s.randScale = 0.5f;
         s.randVisibility = 0.3f;
         s.randColor = 0.6f;
         s.randOpacity = 0.4f;
         s.randPhase = 45.0f;
         s.seed = 7;
     }},
    {"cross_camera_crop",
     [](RenderSettings& s) {
         s.patternType = PatternCross;
         s.spacing = 150.0f;
         s.scale = 60.0f;
         s.crossWidth = 4.0f;
         s.cropNegXEnabled = s.cropPosYEnabled = s.cropPosZEnabled = true;
         s.cropNegX = 200.0f;
         s.cropPosY = 100.0f;
         s.cropPosZ = 1200.0f;
         s.cropFade = 80.0f;
     }},
    {"cube_world_crop",
     [](RenderSettings& s) {
         s.patternType = PatternCube;
         s.cameraView = false;
         s.spacing = 180.0f;
         s.scale = 70.0f;
         s.randRotation = 90.0f;
         s.cropNegZEnabled = s.cropPosXEnabled = true;
         s.cropNegZ = 300.0f;
         s.cropPosX = 250.0f;
         s.cropFade = 40.0f;
         turnCamera(s);
     }},
    {"grid_fades",
     [](RenderSettings& s) {
         s.patternType = PatternGrid;
         s.depth = 1500.0f;
         s.depthFade = 1000.0f;
         s.opacity = 0.7f;
         s.colorR = 0.2f;
         s.colorG = 0.9f;
         s.colorB = 0.5f;
     }},
    {"dots_offset_turned",
     [](RenderSettings& s) {
         s.patternType = PatternDots;
         s.spacing = 250.0f;
         s.scale = 50.0f;
         s.offsetX = 60.0f;
         s.offsetY = -35.0f;
         s.offsetZ = 90.0f;
         s.randRotation = 200.0f;
         turnCamera(s);
     }},
    {"cube_element_cap",
     [](RenderSettings& s) {
         s.patternType = PatternCube;
         s.spacing = 120.0f;
         s.scale = 50.0f;
         s.maxElements = 3;
     }},
    {"unknown_kind", [](RenderSettings& s) { s.patternType = 9; }},
};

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

void PrintTo(const Scene& s, std::ostream* os) { *os << s.name; }
void PrintTo(const Output& o, std::ostream* os) { *os << o.name; }

}  // namespace

class KernelImage
    : public GpuCycle,
      public ::testing::WithParamInterface<std::tuple<Scene, bool, Output>> {};

TEST_P(KernelImage, EqualsTheCpuRenderersImage) {
    const auto [scene, composite, output] = GetParam();
    RenderSettings s = defaultSettings(kWidth, kHeight);
    scene.apply(s);

    FloatImage input(kWidth, kHeight, kWidth * 16 + 48, 0);
    fillInput(input);
    FloatImage expected(kWidth, kHeight, output.rowBytes, kSentinel, output.offset);
    renderOnCpu(s, composite, &input, expected);

    FloatImage out(kWidth, kHeight, output.rowBytes, kSentinel, output.offset);
    ASSERT_TRUE(dispatchFrame(s, composite, &input, out));
    EXPECT_TRUE(samePixels(out, expected));

    const metal_standin::Counters c = metal_standin::counters();
    EXPECT_EQ(c.dispatches, 1);
    EXPECT_EQ(c.buffersCopied, composite ? 2 : 1) << "the block, and the input when compositing";
    const bool wrapped = output.placement == Placement::Wrapped;
    EXPECT_EQ(c.buffersWrapped, wrapped ? 1 : 0);
    EXPECT_EQ(c.buffersMade, wrapped ? 0 : 1);
    // Wrapped, the kernel writes pixels only; copied back, whole rows come from the new buffer.
    const unsigned char padding = wrapped ? kSentinel : 0;
    for (int y = 0; y < kHeight; ++y)
        for (int b = kWidth * 16; b < output.rowBytes; ++b)
            ASSERT_EQ(out.bytes[(size_t)y * output.rowBytes + b], padding) << "row " << y << " byte " << b;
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
        FloatImage input(w, h, w * 16, 0);
        fillInput(input);
        FloatImage expected(w, h, w * 16 + 16, kSentinel);
        renderOnCpu(s, true, &input, expected);
        FloatImage out(w, h, w * 16 + 16, kSentinel, 32);
        ASSERT_TRUE(dispatchFrame(s, true, &input, out)) << w << "x" << h;
        EXPECT_TRUE(samePixels(out, expected)) << w << "x" << h;
        const size_t end = (size_t)out.rowBytes * h;
        EXPECT_EQ(out.bytes[end], kSentinel) << "written past the last row";
    }
}

// The input is not copied, bound or read when the block does not ask for compositing.
TEST_F(GpuCycle, InputIsOnlyCopiedWhenCompositing) {
    RenderSettings s = defaultSettings(kWidth, kHeight);
    FloatImage input(kWidth, kHeight, kWidth * 16, 0);
    fillInput(input);
    FloatImage expected(kWidth, kHeight, kWidth * 16, 0);
    renderOnCpu(s, false, nullptr, expected);
    FloatImage out(kWidth, kHeight, kWidth * 16, kSentinel);
    const GpuPatternParams p = makeGpuPatternParams(s, deriveFrameValues(s), false);
    ASSERT_TRUE(dispatchGpu(out.bytes, input.bytes, out.rowBytes, input.rowBytes, p));
    EXPECT_TRUE(samePixels(out, expected));
    EXPECT_EQ(metal_standin::counters().buffersCopied, 1);
}
