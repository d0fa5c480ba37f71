// Whole frames through the loaded module: parameters, camera, pixel format, the derived values and
// the row loops, as the host drives a render.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "effect/effect_params.h"
#include "plugin_fixture.h"
#include "renderer/pixel_writers.h"
#include "sim_params.h"
#include "sim_worlds.h"

namespace {

using simhost::PixelDepth;

// Every frame test needs global setup and then parameter setup first. Parameter setup records the
// declared parameters that makeFrame builds its default parameter array from.
class FrameRender : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        simhost::CommandRecords setup = host.newRecords();
        ASSERT_EQ(send(PF_Cmd_GLOBAL_SETUP, setup), PF_Err_NONE);
        simhost::CommandRecords params = host.newRecords();
        ASSERT_EQ(send(PF_Cmd_PARAMS_SETUP, params), PF_Err_NONE);
    }

    // A frame of the given size and depth; input is the layer under the effect (zero pixels unless a
    // test fills it). downsample n hands over worlds of 1/n the size, as the host does.
    struct Frame {
        // The frame owns both worlds. The parameter array holds the input world's layer
        // definition, so the frame must outlive each render of it.
        std::unique_ptr<simhost::SimWorld> input, output;
        simhost::ParamArray params;
    };

    Frame makeFrame(PixelDepth depth, A_long w, A_long h) {
        Frame f;
        f.input = simhost::makeWorld(depth, w, h);
        // The output row gets 24 extra bytes, which paddingIntact checks after each render to
        // catch writes past a row's pixels.
        f.output = simhost::makeWorld(depth, w, h, w * (A_long)simhost::bytesPerPixel(depth) + 24);
        f.params = simhost::defaultParamArray(host.record.declaredParams(), f.input->def);
        return f;
    }

    PF_Err render(Frame& f, A_long downsample = 1) {
        simhost::CommandRecords records = host.newRecords();
        // The downsample factor is passed as the ratio 1/n on both axes. The worlds themselves
        // must already be 1/n the size.
        records.in.downsample_x = PF_RationalScale{1, (A_u_long)downsample};
        records.in.downsample_y = PF_RationalScale{1, (A_u_long)downsample};
        return host.send(PF_Cmd_RENDER, records, f.params.data(), &f.output->def);
    }

    // Small, busy scenes: Spacing 200 puts many elements in view of a small frame.
    void busyScene(Frame& f, A_long kind) {
        simhost::setPopup(f.params, ParamPatternType, kind);
        simhost::setFloatValue(f.params, ParamSpacing, 200.0);
        simhost::setFloatValue(f.params, ParamScale, 40.0);
    }
};

// Reads a pixel as float; this is only valid on Float-depth worlds.
PF_PixelFloat floatPixel(const simhost::SimWorld& w, A_long x, A_long y) { return *w.pixel<PF_PixelFloat>(x, y); }

ShadedPixel shaded(const PF_PixelFloat& p) { return ShadedPixel{p.alpha, p.red, p.green, p.blue}; }

// Counts the pixels with any coverage, meaning alpha above zero.
int coveredPixels(const simhost::SimWorld& w) {
    int n = 0;
    for (A_long y = 0; y < w.def.height; ++y)
        for (A_long x = 0; x < w.def.width; ++x) n += floatPixel(w, x, y).alpha > 0.0f;
    return n;
}

}  // namespace

class FrameRenderKinds : public FrameRender, public ::testing::WithParamInterface<A_long> {};

