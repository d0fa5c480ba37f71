/*
 * Tests for floatStepsApart and compareFrames: step counts near one, across zero and for NaN, and
 * the one-step tolerance at each depth, with firstOutside as the index of the first channel beyond
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "frame_compare.h"

TEST(FloatStepsApart, CountsRepresentableFloatsBetween) {
    const float one = 1.0f;
    EXPECT_EQ(floatStepsApart(one, one), 0u);
    EXPECT_EQ(floatStepsApart(one, std::nextafter(one, 2.0f)), 1u);
    EXPECT_EQ(floatStepsApart(std::nextafter(one, 0.0f), std::nextafter(one, 2.0f)), 2u);
    EXPECT_EQ(floatStepsApart(0.0f, -0.0f), 0u);
    const float tiny = std::numeric_limits<float>::denorm_min();
    // denorm_min has bit pattern 1 and maps to +1, while its negative maps to -1, so the distance
    // is 2.
    EXPECT_EQ(floatStepsApart(tiny, -tiny), 2u);  // across zero
    EXPECT_EQ(floatStepsApart(-2.0f, std::nextafter(-2.0f, -3.0f)), 1u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(floatStepsApart(nan, nan), 0u);
    // A NaN against a number returns UINT64_MAX.
    EXPECT_GT(floatStepsApart(nan, 1.0f), 1u);
}

TEST(CompareFrames, IntegerDepthsAllowOneCodeValue) {
    // The steps are 1, 1, 0 and 2, so three channels differ and only index 3 lies outside.
    const uint8_t a8[4] = {0, 255, 10, 10}, b8[4] = {1, 254, 10, 12};
    const FrameComparison r8 = compareFrames(FrameDepth::Bits8, a8, b8, 4);
    EXPECT_EQ(r8.differing, 3u);
    EXPECT_EQ(r8.outside, 1u);
    EXPECT_EQ(r8.firstOutside, 3u);
    EXPECT_EQ(r8.largestStep, 2u);

    // 32768 against 32767 is one step and stays inside; 0 against 2 is two steps, so index 1 is
    // the first outside.
    const uint16_t a16[3] = {32768, 0, 100}, b16[3] = {32767, 2, 100};
    const FrameComparison r16 = compareFrames(FrameDepth::Bits16, a16, b16, 3);
    EXPECT_EQ(r16.outside, 1u);
    EXPECT_EQ(r16.firstOutside, 1u);
}

TEST(CompareFrames, FloatAllowsOneStep) {
    const float a[3] = {0.5f, 1.0f, 0.25f};
    // At 0.25 one float step is 2^-25, so adding 1e-6 moves the value many steps and puts channel
    // 2 outside.
    const float b[3] = {std::nextafter(0.5f, 1.0f), 1.0f, 0.25f + 1e-6f};
    const FrameComparison r = compareFrames(FrameDepth::Float, a, b, 3);
    EXPECT_EQ(r.differing, 2u);
    EXPECT_EQ(r.outside, 1u);
    EXPECT_EQ(r.firstOutside, 2u);
}
