/*
 * Compares the zl sine, cosine and floor with the standard library: sine and cosine within 1e-7
 * over the shader's argument range, exact at zero and symmetric bit for bit, NaN for non-finite
 * input, and floor identical in its bits over edge values and wide sweeps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "renderer/shade/portable.h"

TEST(PortableSine, StaysWithinAboutOneUlpOfTheTrueValue) {
    // Every argument the shader can meet lies well inside +-1000 radians.
    double worstSin = 0, worstCos = 0;
    // About 146,000 samples; each error is measured in double against the double-precision result
    // for the same float argument.
    for (float x = -1000.0f; x < 1000.0f; x += 0.0137f) {
        worstSin = std::fmax(worstSin, std::fabs((double)zl::sin(x) - std::sin((double)x)));
        worstCos = std::fmax(worstCos, std::fabs((double)zl::cos(x) - std::cos((double)x)));
    }
    EXPECT_LT(worstSin, 1e-7);
    EXPECT_LT(worstCos, 1e-7);
}

TEST(PortableSine, ExactAtZeroAndOddEven) {
    EXPECT_EQ(zl::sin(0.0f), 0.0f);
    EXPECT_EQ(zl::cos(0.0f), 1.0f);
    for (float x : {0.3f, 1.7f, 5.0f, 123.456f}) {
        EXPECT_EQ(zl::sin(-x), -zl::sin(x));
        EXPECT_EQ(zl::cos(-x), zl::cos(x));
    }
}

TEST(PortableSine, BeyondTheReducibleRangeAndNonFiniteArguments) {
    EXPECT_NEAR(zl::sin(1e6f), std::sin(1e6f), 1e-6f);
    EXPECT_TRUE(std::isnan(zl::sin(INFINITY)));
    EXPECT_TRUE(std::isnan(zl::cos(-INFINITY)));
    EXPECT_TRUE(std::isnan(zl::sin(NAN)));
}

TEST(PortableFloor, GivesTheLibraryFloorBitForBit) {
    const float edges[] = {0.0f,     -0.0f,      0.5f,       -0.5f,      1.0f,        -1.0f,
                           1e-30f,   -1e-30f,    1e-45f,     -1e-45f,    8388607.5f,  -8388607.5f,
                           8388608.f, -8388608.f, 16777217.f, -16777217.f, 2.5e9f,     -2.5e9f,
                           INFINITY, -INFINITY,  3.999999f,  -3.999999f, -2147483648.f, 123.0f};
    // memcmp rather than == so that −0.0 and +0.0 count as different: the library's sign of a zero
    // result must be kept.
    const auto same = [](float v) {
        const float a = zl::floor(v), b = std::floor(v);
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    for (float v : edges) EXPECT_TRUE(same(v)) << v;
    // NaN is only checked for being NaN, since its bits need not match.
    EXPECT_TRUE(std::isnan(zl::floor(NAN)));
    // Every float between -2^24 and 2^24 in steps that meet fractions, halves and integers.
    for (float v = -16777216.0f; v < 16777216.0f; v += 1234.567f) ASSERT_TRUE(same(v)) << v;
    // The step 3/1024 is exact in float, so the sweep from −4 does not drift and lands exactly on
    // −1 and 2 along the way.
    for (float v = -4.0f; v < 4.0f; v += 0.0009765625f * 3.0f) ASSERT_TRUE(same(v)) << v;
}