// The same scene is rendered at all three depths. Each float pixel, converted by writePixel8 and
// writePixel16, must match the integer frames byte for byte.
TEST_P(FrameRenderKinds, IntegerDepthsAreTheFloatFrameConvertedByTheWriters) {
    const A_long w = 40, h = 30;
    Frame f32 = makeFrame(PixelDepth::Float, w, h), f8 = makeFrame(PixelDepth::Bits8, w, h),
          f16 = makeFrame(PixelDepth::Bits16, w, h);
    for (Frame* f : {&f32, &f8, &f16}) {
        busyScene(*f, GetParam());
        ASSERT_EQ(render(*f), PF_Err_NONE);
        EXPECT_TRUE(simhost::paddingIntact(*f->output));
    }
    // Coverage must exceed 40 * 30 / 20 = 60 pixels, so the comparison below is not made over
    // mostly empty pixels.
    EXPECT_GT(coveredPixels(*f32.output), w * h / 20) << "the pattern is drawn";
    for (A_long y = 0; y < h; ++y)
        for (A_long x = 0; x < w; ++x) {
            const ShadedPixel s = shaded(floatPixel(*f32.output, x, y));
            ASSERT_GE(s.alpha, 0.0f);
            ASSERT_LE(s.alpha, 1.0f);
            // Red never exceeds alpha, allowing a 1e-6 slack.
            ASSERT_LE(s.red, s.alpha + 1e-6f);
            PF_Pixel8 e8;
            PF_Pixel16 e16;
            writePixel8(s, nullptr, &e8);
            writePixel16(s, nullptr, &e16);
            ASSERT_EQ(std::memcmp(&e8, f8.output->pixel<PF_Pixel8>(x, y), sizeof e8), 0) << x << "," << y;
            ASSERT_EQ(std::memcmp(&e16, f16.output->pixel<PF_Pixel16>(x, y), sizeof e16), 0) << x << "," << y;
        }
}

// Pattern kinds 1 through 5; 0 and 6 are covered by the transparent-black test.
INSTANTIATE_TEST_SUITE_P(AllKinds, FrameRenderKinds, ::testing::Values(1, 2, 3, 4, 5));

TEST_F(FrameRender, CompositeOnOriginalPutsThePatternOverTheInput) {
    const A_long w = 32, h = 24;
    Frame plain = makeFrame(PixelDepth::Float, w, h), over = makeFrame(PixelDepth::Float, w, h);
    busyScene(plain, 3);
    busyScene(over, 3);
    simhost::setCheckbox(over.params, ParamCompositeOnOriginal, true);
    // The input is opaque, and its blue runs 0 to 31/32 across the frame. For example, at x = 16
    // the blue is 0.5.
    for (A_long y = 0; y < h; ++y)
        for (A_long x = 0; x < w; ++x) *over.input->pixel<PF_PixelFloat>(x, y) = PF_PixelFloat{1.0f, 0.2f, 0.4f, (float)x / w};
    ASSERT_EQ(render(plain), PF_Err_NONE);
    ASSERT_EQ(render(over), PF_Err_NONE);
    for (A_long y = 0; y < h; ++y)
        for (A_long x = 0; x < w; ++x) {
            const PF_PixelFloat s = floatPixel(*plain.output, x, y), in = floatPixel(*over.input, x, y),
                                o = floatPixel(*over.output, x, y);
            ASSERT_FLOAT_EQ(o.alpha, 1.0f);
            // The output is the pattern over the input. With pattern alpha 0.25 and blue 0.1 over
            // input blue 0.5, blue is 0.1 + 0.5 * 0.75 = 0.475.
            ASSERT_NEAR(o.blue, s.blue + in.blue * (1.0f - s.alpha), 1e-6f);
        }
}

TEST_F(FrameRender, PatternTypesOutsideTheMenuAreTransparentBlack) {
    for (A_long kind : {0, 6}) {
        Frame f = makeFrame(PixelDepth::Bits8, 16, 12);
        simhost::setPopup(f.params, ParamPatternType, kind);
        // The first row's bytes are set nonzero, so leaving them unwritten would fail the zero
        // check below.
        std::memset(f.output->def.data, 0x7F, 12);  // something to overwrite
        ASSERT_EQ(render(f), PF_Err_NONE);
        for (A_long y = 0; y < 12; ++y)
            for (A_long x = 0; x < 16; ++x) {
                const PF_Pixel8 p = *f.output->pixel<PF_Pixel8>(x, y);
                ASSERT_EQ(p.alpha | p.red | p.green | p.blue, 0) << kind;
            }
    }
}

