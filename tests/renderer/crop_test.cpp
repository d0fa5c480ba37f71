#include <gtest/gtest.h>

#include "renderer/shade/crop.h"
#include "shade_fixture.h"

namespace {

// World-axis crop (Camera View off) with the given bounds on x and fade on every axis.
ShadeContext worldCrop(const RenderSettings& s, float lo, float hi, float fade) {
    ShadeContext c = contextFor(s);
    c.cameraView = false;
    c.cropMinX = lo;
    c.cropMaxX = hi;
    c.cropFadeX = c.cropFadeY = c.cropFadeZ = fade;
    return c;
}

}  // namespace

struct CropCase {
    const char* what;
    float lo, hi, fade, x;
    float weight;
};

class CropWeightTable : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropWeightTable, WeighsTheCoordinate) {
    const CropCase k = GetParam();
    const RenderSettings s = defaultSettings();
    const ShadeContext c = worldCrop(s, k.lo, k.hi, k.fade);
    EXPECT_FLOAT_EQ(cropWeight(c, k.x, 0.0f, 0.0f), k.weight) << k.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CropWeightTable,
    ::testing::Values(CropCase{"exactly on the lower bound", -100, 100, 0, -100, 1},
                      CropCase{"exactly on the upper bound", -100, 100, 0, 100, 1},
                      CropCase{"hard cut just outside", -100, 100, 0, 100.01f, 0},
                      CropCase{"half the fade beyond", -100, 100, 50, 125, 0.5f},
                      CropCase{"a whole fade beyond", -100, 100, 50, 150, 0},
                      CropCase{"inside with a fade", -100, 100, 50, 0, 1},
                      // a lower bound above the upper bound: both factors apply
                      CropCase{"crossed bounds", 20, -20, 40, 0, 0.25f},
                      CropCase{"planes off", -1e30f, 1e30f, 0, 4e9f, 1}));

TEST(CropWeight, TwoAxesMultiply) {
    const RenderSettings s = defaultSettings();
    ShadeContext c = worldCrop(s, -100, 100, 50);
    c.cropMaxY = 100;
    EXPECT_FLOAT_EQ(cropWeight(c, 125, 125, 0), 0.25f);
}

TEST(CropWeight, HardCutStopsAtTheFirstAxis) {
    const RenderSettings s = defaultSettings();
    ShadeContext c = worldCrop(s, -100, 100, 0);
    c.cropMaxY = -1e30f;  // y would cut everything too; x already does
    EXPECT_EQ(cropWeight(c, 500, 0, 0), 0.0f);
    EXPECT_EQ(cropWeight(c, 0, 0, 0), 0.0f);  // now y cuts
}

TEST(CropWeight, CameraViewMeasuresFromTheCameraAlongItsAxes) {
    RenderSettings s = defaultSettings();
    s.camPos[0] = 1000.0f;
    // camera x axis pointing along world -x, length 2 (axes are not normalised)
    s.camAxisX[0] = -2.0f;
    ShadeContext c = contextFor(s);
    c.cropMinX = -100.0f;  // camera-space x >= -100
    EXPECT_FLOAT_EQ(cropWeight(c, 1000.0f + 50.0f, 0, 0), 1.0f);   // x_cam = -100: on the bound
    EXPECT_FLOAT_EQ(cropWeight(c, 1000.0f + 51.0f, 0, 0), 0.0f);   // x_cam = -102
}
