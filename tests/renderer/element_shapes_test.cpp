// The shapes of single elements, tested against plain geometry: a ray along +z from the origin and
// one element placed by hand. This file counts random draws, so it compiles the shading core with its
// counters on (its own copy; the other tests and the renderer library keep the production one).
#define ZL_COUNT_STATS 1

#include <gtest/gtest.h>

#include <cmath>

#include "renderer/shade/element_shapes.h"
#include "renderer/shade/shade_pixel.h"
#include "shade_fixture.h"

namespace {

constexpr float kHalfFov = 0.5f * 1.0471976f;
constexpr int kHeight = 48;

// Width of one pixel at distance s, with the pattern at 100 % scale: the frustum's height at that
// distance divided by the number of rows (never nearer than 10).
float onePixelAt(float s) { return 2.0f * std::fmax(s, 10.0f) * std::tan(kHalfFov) / kHeight; }

class ElementShapes : public ::testing::Test {
protected:
    RenderSettings settings = defaultSettings(64, kHeight);
    ShadeContext ctx{};
    PixelRay ray{};
    HitList hits{};

    void SetUp() override { rebuild(); }

    // Rebuilds the context from the settings and aims the ray along +z from the origin.
    void rebuild() {
        ctx = contextFor(settings);
        ASSERT_TRUE(makePixelRay(ctx, 0, 0, ray));
        aim(0.0f, 0.0f, 1.0f);
        hits.count = 0;
    }

    // With no lattice rotation or scale the pattern direction equals the world direction.
    void aim(float x, float y, float z) {
        const float len = std::sqrt(x * x + y * y + z * z);
        const float d[3] = {x / len, y / len, z / len};
        for (int i = 0; i < 3; ++i) {
            ray.worldOrigin[i] = 0.0f;
            ray.localOrigin[i] = 0.0f;
            ray.worldDir[i] = ray.patternDir[i] = d[i];
        }
    }

    // An unrotated element centred at c, seen from the ray origin.
    static LatticeElement element(float cx, float cy, float cz, float h) {
        LatticeElement e{};
        e.w[0] = -cx;
        e.w[1] = -cy;
        e.w[2] = -cz;
        e.h = h;
        e.axes[0] = e.axes[4] = e.axes[8] = 1.0f;
        e.fade = 1.0f;
        e.hash = cellHash(3, -4, 5);
        return e;
    }

