// Parameter values into RenderSettings: each conversion, with the parameters as the effect itself
// declares them and the host delivers them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "effect/effect_params.h"
#include "effect/render_settings.h"
#include "sim_host.h"
#include "sim_params.h"

using simhost::toFixed;

// SetUp declares the effect's parameters into host.record, builds their defaults against the
// 1920×1080 input, then takes fresh records for reading.
class RenderSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        simhost::CommandRecords r = host.newRecords();
        // defaultParamArray needs the declarations this call records, so it must succeed first.
        ASSERT_EQ(addEffectParams(&r.in, &r.out), PF_Err_NONE);
        // The input world is passed because the point parameter's default depends on the layer,
        // here its centre at 960, 540.
        params = simhost::defaultParamArray(host.record.declaredParams(), input->def);
        records = host.newRecords();
    }

    void TearDown() override { EXPECT_EQ(host.record.trapHits(), std::vector<std::string>{}); }

    // The output world supplies outputWidth and outputHeight.
    RenderSettings read() { return readRenderSettings(params.data(), &records.in, &output->def); }

    simhost::SimHost host;
    // Member initialisers run before SetUp, so both worlds exist when SetUp reads input.
    std::unique_ptr<simhost::SimWorld> input = simhost::makeWorld(simhost::PixelDepth::Bits8, 1920, 1080);
    std::unique_ptr<simhost::SimWorld> output = simhost::makeWorld(simhost::PixelDepth::Bits8, 1920, 1080);
    simhost::ParamArray params;
    simhost::CommandRecords records;
};

TEST_F(RenderSettingsTest, AFreshEffectReadsItsDefaults) {
    const RenderSettings s = read();
    EXPECT_EQ(s.patternType, PatternGrid);
    EXPECT_EQ(s.spacing, 500.0f);
    EXPECT_EQ(s.scale, 10.0f);
    EXPECT_EQ(s.depth, 3000.0f);
    EXPECT_EQ(s.colorR, 1.0f);
    EXPECT_EQ(s.colorG, 1.0f);
    EXPECT_EQ(s.colorB, 1.0f);
    EXPECT_EQ(s.opacity, 1.0f);
    EXPECT_EQ(s.depthFade, 500.0f);
    EXPECT_EQ(s.crossWidth, 0.0f);
    EXPECT_EQ(s.rotationX, 0.0f);
    EXPECT_EQ(s.scaleX, 1.0f);
    EXPECT_EQ(s.scaleY, 1.0f);
    EXPECT_EQ(s.scaleZ, 1.0f);
    EXPECT_EQ(s.offsetX, 910.0f);  // the layer's centre, 960, less 50
    // 540 less 50.
    EXPECT_EQ(s.offsetY, 490.0f);
    EXPECT_EQ(s.offsetZ, 0.0f);
    EXPECT_EQ(s.seed, 0);
    EXPECT_TRUE(s.cameraView);
    EXPECT_FALSE(s.cropNegXEnabled || s.cropPosXEnabled || s.cropNegYEnabled || s.cropPosYEnabled ||
                 s.cropNegZEnabled || s.cropPosZEnabled);
    EXPECT_EQ(s.maxElements, 65536);
    EXPECT_FALSE(s.compositeOnOriginal);
    EXPECT_EQ(s.outputWidth, 1920);
    EXPECT_EQ(s.outputHeight, 1080);
    // The camera is filled afterwards, from the host.
    EXPECT_EQ(s.fov, 0.0f);
    EXPECT_EQ(s.camAxisX[0], 0.0f);
}

// Percent sliders are divided by 100: 200 gives 2.
TEST_F(RenderSettingsTest, UniformScaleCopiesScaleXIntoYAndZ) {
    setFloatValue(params, ParamScaleX, 200);
    setFloatValue(params, ParamScaleY, 50);
    setFloatValue(params, ParamScaleZ, 75);
    RenderSettings s = read();
    EXPECT_EQ(s.scaleX, 2.0f);
    EXPECT_EQ(s.scaleY, 2.0f);
    EXPECT_EQ(s.scaleZ, 2.0f);

    // With uniform scale off, Y and Z keep their own values: 50 gives 0.5 and 75 gives 0.75.
    setCheckbox(params, ParamUniformScale, false);
    s = read();
    EXPECT_EQ(s.scaleX, 2.0f);
    EXPECT_EQ(s.scaleY, 0.5f);
    EXPECT_EQ(s.scaleZ, 0.75f);
}

