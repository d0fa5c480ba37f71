// Whole frames through the CPU row loops, for what only a frame shows: lone specks in empty space, and
// frames that must come out byte for byte alike.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "renderer/row_loops.h"
#include "renderer/shade/shade_pixel.h"
#include "shade_fixture.h"

namespace {

// The frame as the row loop of the given pixel type writes it.
template <typename Pixel>
std::vector<Pixel> renderFrame(const RenderSettings& s) {
    const ShadeContext c = contextFor(s);
    std::vector<Pixel> pixels((size_t)s.outputWidth * (size_t)s.outputHeight);
    PF_LayerDef out =
        worldOver(pixels.data(), (A_long)(s.outputWidth * sizeof(Pixel)), s.outputWidth, s.outputHeight);
    const PF_LayerDef noInput{};
    if constexpr (sizeof(Pixel) == sizeof(PF_Pixel8)) {
        renderRows8(c, false, s.outputWidth, s.outputHeight, noInput, out);
    } else {
        renderRowsFloat(c, false, s.outputWidth, s.outputHeight, noInput, out);
    }
    return pixels;
}

// The pixels of an 8-bit frame with some alpha whose eight neighbours (those inside the frame) have
// none: tubes and spheres cover a pixel only together with a neighbour, unless they are far elements
// smaller than a pixel, which these frames do not hold.
int loneSpecks(const RenderSettings& s) {
    const std::vector<PF_Pixel8> pixels = renderFrame<PF_Pixel8>(s);
    const int w = s.outputWidth, h = s.outputHeight;
    auto alpha = [&](int x, int y) { return pixels[(size_t)y * (size_t)w + (size_t)x].alpha; };
    int lone = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (alpha(x, y) == 0) continue;
            bool alone = true;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    const bool inside = nx >= 0 && ny >= 0 && nx < w && ny < h;
                    if ((dx != 0 || dy != 0) && inside && alpha(nx, ny) != 0) alone = false;
                }
            }
            lone += alone ? 1 : 0;
        }
    }
    return lone;
}

// Thick tilted lines seen from among them, in a tiny frame whose wide footprint gives every line a
// wide fringe.
RenderSettings tiltedLinesFrame() {
    RenderSettings s = defaultSettings(48, 27);
    s.spacing = 286.9f;
    s.scale = 43.6f;
    s.randRotation = 64.8f;
    s.depth = 830.2f;
    s.rotationX = -68.3f;
    s.rotationY = 159.4f;
    s.rotationZ = 161.7f;
    s.offsetX = 58.8f;
    s.offsetY = 336.9f;
    s.offsetZ = -905.1f;
    return s;
}

// The effect's default frame of the given size: its Offset XY point rests at the layer's centre, which
// lies 50 units short of it on both axes.
RenderSettings compDefault(int width, int height, zl_i32 patternType) {
    RenderSettings s = defaultSettings(width, height);
    s.patternType = patternType;
    s.offsetX = 0.5f * (float)width - 50.0f;
    s.offsetY = 0.5f * (float)height - 50.0f;
    return s;
}

}  // namespace

// Only the ray's backward extension passes elements whose closest approach lies behind the camera;
// none of them may leave a speck in empty space.
TEST(WholeFrame, ElementsBehindTheCameraLeaveNoLoneSpecks) {
    struct Case {
        const char* what;
        RenderSettings s;
    };
    RenderSettings lines = compDefault(960, 540, PatternLines);
    lines.rotationY = 60.0f;
    lines.scale = 20.0f;
    const Case cases[] = {{"default grid", compDefault(1920, 1080, PatternGrid)},
                          {"default grid, half size", compDefault(960, 540, PatternGrid)},
                          {"default dots, half size", compDefault(960, 540, PatternDots)},
                          {"lines turned about y", lines}};
    for (const Case& k : cases) EXPECT_EQ(loneSpecks(k.s), 0) << k.what;
}

// The camera lies outside every line's fringe, so no pixel's ray may record a hit at its origin.
TEST(WholeFrame, NoPixelRecordsAHitAtTheCameraWhenItLiesOutsideEveryFringe) {
    const RenderSettings s = tiltedLinesFrame();
    const ShadeContext c = contextFor(s);
    int atOrigin = 0;
    for (int y = 0; y < s.outputHeight; ++y) {
        for (int x = 0; x < s.outputWidth; ++x) {
            PixelRay ray;
            ASSERT_TRUE(makePixelRay(c, x, y, ray));
            HitList hits;
            hits.count = 0;
            collectHits(c, ray, hits);
            for (int i = 0; i < hits.count; ++i) atOrigin += hits.depth[i] == 0.0f ? 1 : 0;
        }
    }
    EXPECT_EQ(atOrigin, 0);
}

// A negative Random Rotation turns nothing, and so draws the frame of none.
TEST(WholeFrame, NegativeRandomRotationDrawsTheFrameOfNone) {
    for (zl_i32 type = PatternLines; type <= PatternCube; ++type) {
        RenderSettings s = defaultSettings(240, 135);
        s.patternType = type;
        const std::vector<PF_PixelFloat> none = renderFrame<PF_PixelFloat>(s);
        for (float amount : {-30.0f, -180.0f}) {
            s.randRotation = amount;
            const std::vector<PF_PixelFloat> frame = renderFrame<PF_PixelFloat>(s);
            EXPECT_EQ(std::memcmp(frame.data(), none.data(), frame.size() * sizeof(PF_PixelFloat)), 0)
                << "pattern " << type << ", Random Rotation " << amount;
        }
    }
}