    void dot(const LatticeElement& e) {
        const RayQuadratic q = makeRayQuadratic(ray);
        intersectDot(ctx, ray, q, e, hits);
    }
};

// ---- Dots

struct DotFringeCase {
    const char* what;
    float beyondEdge;  // distance of the centre from the ray, beyond `edge`, in footprints
    bool hit;
    float coverage;
};

void PrintTo(const DotFringeCase& k, std::ostream* os) { *os << caseLabel(k.what); }

class DotFringe : public ElementShapes, public ::testing::WithParamInterface<DotFringeCase> {};

TEST_P(DotFringe, FallsLinearlyFromTheEdgeToOneFootprintBeyond) {
    const DotFringeCase k = GetParam();
    const float s = 200.0f, h = 3.0f;
    const float F = onePixelAt(s);
    const float edge = std::fmax(F / 2.0f, h);
    dot(element(edge + k.beyondEdge * F, 0.0f, s, h));
    ASSERT_EQ(hits.count, k.hit ? 1 : 0) << k.what;
    if (!k.hit) return;
    EXPECT_NEAR(hits.alpha[0], k.coverage, 2e-3f) << k.what;
    EXPECT_NEAR(hits.depth[0], s, 1e-3f) << k.what;  // the closest approach
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DotFringe,
    ::testing::Values(DotFringeCase{"on the silhouette", 0.0f, true, 1.0f},
                      DotFringeCase{"a quarter out", 0.25f, true, 0.75f},
                      DotFringeCase{"half out", 0.5f, true, 0.5f},
                      DotFringeCase{"nearly at the outer edge", 0.98f, true, 0.02f},
                      DotFringeCase{"beyond the fringe", 1.02f, false, 0.0f}));

TEST_F(ElementShapes, DotSmallerThanAPixelIsWidenedToHalfAFootprint) {
    const float s = 400.0f, F = onePixelAt(s);
    const float h = 0.1f * F;
    dot(element(0.5f * F, 0.0f, s, h));  // exactly at edge = F / 2: still full coverage
    ASSERT_EQ(hits.count, 1);
    EXPECT_NEAR(hits.alpha[0], 1.0f, 1e-3f);
}

TEST_F(ElementShapes, DotDepthIsTheNearSurfaceOrTheFarOneFromInside) {
    dot(element(0.0f, 0.0f, 100.0f, 5.0f));
    dot(element(0.0f, 0.0f, 1.0f, 5.0f));  // the camera inside the sphere
    ASSERT_EQ(hits.count, 2);
    EXPECT_NEAR(hits.depth[0], 95.0f, 1e-3f);
    EXPECT_NEAR(hits.depth[1], 6.0f, 1e-3f);
    EXPECT_EQ(hits.alpha[1], 1.0f);
}

// Only the ray's backward extension passes a dot whose closest approach lies behind the camera: the ray
// itself comes nearest to it at its origin, and the fringe is measured from there.
TEST_F(ElementShapes, DotBehindTheCameraIsMissedUnlessItsFringeReachesTheCamera) {
    const float h = 5.0f, F = onePixelAt(10.0f);
    dot(element(0.0f, 0.0f, -100.0f, h));             // the ray's line meets it
    dot(element(h + 0.5f * F, 0.0f, -100.0f, h));     // the ray's line passes within its fringe
    EXPECT_EQ(hits.count, 0);
    // A quarter of a footprint beyond its surface from the ray's line, half a footprint from the camera.
    const float x = h + 0.25f * F, fromCamera = h + 0.5f * F;
    dot(element(x, 0.0f, -std::sqrt(fromCamera * fromCamera - x * x), h));
    ASSERT_EQ(hits.count, 1);
    EXPECT_EQ(hits.depth[0], 0.0f);
    EXPECT_NEAR(hits.alpha[0], 0.5f, 2e-3f);
}

TEST_F(ElementShapes, DotBeyondTheSearchDepthIsStillRecorded) {
    ray.extDepth = 50.0f;
    dot(element(0.0f, 0.0f, 100.0f, 5.0f));
    EXPECT_EQ(hits.count, 1);
}

TEST_F(ElementShapes, DegeneratePatternDirectionDrawsNoDot) {
    aim(0.0f, 0.0f, 1.0f);
    for (float& d : ray.patternDir) d *= 1e-7f;  // |d|^2 = 1e-14
    dot(element(0.0f, 0.0f, 0.0f, 5.0f));
    EXPECT_EQ(hits.count, 0);
}

// ---- Cube

TEST_F(ElementShapes, CubeFaceDepthAndDepthZeroFromInside) {
    intersectCube(ctx, ray, element(0.0f, 0.0f, 100.0f, 10.0f), hits);
    intersectCube(ctx, ray, element(2.0f, -3.0f, 4.0f, 10.0f), hits);  // the camera inside
    ASSERT_EQ(hits.count, 2);
    EXPECT_NEAR(hits.depth[0], 90.0f, 1e-4f);
    EXPECT_EQ(hits.depth[1], 0.0f);
    EXPECT_EQ(hits.alpha[0], 1.0f);  // hard edges: full coverage
}

struct CubeCase {
    const char* what;
    float x;       // offset of the centre across the ray, in half edges
    float turnZ;   // element turned about z, degrees
    bool hit;
};

void PrintTo(const CubeCase& k, std::ostream* os) { *os << caseLabel(k.what); }

class CubeSilhouette : public ElementShapes, public ::testing::WithParamInterface<CubeCase> {};

TEST_P(CubeSilhouette, FollowsTheTurnedSquare) {
    const CubeCase k = GetParam();
    const float h = 10.0f;
    LatticeElement e = element(k.x * h, 0.0f, 100.0f, h);
    const float a = k.turnZ * 3.14159265f / 180.0f;
    const float rows[9] = {std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) e.axes[i] = rows[i];
    intersectCube(ctx, ray, e, hits);
    EXPECT_EQ(hits.count, k.hit ? 1 : 0) << k.what;
}

// Turned by 45 degrees the square reaches sqrt(2) half edges along x.
INSTANTIATE_TEST_SUITE_P(
    Cases, CubeSilhouette,
    ::testing::Values(CubeCase{"inside, unturned", 0.9f, 0.0f, true},
                      CubeCase{"beside, unturned (parallel slab outside)", 1.1f, 0.0f, false},
                      CubeCase{"within the turned corner", 1.3f, 45.0f, true},
                      CubeCase{"beyond the turned corner", 1.5f, 45.0f, false}));

// ---- Cross

TEST_F(ElementShapes, CrossRecordsItsBarsInOrderEachWithItsOwnOpacity) {
    settings.crossWidth = 4.0f;  // r = 2
    settings.randOpacity = 1.0f;
    rebuild();
    const LatticeElement e = element(1.0f, 0.0f, 100.0f, 20.0f);  // the ray runs along bar 2
    intersectCross(ctx, ray, e, hits);
    ASSERT_EQ(hits.count, 3);
    EXPECT_NEAR(hits.depth[0], 98.0f, 1e-3f);                         // through bar 0 (x)
    EXPECT_NEAR(hits.depth[1], 100.0f - std::sqrt(3.0f), 1e-3f);      // through bar 1 (y)
    EXPECT_NEAR(hits.depth[2], 80.0f, 1e-3f);                         // into bar 2's end cap
    // Random opacity at phase 0 multiplies alpha by the bar's own plain number.
    const int salts[3] = {102947, 110866, 118785};
    for (int j = 0; j < 3; ++j) EXPECT_EQ(hits.alpha[j], hashToUnit(e.hash, salts[j], 0)) << j;
}

TEST_F(ElementShapes, RayAlongABarOutsideItsRadiusMissesThatBar) {
    settings.crossWidth = 4.0f;
    rebuild();
    intersectCross(ctx, ray, element(6.0f, 0.0f, 100.0f, 20.0f), hits);
    // Bar 0 is crossed; bar 1 passes 4 units beyond its surface, more than a footprint (2.4 here).
    ASSERT_EQ(hits.count, 1);
    EXPECT_NEAR(hits.depth[0], 98.0f, 1e-3f);
}

TEST_F(ElementShapes, BarEnteredThroughItsCapAndLeftThroughItsSideTakesTheSideExit) {
    settings.crossWidth = 20.0f;  // r = 10
    rebuild();
    // Bar 2 runs along z from -500 to 500 about the centre. The ray starts 600 above the centre,
    // 5 off the axis in y, and slants by 0.03 in x: it enters the cap at radius sqrt(9 + 25) and
    // leaves through the side where x^2 + 25 = 100.
    aim(0.03f, 0.0f, -1.0f);
    ray.extDepth = 400.0f;  // keeps the other two bars, near the centre, out of reach
    intersectCross(ctx, ray, element(0.0f, -5.0f, -600.0f, 500.0f), hits);
    const float len = std::sqrt(1.0f + 0.03f * 0.03f);
    ASSERT_EQ(hits.count, 1);
    EXPECT_NEAR(hits.depth[0], std::sqrt(75.0f) / 0.03f * len, 0.05f);
}

struct HairlineCase {
    float gap;  // distance of bar 0's axis from the ray, in footprints
    bool hit;
};

class CrossHairline : public ElementShapes, public ::testing::WithParamInterface<HairlineCase> {};

TEST_P(CrossHairline, WidthZeroFadesOverOneFootprint) {
    const float s = 300.0f, F = onePixelAt(s);
    const HairlineCase k = GetParam();
    intersectCross(ctx, ray, element(0.0f, k.gap * F, s, 50.0f), hits);
    // Bar 1 crosses the ray's line (coverage 1) and bar 2 runs along the ray: it has no width.
    ASSERT_EQ(hits.count, k.hit ? 2 : 1);
    if (k.hit) {
        EXPECT_NEAR(hits.alpha[0], 1.0f - k.gap, 2e-3f);
        EXPECT_NEAR(hits.depth[0], s, 1e-3f);
    }
    EXPECT_EQ(hits.alpha[hits.count - 1], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, CrossHairline,
                         ::testing::Values(HairlineCase{0.25f, true}, HairlineCase{0.5f, true},
                                           HairlineCase{0.9f, true}, HairlineCase{1.1f, false}));

// Hairlines behind the camera, measured like dots from the ray's own point nearest to their axes: the
// camera.
TEST_F(ElementShapes, HairlineBehindTheCameraIsMissedUnlessItsFringeReachesTheCamera) {
    const float F = onePixelAt(10.0f);
    // 100 behind the camera bar 0 passes half a footprint from the ray's line and bar 1 crosses it.
    intersectCross(ctx, ray, element(0.0f, 0.5f * F, -100.0f, 50.0f), hits);
    EXPECT_EQ(hits.count, 0);
    // Bar 0 passes 0.4 footprint from the ray's line and half a footprint from the camera; bar 1 two.
    intersectCross(ctx, ray, element(2.0f * F, 0.4f * F, -0.3f * F, 50.0f), hits);
    ASSERT_EQ(hits.count, 1);
    EXPECT_EQ(hits.depth[0], 0.0f);
    EXPECT_NEAR(hits.alpha[0], 0.5f, 2e-3f);
}

TEST_F(ElementShapes, WideBarFringeReachesItsRadiusBeyondTheBarEnd) {
    settings.crossWidth = 20.0f;  // r = 10
    rebuild();
    // Bar 0 (x) ends at x = 50; the ray passes 0.5 footprint beyond its surface (in y), once just
    // inside the end plus r and once beyond it.
    const float s = 300.0f, F = onePixelAt(s);
    intersectCross(ctx, ray, element(-59.0f, 10.0f + 0.5f * F, s, 50.0f), hits);
    ASSERT_EQ(hits.count, 1);
    EXPECT_NEAR(hits.alpha[0], 0.5f, 2e-3f);
    hits.count = 0;
    intersectCross(ctx, ray, element(-61.0f, 10.0f + 0.5f * F, s, 50.0f), hits);
    EXPECT_EQ(hits.count, 0);
}

TEST_F(ElementShapes, CrossHitBeyondTheSearchDepthIsDropped) {
    settings.crossWidth = 4.0f;
    rebuild();
    ray.extDepth = 90.0f;
    intersectCross(ctx, ray, element(0.0f, 0.0f, 100.0f, 5.0f), hits);
    EXPECT_EQ(hits.count, 0);
}

TEST_F(ElementShapes, CrossStopsAfterTheBarThatFillsTheList) {
    settings.crossWidth = 4.0f;
    rebuild();
    hits.count = ZL_MAX_HITS - 1;
    intersectCross(ctx, ray, element(1.0f, 0.0f, 100.0f, 20.0f), hits);
    ASSERT_EQ(hits.count, ZL_MAX_HITS);
    EXPECT_NEAR(hits.depth[ZL_MAX_HITS - 1], 98.0f, 1e-3f);  // bar 0's
}

// ---- recordHit

TEST_F(ElementShapes, CroppedHitIsDroppedBeforeAnyRandomNumberIsDrawn) {
    settings.randOpacity = 1.0f;
    settings.randColor = 1.0f;
    settings.cameraView = false;
    settings.cropPosZEnabled = true;
    settings.cropPosZ = 50.0f;
    rebuild();
    shadeStats = ShadeStats{};
    recordHit(ctx, ray, hits, 60.0f, 1.0f, 1.0f, 7u, SaltOpacity);
    EXPECT_EQ(hits.count, 0);
    EXPECT_EQ(shadeStats.randoms, 0);
    recordHit(ctx, ray, hits, 40.0f, 1.0f, 1.0f, 7u, SaltOpacity);
    EXPECT_EQ(hits.count, 1);
    EXPECT_EQ(shadeStats.randoms, 4);  // opacity and three colour channels
}

TEST_F(ElementShapes, HitOfAlphaZeroTakesAPlace) {
    settings.opacity = 0.0f;
    rebuild();
    intersectCube(ctx, ray, element(0.0f, 0.0f, 100.0f, 10.0f), hits);
    ASSERT_EQ(hits.count, 1);
    EXPECT_EQ(hits.alpha[0], 0.0f);
}

TEST_F(ElementShapes, AlphaCarriesCropWeightAndFade) {
    settings.cameraView = false;
    settings.cropPosZEnabled = true;
    settings.cropPosZ = 50.0f;
    settings.cropFade = 20.0f;
    rebuild();
    recordHit(ctx, ray, hits, 55.0f, 0.8f, 0.5f, 7u, SaltOpacity);
    ASSERT_EQ(hits.count, 1);
    EXPECT_FLOAT_EQ(hits.alpha[0], 0.8f * 0.75f * 0.5f);
}

struct ColourCase {
    float randColor;
    float phase;
};

class RandomColour : public ElementShapes, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(RandomColour, MixesEachChannelWithItsOwnNumber) {
    const ColourCase k = GetParam();
    settings.colorR = 0.2f;
    settings.colorG = 0.4f;
    settings.colorB = 0.6f;
    settings.randColor = k.randColor;
    settings.randPhase = k.phase;
    settings.seed = 42;
    rebuild();
    const zl_u32 hash = cellHash(1, 2, 3);
    recordHit(ctx, ray, hits, 10.0f, 1.0f, 1.0f, hash, SaltOpacity);
    ASSERT_EQ(hits.count, 1);
    const float base[3] = {0.2f, 0.4f, 0.6f};
    const int salts[3] = {79190, 87109, 95028};
    const float got[3] = {hits.red[0], hits.green[0], hits.blue[0]};
    for (int i = 0; i < 3; ++i) {
        const float r = hashToUnit(hash, salts[i], 42);
        const float phaseRad = k.phase * 3.1415927f / 180.0f;
        const float u = k.phase == 0.0f ? r : 0.5f + 0.5f * std::sin(6.2832f * r + phaseRad);
        EXPECT_NEAR(got[i], (1.0f - k.randColor) * base[i] + k.randColor * u, 1e-6f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RandomColour,
                         ::testing::Values(ColourCase{0.0f, 0.0f}, ColourCase{1.0f, 0.0f},
                                           ColourCase{0.3f, 0.0f}, ColourCase{1.0f, 90.0f}));

TEST_F(ElementShapes, NoRandomColourKeepsTheBaseColourExactly) {
    settings.colorR = 0.1f;
    settings.colorG = 0.7f;
    settings.colorB = 0.3f;
    rebuild();
    recordHit(ctx, ray, hits, 10.0f, 1.0f, 1.0f, 99u, SaltOpacity);
    ASSERT_EQ(hits.count, 1);
    EXPECT_EQ(hits.red[0], 0.1f);
    EXPECT_EQ(hits.green[0], 0.7f);
    EXPECT_EQ(hits.blue[0], 0.3f);
}

TEST_F(ElementShapes, FullRandomOpacityAtPhaseZeroMultipliesByThePlainNumber) {
    settings.randOpacity = 1.0f;
    rebuild();
    recordHit(ctx, ray, hits, 10.0f, 0.5f, 1.0f, 1234u, SaltOpacity);
    ASSERT_EQ(hits.count, 1);
    EXPECT_FLOAT_EQ(hits.alpha[0], 0.5f * hashToUnit(1234u, SaltOpacity, 0));
}

}  // namespace