TEST_F(RenderSettingsTest, PercentagesAreDividedInDoubleBeforeTheFloatConversion) {
    // 0.7 / 100 rounded once is 0.007f; dividing the float 0.7f by 100 would round twice and miss it.
    setFloatValue(params, ParamOpacity, 0.7);
    setFloatValue(params, ParamRandVisibility, 1.3);
    const RenderSettings s = read();
    EXPECT_EQ(s.opacity, 0.007f);
    // In the same way, 1.3 / 100 gives 0.013f.
    EXPECT_EQ(s.randVisibility, 0.013f);
}

struct OffsetCase {
    const char* name;
    PF_Fixed x, y;
    PF_RationalScale downX, downY;
    float offsetX, offsetY;
    // For example, one pixel spanning 2 across and 4 down has an aspect of 2 / 4 = 0.5.
    float pixelAspect;  // full-resolution pixels across over those down that one pixel spans
};

class OffsetTest : public RenderSettingsTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(OffsetTest, PointBecomesFullResolutionPixelsLessFiftyAndPixelsTakeTheirShape) {
    const OffsetCase& c = GetParam();
    setPoint(params, ParamOffsetXY, c.x, c.y);
    records.in.downsample_x = c.downX;
    records.in.downsample_y = c.downY;
    const RenderSettings s = read();
    EXPECT_EQ(s.offsetX, c.offsetX);
    EXPECT_EQ(s.offsetY, c.offsetY);
    EXPECT_EQ(s.pixelAspect, c.pixelAspect);
}

// Worked through: at 1/2 across and 1/4 down, 480 × 2 − 50 = 910 and 135 × 4 − 50 = 490. A 0/2
// across is read as a factor of 1, so 480 − 50 = 430, with an aspect of 1 / 2 = 0.5. A -1/2 down
// gives 270 − 50 = 220, with an aspect of 2 / 1 = 2. 0x8000 is 0.5 and -0x18000 is -1.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, OffsetTest,
    ::testing::Values(OffsetCase{"FullResolution", toFixed(960), toFixed(540), {1, 1}, {1, 1}, 910.0f, 490.0f, 1.0f},
                      OffsetCase{"HalfResolution", toFixed(480), toFixed(270), {1, 2}, {1, 2}, 910.0f, 490.0f, 1.0f},
                      OffsetCase{"HalfAcrossQuarterDown", toFixed(480), toFixed(135), {1, 2}, {1, 4}, 910.0f, 490.0f, 0.5f},
                      OffsetCase{"ZeroNumCountsAsOne", toFixed(480), toFixed(270), {0, 2}, {1, 2}, 430.0f, 490.0f, 0.5f},
                      OffsetCase{"NegativeNumCountsAsOne", toFixed(480), toFixed(270), {1, 2}, {-1, 2}, 910.0f, 220.0f, 2.0f},
                      OffsetCase{"Fractional", 0x8000, -0x18000, {1, 1}, {1, 1}, -49.5f, -51.5f, 1.0f}),
    [](const ::testing::TestParamInfo<OffsetCase>& info) { return std::string(info.param.name); });

TEST_F(RenderSettingsTest, SeedAndMaxElementsTruncateTowardZero) {
    setFloatValue(params, ParamSeed, 12.7);
    setFloatValue(params, ParamMaxElements, 65536.9);
    const RenderSettings s = read();
    // 65536.9 becomes 65536, which equals the default.
    EXPECT_EQ(s.seed, 12);
    EXPECT_EQ(s.maxElements, 65536);
}

// Values an expression can give a slider, whatever its valid range: every conversion stays defined
// (the sanitizer build checks that) and the integers saturate.
struct ExtremeCase {
    const char* name;
    double value;
    int32_t truncated;
};

class ExtremeSliderTest : public RenderSettingsTest, public ::testing::WithParamInterface<ExtremeCase> {};

// Spacing is a plain cast to float, which overflows to signed infinity beyond 1e39, above FLT_MAX.
// Opacity is checked only for being NaN or not.
TEST_P(ExtremeSliderTest, IntegersSaturateAndFloatsFollowIeee) {
    const ExtremeCase& c = GetParam();
    setFloatValue(params, ParamSeed, c.value);
    setFloatValue(params, ParamMaxElements, c.value);
    setFloatValue(params, ParamSpacing, c.value);
    setFloatValue(params, ParamOpacity, c.value);
    const RenderSettings s = read();
    EXPECT_EQ(s.seed, c.truncated);
    EXPECT_EQ(s.maxElements, c.truncated);
    if (std::isnan(c.value)) {
        EXPECT_TRUE(std::isnan(s.spacing));
    } else if (std::fabs(c.value) > 1e39) {
        EXPECT_EQ(s.spacing, c.value > 0 ? HUGE_VALF : -HUGE_VALF);
    } else {
        EXPECT_EQ(s.spacing, static_cast<float>(c.value));
    }
    EXPECT_EQ(std::isnan(s.opacity), std::isnan(c.value));
}

