/*
 * Tests writePixel8, writePixel16 and writePixelFloat, which turn a shaded pixel into a host
 * pixel: with a null input they write the shaded value alone, and with an input they composite the
 * shaded pixel over it. Cases cover code rounding and clamping, pass-through under a transparent
 * pixel, opaque inputs and the 16-bit range cap.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/pixel_writers.h"

namespace {
ShadedPixel grey(float v) { return ShadedPixel{v, v, v, v}; }
}  // namespace

struct CodeCase {
    float shaded;
    int code8, code16;
};

class WriterCodes : public ::testing::TestWithParam<CodeCase> {};

// Both depths scale and truncate: 0.5 gives 127.5, so 127, in 8 bits and exactly 16384 in 16 bits,
// where full is 32768; the float just below 1 gives 254.99998, so 254, and 32767.998, so 32767;
// 7.5 clamps to full.
TEST_P(WriterCodes, ClampAboveAtOneAndTruncate) {
    const CodeCase k = GetParam();
    PF_Pixel8 p8;
    PF_Pixel16 p16;
    writePixel8(grey(k.shaded), nullptr, &p8);
    writePixel16(grey(k.shaded), nullptr, &p16);
    EXPECT_EQ(p8.alpha, k.code8);
    EXPECT_EQ(p8.blue, k.code8);
    EXPECT_EQ(p16.alpha, k.code16);
    EXPECT_EQ(p16.blue, k.code16);
}

INSTANTIATE_TEST_SUITE_P(Values, WriterCodes,
                         ::testing::Values(CodeCase{1.0f, 255, 32768}, CodeCase{0.5f, 127, 16384},
                                           CodeCase{std::nextafter(1.0f, 0.0f), 254, 32767},
                                           CodeCase{0.0f, 0, 0}, CodeCase{7.5f, 255, 32768}));

TEST(PixelWriters, TransparentShadedPixelReturnsEveryInputValue) {
    const ShadedPixel none{0, 0, 0, 0};
    for (int v = 0; v <= 255; ++v) {
        // PF_Pixel8 holds alpha, red, green, blue in that order, so green here runs opposite to
        // alpha and a swapped channel would show.
        const PF_Pixel8 in{(A_u_char)v, (A_u_char)v, (A_u_char)(255 - v), (A_u_char)v};
        PF_Pixel8 out;
        writePixel8(none, &in, &out);
        ASSERT_EQ(out.alpha, in.alpha);
        ASSERT_EQ(out.green, in.green);
    }
    for (int v = 0; v <= 32768; ++v) {
        const PF_Pixel16 in{(A_u_short)v, (A_u_short)v, (A_u_short)(32768 - v), (A_u_short)v};
        PF_Pixel16 out;
        writePixel16(none, &in, &out);
        ASSERT_EQ(out.alpha, in.alpha);
        ASSERT_EQ(out.green, in.green);
    }
    const PF_PixelFloat in{0.3f, -2.0f, 17.25f, 1e-30f};
    PF_PixelFloat out;
    writePixelFloat(none, &in, &out);
    EXPECT_EQ(out.alpha, in.alpha);
    EXPECT_EQ(out.red, in.red);
    EXPECT_EQ(out.green, in.green);
    EXPECT_EQ(out.blue, in.blue);
}

TEST(PixelWriters, OpaqueInputGivesOpaqueOutput) {
    const ShadedPixel some{0.37f, 0.1f, 0.2f, 0.3f};
    PF_Pixel8 in8{255, 0, 0, 0}, out8;
    PF_Pixel16 in16{32768, 0, 0, 0}, out16;
    PF_PixelFloat inF{1.0f, 0, 0, 0}, outF;
    writePixel8(some, &in8, &out8);
    writePixel16(some, &in16, &out16);
    writePixelFloat(some, &inF, &outF);
    // Shaded alpha 0.37 over full input alpha gives 0.37 + 1 × (1 − 0.37), which must land exactly
    // on full, not one code short after truncation.
    EXPECT_EQ(out8.alpha, 255);
    EXPECT_EQ(out16.alpha, 32768);
    EXPECT_EQ(outF.alpha, 1.0f);
}

TEST(PixelWriters, FloatCompositeIsUnclamped) {
    const ShadedPixel s{0.5f, 0.25f, 0.0f, 0.0f};
    const PF_PixelFloat in{1.0f, 2.0f, -1.0f, 0.0f};
    PF_PixelFloat out;
    // The expected values are s + in × (1 − s.alpha): red 0.25 + 2 × 0.5 = 1.25 and green 0 + (−1)
    // × 0.5 = −0.5, both outside 0..1 and kept.
    writePixelFloat(s, &in, &out);
    EXPECT_FLOAT_EQ(out.red, 1.25f);
    EXPECT_FLOAT_EQ(out.green, -0.5f);
}

TEST(PixelWriters, SixteenBitInputAboveRangeIsCappedAt32768) {
    const PF_Pixel16 in{65535, 65535, 0, 0};
    PF_Pixel16 out;
    writePixel16(ShadedPixel{0, 0, 0, 0}, &in, &out);
    EXPECT_EQ(out.alpha, 32768);
}
