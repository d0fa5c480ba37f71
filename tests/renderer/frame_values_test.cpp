#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "renderer/frame_values.h"
#include "shade_fixture.h"

TEST(RotationFromEuler, ZeroAnglesGiveTheIdentity) {
    float m[9];
    rotationFromEuler(0, 0, 0, m);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], identity[i]) << i;
}

TEST(RotationFromEuler, NinetyDegreesAboutXAlone) {
    float m[9];
    rotationFromEuler(90, 0, 0, m);
    const float expected[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
}

TEST(RotationFromEuler, ConvertsDegreesTheWayOfItsPlatform) {
    // 90 degrees lands on one of the two floats around pi/2, depending on the conversion: pi times
    // the angle over 180 gives 0x1.921fb6p+0, the Windows build's one multiplication with 0.017453294
    // the next float up. Their cosines, the first element, lie far apart (independent values).
    float m[9];
    rotationFromEuler(0, 90, 0, m);
#if defined(_WIN32)
    EXPECT_NEAR(m[0], -1.6292068e-07f, 1e-13f);
#else
    EXPECT_NEAR(m[0], -4.3711388e-08f, 1e-13f);
#endif
}

TEST(RotationFromEuler, IsTheTransposeOfZYXComposition) {
    // Against an independent composition in double: Rz(z) * Ry(y) * Rx(x), transposed.
    const double x = 0.3, y = -1.1, z = 2.0;
    const double Rx[9] = {1, 0, 0, 0, cos(x), -sin(x), 0, sin(x), cos(x)};
    const double Ry[9] = {cos(y), 0, sin(y), 0, 1, 0, -sin(y), 0, cos(y)};
    const double Rz[9] = {cos(z), -sin(z), 0, sin(z), cos(z), 0, 0, 0, 1};
    auto mul = [](const double* a, const double* b, double* out) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
    };
    double zy[9], zyx[9];
    mul(Rz, Ry, zy);
    mul(zy, Rx, zyx);
    const double pi = std::acos(-1.0);  // M_PI is not standard C++ (mingw hides it)
    float m[9];
    rotationFromEuler((float)(x * 180 / pi), (float)(y * 180 / pi), (float)(z * 180 / pi), m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[3 * r + c], zyx[3 * c + r], 1e-6) << r << c;
}

TEST(FrameValues, AspectCountsAHeightBelowOneAsOne) {
    for (auto [h, aspect] : {std::pair{0, 64.0f}, {1, 64.0f}, {32, 2.0f}}) {
        const FrameValues f = deriveFrameValues(defaultSettings(64, h));
        EXPECT_EQ(f.aspect, aspect) << h;
    }
}

// A preview reduced by 1/2 across and 1/4 down keeps the composition's view: its pixels are twice as
// tall as wide. A value no host can mean leaves the pixels square.
TEST(FrameValues, AspectIsTheCompositionsForPixelsOfAnyShape) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (auto [w, h, pixel, aspect] : {std::tuple{960, 270, 0.5f, 1920.0f / 1080.0f}, {1920, 270, 0.25f, 1920.0f / 1080.0f},
                                       {480, 1080, 4.0f, 1920.0f / 1080.0f}, {64, 32, 0.0f, 2.0f},
                                       {64, 32, -1.0f, 2.0f}, {64, 32, nan, 2.0f}, {64, 32, inf, 2.0f}}) {
        RenderSettings s = defaultSettings(w, h);
        s.pixelAspect = pixel;
        EXPECT_FLOAT_EQ(deriveFrameValues(s).aspect, aspect) << w << "x" << h << " " << pixel;
    }
}