// Truncation comes before saturation: 2147483647.9 becomes INT32_MAX and -2147483648.9 becomes
// INT32_MIN, while 2^31 already saturates.
INSTANTIATE_TEST_SUITE_P(
    Values, ExtremeSliderTest,
    ::testing::Values(ExtremeCase{"NaN", std::numeric_limits<double>::quiet_NaN(), 0},
                      ExtremeCase{"PlusInfinity", HUGE_VAL, INT32_MAX},
                      ExtremeCase{"MinusInfinity", -HUGE_VAL, INT32_MIN},
                      ExtremeCase{"Huge", 1e300, INT32_MAX},
                      ExtremeCase{"MinusHuge", -1e300, INT32_MIN},
                      ExtremeCase{"JustAboveInt32", 2147483648.0, INT32_MAX},
                      ExtremeCase{"LargestInt32", 2147483647.9, INT32_MAX},
                      ExtremeCase{"SmallestInt32", -2147483648.9, INT32_MIN},
                      ExtremeCase{"NegativeFraction", -12.7, -12}),
    [](const ::testing::TestParamInfo<ExtremeCase>& info) { return std::string(info.param.name); });

TEST_F(RenderSettingsTest, ColourIgnoresItsAlpha) {
    // PF_Pixel's fields run alpha, red, green, blue, so alpha is 0 and must not scale the colour.
    setColor(params, ParamColor, PF_Pixel{0, 255, 128, 0});
    const RenderSettings s = read();
    EXPECT_EQ(s.colorR, 1.0f);
    EXPECT_EQ(s.colorG, 128.0f / 255.0f);
    EXPECT_NEAR(s.colorG, 0.50196, 1e-5);
    EXPECT_EQ(s.colorB, 0.0f);
}

TEST_F(RenderSettingsTest, AnglesAreSixteenSixteenDegrees) {
    // 16.16 fixed point: -5898240 / 65536 = -90.
    setAngle(params, ParamRotationX, -5898240);
    setAngle(params, ParamRotationZ, toFixed(45) + 0x8000);
    // 720 degrees is not wrapped into one turn.
    setAngle(params, ParamRandPhase, toFixed(720));
    const RenderSettings s = read();
    EXPECT_EQ(s.rotationX, -90.0f);
    EXPECT_EQ(s.rotationZ, 45.5f);
    EXPECT_EQ(s.randPhase, 720.0f);
}

TEST_F(RenderSettingsTest, CropDistancesAreStoredEvenWhenTheirSideIsOff) {
    setFloatValue(params, ParamCropNegX, 200);
    // A negative distance is kept as it is.
    setFloatValue(params, ParamCropPosZ, -300);
    setCheckbox(params, ParamCropPosZEnabled, true);
    const RenderSettings s = read();
    EXPECT_EQ(s.cropNegX, 200.0f);
    EXPECT_FALSE(s.cropNegXEnabled);
    EXPECT_EQ(s.cropPosZ, -300.0f);
    EXPECT_TRUE(s.cropPosZEnabled);
}

TEST_F(RenderSettingsTest, PopupItemIsThePatternType) {
    setPopup(params, ParamPatternType, 3);
    // Popup item 3 maps to PatternDots.
    EXPECT_EQ(read().patternType, PatternDots);
}

TEST_F(RenderSettingsTest, AnyNonZeroCheckboxValueIsOn) {
    // The raw field is written directly, giving a value setCheckbox would never produce.
    params[ParamCompositeOnOriginal].u.bd.value = -5;
    params[ParamCameraView].u.bd.value = 0;
    const RenderSettings s = read();
    EXPECT_TRUE(s.compositeOnOriginal);
    EXPECT_FALSE(s.cameraView);
}

TEST_F(RenderSettingsTest, OutputSizeIsTheOutputWorlds) {
    // The output world differs from the input in both size and depth; only its size is read.
    auto small = simhost::makeWorld(simhost::PixelDepth::Float, 960, 540);
    const RenderSettings s = readRenderSettings(params.data(), &records.in, &small->def);
    EXPECT_EQ(s.outputWidth, 960);
    EXPECT_EQ(s.outputHeight, 540);
}