// A zero-height frame must still return success and leave the padding bytes alone.
TEST_F(FrameRender, NoRowsStillSucceedsAndWritesNothing) {
    Frame f = makeFrame(PixelDepth::Float, 16, 0);
    ASSERT_EQ(render(f), PF_Err_NONE);
    EXPECT_TRUE(simhost::paddingIntact(*f.output));
}

TEST_F(FrameRender, HalfResolutionShowsTheSameViewWithHalfThePixels) {
    // Large dots, offset by "Offset XY" (which the host scales with the resolution): the covered
    // share of the frame and its centre of mass stay where they were.
    auto measure = [&](A_long downsample, double& share, double& cx, double& cy) {
        // Full resolution is 96 x 64 with offset (130, 90). Half resolution is 48 x 32 with offset
        // (65, 45), as the host would scale it.
        const A_long w = 96 / downsample, h = 64 / downsample;
        Frame f = makeFrame(PixelDepth::Float, w, h);
        busyScene(f, 3);
        simhost::setFloatValue(f.params, ParamScale, 120.0);
        simhost::setPoint(f.params, ParamOffsetXY, simhost::toFixed(130 / downsample), simhost::toFixed(90 / downsample));
        ASSERT_EQ(render(f, downsample), PF_Err_NONE);
        double sum = 0, sx = 0, sy = 0;
        for (A_long y = 0; y < h; ++y)
            for (A_long x = 0; x < w; ++x) {
                const double a = floatPixel(*f.output, x, y).alpha;
                // Centres are measured in frame fractions at pixel centres, so the two resolutions
                // can be compared directly.
                sum += a, sx += a * (x + 0.5) / w, sy += a * (y + 0.5) / h;
            }
        ASSERT_GT(sum, 0);
        share = sum / (w * h), cx = sx / sum, cy = sy / sum;
    };
    double s1, x1, y1, s2, x2, y2;
    measure(1, s1, x1, y1);
    measure(2, s2, x2, y2);
    // The covered share may differ by 10% of itself, and the centre of mass by 1/32 of the frame
    // on each axis.
    EXPECT_NEAR(s2, s1, 0.1 * s1);
    EXPECT_NEAR(x2, x1, 1.0 / 32);
    EXPECT_NEAR(y2, y1, 1.0 / 32);
}

TEST_F(FrameRender, CropLowerPlaneSignFollowsCameraView) {
    // "-X" = 100 with the default camera: in camera view the plane lies at x = -100, so points left of
    // the view axis survive; in world axes it lies at x = +100 and everything left of it is cut.
    auto leftCoverage = [&](bool cameraView) {
        Frame f = makeFrame(PixelDepth::Float, 40, 30);
        busyScene(f, 2);
        simhost::setCheckbox(f.params, ParamCameraView, cameraView);
        simhost::setCheckbox(f.params, ParamCropNegXEnabled, true);
        simhost::setFloatValue(f.params, ParamCropNegX, 100.0);
        EXPECT_EQ(render(f), PF_Err_NONE);
        double left = 0;
        for (A_long y = 0; y < 30; ++y)
            for (A_long x = 0; x < 20; ++x) left += floatPixel(*f.output, x, y).alpha;
        return left;
    };
    EXPECT_GT(leftCoverage(true), 1.0);
    EXPECT_EQ(leftCoverage(false), 0.0);
}

TEST_F(FrameRender, WithoutTheWorldSuiteTheFrameIsEightBit) {
    Frame asked = makeFrame(PixelDepth::Bits8, 24, 16), unasked = makeFrame(PixelDepth::Bits8, 24, 16);
    busyScene(asked, 5);
    busyScene(unasked, 5);
    ASSERT_EQ(render(asked), PF_Err_NONE);
    // Only the second render runs without the world suite. Both frames are 8-bit, and their rows
    // must be identical.
    host.suites().remove(kPFWorldSuite, kPFWorldSuiteVersion2);
    ASSERT_EQ(render(unasked), PF_Err_NONE);
    for (A_long y = 0; y < 16; ++y)
        ASSERT_EQ(std::memcmp(asked.output->pixel<PF_Pixel8>(0, y), unasked.output->pixel<PF_Pixel8>(0, y), 24 * 4), 0);
}
