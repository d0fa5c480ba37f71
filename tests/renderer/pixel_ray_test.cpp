/*
 * Checks makePixelRay and shadePixel on small frames built from the default settings: where a
 * pixel's ray points, how the camera position splits into a lattice cell and an offset inside it,
 * how the extended search depth grows with the random rotation, and that bad pattern types and
 * broken cameras give transparent pixels rather than NaN.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/shade/shade_pixel.h"
#include "shade_fixture.h"

// With 63 × 47 pixels the centre pixel (31, 23) sits exactly mid-frame, since (31 + 0.5) × 2 / 63
// − 1 = 0 and likewise for the row, so its ray must be the view axis scaled back to unit length.
TEST(PixelRay, CentreOfAnOddFrameLooksAlongTheNormalisedViewAxis) {
    RenderSettings s = defaultSettings(63, 47);
    s.camAxisZ[2] = 2.0f;  // axes arrive unnormalised
    const ShadeContext c = contextFor(s);
    PixelRay ray;
    ASSERT_TRUE(makePixelRay(c, 31, 23, ray));
    EXPECT_FLOAT_EQ(ray.worldDir[0], 0.0f);
    EXPECT_FLOAT_EQ(ray.worldDir[1], 0.0f);
    EXPECT_FLOAT_EQ(ray.worldDir[2], 1.0f);
}

TEST(PixelRay, RowZeroLooksTowardsMinusYAndColumnZeroTowardsMinusX) {
    RenderSettings s = defaultSettings(63, 47);
    const ShadeContext c = contextFor(s);
    PixelRay top, bottom, left;
    ASSERT_TRUE(makePixelRay(c, 31, 0, top));
    ASSERT_TRUE(makePixelRay(c, 31, 46, bottom));
    ASSERT_TRUE(makePixelRay(c, 0, 23, left));
    EXPECT_LT(top.worldDir[1], 0.0f);
    EXPECT_GT(bottom.worldDir[1], 0.0f);
    EXPECT_LT(left.worldDir[0], 0.0f);
    // The vertical half-angle is half the field of view: the top row's centre lies half a pixel in.
    const float ndcY = (2.0f * 0.5f / 47.0f - 1.0f) * std::tan(0.5f * 1.0471976f);
    // Dividing by z undoes the ray's normalisation and leaves its slope, which for row 0 is about
    // −0.979 times the half-angle's tangent.
    EXPECT_NEAR(top.worldDir[1] / top.worldDir[2], ndcY, 1e-6f);
}

struct OriginCase {
    float camX;
    int cell;
    float local;
};

class OriginCell : public ::testing::TestWithParam<OriginCase> {};

// With spacing 100, camera x 250 is 2.5 cells and rounds to cell 3, leaving local −50; −250 rounds
// to −3 with local 50; 249 is 2.49 cells, so cell 2 and local 49.
TEST_P(OriginCell, RoundsHalvesAwayFromZero) {
    RenderSettings s = defaultSettings();
    s.spacing = 100.0f;
    s.camPos[0] = GetParam().camX;
    const ShadeContext c = contextFor(s);
    PixelRay ray;
    ASSERT_TRUE(makePixelRay(c, 0, 0, ray));
    EXPECT_EQ(ray.originCell[0], GetParam().cell);
    EXPECT_FLOAT_EQ(ray.localOrigin[0], GetParam().local);
}

INSTANTIATE_TEST_SUITE_P(Halves, OriginCell,
                         ::testing::Values(OriginCase{250.0f, 3, -50.0f}, OriginCase{-250.0f, -3, 50.0f},
                                           OriginCase{249.0f, 2, 49.0f}, OriginCase{0.0f, 0, 0.0f}));

// A negative amount turns nothing, so it searches as deep as none.
TEST(PixelRay, ExtendedDepthFollowsRandomRotation) {
    RenderSettings s = defaultSettings();
    PixelRay ray;
    // Rotation 0 keeps the 3000 these defaults give, 180 doubles it, 720 triples it, and both
    // negative rotations leave it at 3000.
    for (auto [rot, factor] :
         {std::pair{0.0f, 1.0f}, {180.0f, 2.0f}, {720.0f, 3.0f}, {-30.0f, 1.0f}, {-360.0f, 1.0f}}) {
        s.randRotation = rot;
        // The settings carry over between passes, so the context is rebuilt each time from the
        // changed rotation.
        const ShadeContext c = contextFor(s);
        ASSERT_TRUE(makePixelRay(c, 0, 0, ray));
        EXPECT_FLOAT_EQ(ray.extDepth, 3000.0f * factor) << rot;
    }
}

TEST(ShadePixel, PatternTypesOutsideOneToFiveAreTransparent) {
    for (int type : {0, 6, -3}) {
        RenderSettings s = defaultSettings();
        s.patternType = type;
        const ShadeContext c = contextFor(s);
        const ShadedPixel p = shadePixel(c, 10, 10);
        EXPECT_EQ(p.alpha, 0.0f);
        EXPECT_EQ(p.red + p.green + p.blue, 0.0f);
    }
}

TEST(ShadePixel, DegenerateCameraGivesTransparentPixelsNotNaN) {
    RenderSettings s = defaultSettings();
    s.patternType = PatternDots;
    for (int i = 0; i < 3; ++i) s.camAxisX[i] = s.camAxisY[i] = s.camAxisZ[i] = 0.0f;
    ShadeContext c = contextFor(s);
    PixelRay ray;
    EXPECT_FALSE(makePixelRay(c, 3, 3, ray));
    // Writing NaN into the built context skips the settings' derivation, so makePixelRay itself
    // has to refuse the non-finite axis.
    c.camAxisZ[2] = std::nanf("");
    EXPECT_FALSE(makePixelRay(c, 3, 3, ray));
    const ShadedPixel p = shadePixel(c, 3, 3);
    EXPECT_EQ(p.alpha, 0.0f);
}