TEST(FrameValues, InverseScalesFloorTheFactorAtOneHundredth) {
    RenderSettings s = defaultSettings();
    s.scaleX = 0.0f;
    s.scaleY = 0.001f;
    s.scaleZ = 2.0f;
    const FrameValues f = deriveFrameValues(s);
    EXPECT_FLOAT_EQ(f.invScaleX, 100.0f);
    EXPECT_FLOAT_EQ(f.invScaleY, 100.0f);
    EXPECT_FLOAT_EQ(f.invScaleZ, 0.5f);
    EXPECT_EQ(f.elemRadius, 1.0f);  // from the unfloored factors: 0 * 10 * 0.5 is below 1
}

struct CropBoundCase {
    bool cameraView, enabled;
    float entry, minBound;
};

class CropBounds : public ::testing::TestWithParam<CropBoundCase> {};

TEST_P(CropBounds, LowerDistancesAreNegatedOnlyInCameraView) {
    const CropBoundCase k = GetParam();
    RenderSettings s = defaultSettings();
    s.cameraView = k.cameraView;
    s.cropNegXEnabled = s.cropNegYEnabled = s.cropNegZEnabled = k.enabled;
    s.cropPosXEnabled = k.enabled;
    s.cropNegX = s.cropNegY = s.cropNegZ = k.entry;
    s.cropPosX = 100.0f;
    const FrameValues f = deriveFrameValues(s);
    EXPECT_EQ(f.cropMinX, k.minBound);
    EXPECT_EQ(f.cropMinY, k.minBound);
    EXPECT_EQ(f.cropMinZ, k.minBound);
    EXPECT_EQ(f.cropMaxX, k.enabled ? 100.0f : 1e30f);
    EXPECT_EQ(f.cropMaxZ, 1e30f);
}

INSTANTIATE_TEST_SUITE_P(Modes, CropBounds,
                         ::testing::Values(CropBoundCase{true, true, 100, -100}, CropBoundCase{false, true, 100, 100},
                                           CropBoundCase{false, true, -100, -100}, CropBoundCase{true, false, 100, -1e30f},
                                           CropBoundCase{false, false, 100, -1e30f}));

TEST(FrameValues, OffsetZMovesOnlyTheWorldZOffset) {
    RenderSettings s = defaultSettings();
    // a rotated camera: x axis along world z, z axis along world -x
    s.camAxisX[0] = 0; s.camAxisX[2] = 1;
    s.camAxisZ[0] = -1; s.camAxisZ[2] = 0;
    s.offsetX = 30.0f;
    s.offsetY = -20.0f;
    const FrameValues before = deriveFrameValues(s);
    s.offsetZ = 100.0f;
    const FrameValues after = deriveFrameValues(s);
    EXPECT_EQ(after.worldOffsetX, before.worldOffsetX);
    EXPECT_EQ(after.worldOffsetY, before.worldOffsetY);
    EXPECT_EQ(after.worldOffsetZ, before.worldOffsetZ + 100.0f);
    EXPECT_EQ(before.worldOffsetZ, 30.0f);
}

TEST(FrameValues, DepthStepsAreCappedAt4096) {
    RenderSettings s = defaultSettings();
    s.depth = 3000.0f;  // radius 5: 600 steps
    EXPECT_EQ(deriveFrameValues(s).depthSteps, 600);
    s.depth = 10000.0f;
    s.scale = 0.1f;  // radius floored at 1: 10000 steps, capped
    EXPECT_EQ(deriveFrameValues(s).depthSteps, 4096);
}

TEST(FrameValues, ViewAxisInPatternSpaceFollowsRotationAndScale) {
    RenderSettings s = defaultSettings();
    s.rotationX = 90.0f;
    s.scaleY = 2.0f;
    const ShadeContext f = contextFor(s);
    EXPECT_NEAR(f.patternViewX, 0.0f, 1e-6f);
    EXPECT_NEAR(f.patternViewY, 0.5f, 1e-6f);  // camera z maps to pattern y, halved by scale Y
    EXPECT_NEAR(f.patternViewZ, 0.0f, 1e-6f);
    EXPECT_NEAR(f.patternViewLenSq, 0.25f, 1e-6f);
}
