#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "renderer/shade/shade_pixel.h"
#include "shade_fixture.h"

namespace {

// The centre pixel of a 63 x 47 frame looks exactly along the camera's z axis.
constexpr int kWidth = 63, kHeight = 47, kCentreX = 31, kCentreY = 23;
constexpr float kSpacing = 5000.0f;

class LatticeWalk : public ::testing::Test {
protected:
    RenderSettings settings = defaultSettings(kWidth, kHeight);
    HitList hits{};

    void SetUp() override {
        settings.patternType = PatternCube;
        settings.depthFade = 0.0f;
    }

    // One lattice column on the view axis: with the lattice shifted by half a spacing across the
    // view, the element of cell (0, 0, 0) sits straight ahead at view depth `depth`; its neighbours
    // lie a whole spacing to the side, far outside the centre pixel.
    void elementAhead(float depth, float scale) {
        settings.spacing = kSpacing;
        settings.scale = scale;
        settings.offsetX = settings.offsetY = 0.5f * kSpacing;
        settings.offsetZ = 0.5f * kSpacing - depth;
    }

    void walk(int x = kCentreX, int y = kCentreY) {
        const ShadeContext c = contextFor(settings);
        PixelRay ray;
        ASSERT_TRUE(makePixelRay(c, x, y, ray));
        hits.count = 0;
        walkLattice(c, ray, hits);
    }

    // The element of the cell on the view axis (relative cell (-1, -1, 0), absolute (0, 0, 0)), as
    // the walk would hand it over; false when the walk would skip it.
    bool elementOnAxis(LatticeElement& e) {
        const ShadeContext c = contextFor(settings);
        PixelRay ray;
        EXPECT_TRUE(makePixelRay(c, kCentreX, kCentreY, ray));
        EXPECT_EQ(ray.originCell[0] - 1, 0);
        EXPECT_EQ(ray.originCell[2], 0);
        return latticeElement(c, ray, -1, -1, 0, cellHash(0, 0, 0), e);
    }
};

// ---- Depth limit and fade

struct FadeCase {
    const char* what;
    float depthFade;
    float viewDepth;
    bool drawn;
    float alpha;
};

void PrintTo(const FadeCase& k, std::ostream* os) { *os << caseLabel(k.what); }

class DepthFade : public LatticeWalk, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(DepthFade, FadesTowardsTheLimitAndSkipsWhatLiesBeyond) {
    const FadeCase k = GetParam();
    settings.depth = 3000.0f;
    settings.depthFade = k.depthFade;
    elementAhead(k.viewDepth, 20.0f);
    walk();
    ASSERT_EQ(hits.count, k.drawn ? 1 : 0) << k.what;
    if (!k.drawn) return;
    EXPECT_FLOAT_EQ(hits.alpha[0], k.alpha) << k.what;
    EXPECT_NEAR(hits.depth[0], k.viewDepth - 10.0f, 1e-3f) << k.what;  // the cube's front face
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DepthFade,
    ::testing::Values(FadeCase{"half way through the fade", 500.0f, 2750.0f, true, 0.5f},
                      FadeCase{"before the fade", 500.0f, 2000.0f, true, 1.0f},
                      FadeCase{"exactly at the limit, faded out", 500.0f, 3000.0f, false, 0.0f},
                      FadeCase{"beyond the limit", 500.0f, 3000.5f, false, 0.0f},
                      FadeCase{"exactly at the limit without fade", 0.0f, 3000.0f, true, 1.0f},
                      FadeCase{"beyond the limit without fade", 0.0f, 3000.5f, false, 0.0f}));

TEST_F(LatticeWalk, DegenerateViewAxisGivesEveryElementViewDepthZero) {
    settings.depth = 3000.0f;
    elementAhead(4000.0f, 20.0f);
    LatticeElement e;
    EXPECT_FALSE(elementOnAxis(e));
    // The frame derivation only produces such an axis for extreme lattice scales; set it directly.
    const ShadeContext base = contextFor(settings);
    ShadeContext c = base;
    c.patternViewLenSq = 1e-12f;
    PixelRay ray;
    ASSERT_TRUE(makePixelRay(c, kCentreX, kCentreY, ray));
    EXPECT_TRUE(latticeElement(c, ray, -1, -1, 0, 0u, e));
}

// ---- Random attributes

TEST_F(LatticeWalk, VisibilityHidesAnElementExactlyWhenItsNumberIsAtMostTheAmount) {
    elementAhead(2500.0f, 20.0f);
    for (int seed : {0, 3, 11, 250}) {
        settings.seed = seed;
        const float r = hashToUnit(cellHash(0, 0, 0), 555, seed);
        struct {
            float amount;
            bool shown;
        } cases[] = {{0.0f, true}, {1.0f, false}, {r, false}, {std::nextafter(r, 0.0f), r > 0.0f},
                     {0.5f, r > 0.5f}};
        for (const auto& k : cases) {
            settings.randVisibility = k.amount;
            walk();
            EXPECT_EQ(hits.count, k.shown ? 1 : 0) << "seed " << seed << " amount " << k.amount;
        }
    }
}

TEST_F(LatticeWalk, FullVisibilityHidesEveryElementAndNoneHidesNothing) {
    settings.patternType = PatternDots;
    settings.spacing = 200.0f;
    settings.scale = 150.0f;
    const ShadeContext c0 = contextFor(settings);
    int covered = 0;
    for (int y = 0; y < kHeight; y += 2) {
        for (int x = 0; x < kWidth; x += 2) covered += shadePixel(c0, x, y).alpha > 0.0f;
    }
    EXPECT_GT(covered, 0);
    settings.randVisibility = 1.0f;
    settings.randPhase = 37.0f;
    const ShadeContext c1 = contextFor(settings);
    for (int y = 0; y < kHeight; y += 2) {
        for (int x = 0; x < kWidth; x += 2) ASSERT_EQ(shadePixel(c1, x, y).alpha, 0.0f);
    }
}

TEST_F(LatticeWalk, RandomPositionMovesElementsAtPhaseZero) {
    settings.seed = 5;
    settings.randPosition = 0.1f;  // up to 250 along each axis
    elementAhead(2500.0f, 1000.0f);
    walk();
    ASSERT_EQ(hits.count, 1);
    const float r = hashToUnit(cellHash(0, 0, 0), 15838, 5);
    const float dz = std::sin(6.2832f * r) * 0.5f * kSpacing * 0.1f;
    EXPECT_GT(std::fabs(dz), 1.0f);
    EXPECT_NEAR(hits.depth[0], 2500.0f + dz - 500.0f, 0.01f);
}

TEST_F(LatticeWalk, RandomScaleOfTenKeepsFactorsBetweenATenthAndSix) {
    settings.randScale = 10.0f;
    elementAhead(2500.0f, 100.0f);
    float lowest = 100.0f, highest = 0.0f;
    for (int seed = 0; seed < 200; ++seed) {
        settings.seed = seed;
        walk();
        ASSERT_EQ(hits.count, 1);
        const float factor = (2500.0f - hits.depth[0]) / 50.0f;
        lowest = std::fmin(lowest, factor);
        highest = std::fmax(highest, factor);
    }
    EXPECT_NEAR(lowest, 0.1f, 1e-4f);
    EXPECT_LE(highest, 6.0f + 1e-4f);
    EXPECT_GT(highest, 5.0f);
}

struct TurnCase {
    PatternType type;
    float randRotation;
    bool turned;
};

class ElementRotation : public LatticeWalk, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(ElementRotation, OnlyCrossAndCubeTurnAndOnlyForPositiveAmounts) {
    const TurnCase k = GetParam();
    settings.patternType = k.type;
    settings.randRotation = k.randRotation;
    settings.seed = 9;
    elementAhead(1000.0f, 20.0f);
    LatticeElement e;
    ASSERT_TRUE(elementOnAxis(e));
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool same = true;
    for (int i = 0; i < 9; ++i) same = same && e.axes[i] == identity[i];
    EXPECT_EQ(!same, k.turned);
    // Turned or not, the axes stay an orthonormal frame.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const float d = e.axes[3 * i] * e.axes[3 * j] + e.axes[3 * i + 1] * e.axes[3 * j + 1] +
                            e.axes[3 * i + 2] * e.axes[3 * j + 2];
            EXPECT_NEAR(d, i == j ? 1.0f : 0.0f, 1e-5f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ElementRotation,
                         ::testing::Values(TurnCase{PatternDots, 90.0f, false},
                                           TurnCase{PatternDots, 720.0f, false},
                                           TurnCase{PatternCross, 90.0f, true},
                                           TurnCase{PatternCube, 90.0f, true},
                                           TurnCase{PatternCube, 0.0f, false},
                                           TurnCase{PatternCross, -90.0f, false}));

// ---- The hit list cap

TEST_F(LatticeWalk, CrossBarsAreRecordedInOrderAndTheFullListEndsTheWalk) {
    settings.patternType = PatternCross;
    settings.crossWidth = 20.0f;
    settings.randOpacity = 1.0f;  // tells the bars apart: each has its own opacity number
    elementAhead(2500.0f, 100.0f);
    const float bar[3] = {hashToUnit(0u, 102947, 0), hashToUnit(0u, 110866, 0),
                          hashToUnit(0u, 118785, 0)};
    walk();
    ASSERT_EQ(hits.count, 3);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(hits.alpha[j], bar[j]) << j;

    // With 511 places taken only bar 0 fits; the other bars and the remaining cells are left out.
    const ShadeContext c = contextFor(settings);
    PixelRay ray;
    ASSERT_TRUE(makePixelRay(c, kCentreX, kCentreY, ray));
    hits.count = ZL_MAX_HITS - 1;
    walkLattice(c, ray, hits);
    ASSERT_EQ(hits.count, ZL_MAX_HITS);
    EXPECT_EQ(hits.alpha[ZL_MAX_HITS - 1], bar[0]);
    EXPECT_NEAR(hits.depth[ZL_MAX_HITS - 1], 2490.0f, 1e-3f);
}

TEST_F(LatticeWalk, WalkStopsWhenTheListIsFull) {
    // The camera sits inside hundreds of overlapping dots.
    settings.patternType = PatternDots;
    settings.spacing = 1.0f;
    settings.scale = 10.0f;
    settings.depth = 100.0f;
    walk();
    EXPECT_EQ(hits.count, ZL_MAX_HITS);
}

// ---- The cell-count guard

TEST_F(LatticeWalk, BoxOfExactlyMaxElementsCellsIsWalkedOneMoreIsNot) {
    // Spacing 10, the ray along z half a spacing off the lattice planes: 3 cells across on x and on
    // y, and along z the cells -1 .. 301 around the segment 0 .. 3000, so 3 * 3 * 303 cells. The
    // element of the ray's own column sits 5 in front of the camera.
    settings.spacing = 10.0f;
    settings.scale = 4.0f;
    settings.offsetX = settings.offsetY = 5.0f;
    const zl_i32 cells = 3 * 3 * 303;
    for (zl_i32 limit : {cells, cells - 1}) {
        settings.maxElements = limit;
        const ShadeContext c = contextFor(settings);
        const ShadedPixel p = shadePixel(c, kCentreX, kCentreY);
        walk();
        if (limit == cells) {
            ASSERT_GE(hits.count, 1);
            EXPECT_NEAR(hits.depth[0], 3.0f, 1e-4f);
            EXPECT_EQ(p.alpha, 1.0f);
        } else {
            EXPECT_EQ(hits.count, 0);
            EXPECT_EQ(p.alpha, 0.0f);
        }
    }
}

TEST_F(LatticeWalk, LongGrazingRayWhoseCountPassesTwoToThe31IsCaught) {
    // Spacing 1 and a search of 30000 (Depth 10000, Random Rotation 720) along a ray tilted by about
    // 1.9 degrees on x and on y: some 990 cells on each of x and y, within Max Elements together,
    // and 30000 on z, about 3e10 cells in all. Only the full 64-bit product sees that; Dots of
    // radius 5 surround the camera.
    settings.patternType = PatternDots;
    settings.spacing = 1.0f;
    settings.depth = 10000.0f;
    settings.randRotation = 720.0f;
    settings.maxElements = 1000000;
    settings.rotationX = 1.89f;
    settings.rotationY = -1.89f;
    const ShadeContext c = contextFor(settings);
    PixelRay ray;
    ASSERT_TRUE(makePixelRay(c, kCentreX, kCentreY, ray));
    LatticeBox box;
    ASSERT_TRUE(latticeCellBox(c, ray, box));
    EXPECT_LE(box.count[0] * box.count[1], (zl_i64)c.maxElements);
    EXPECT_GT(box.count[0] * box.count[1] * box.count[2], (zl_i64)1 << 31);
    EXPECT_FALSE(latticeGuardPasses(box, c.maxElements));
    walk();
    EXPECT_EQ(hits.count, 0);
    EXPECT_EQ(shadePixel(c, kCentreX, kCentreY).alpha, 0.0f);

    settings.depth = 10.0f;  // the same ray, short: the dots around the camera are there
    settings.randRotation = 0.0f;
    walk();
    EXPECT_GT(hits.count, 0);
}

TEST_F(LatticeWalk, BoxBoundsBeyondInt32OrNaNCountAsTooManyCells) {
    settings.patternType = PatternDots;
    settings.spacing = 1.0f;
    settings.maxElements = 1000000;
    for (float depth : {-1e10f, -1e38f}) {  // a far negative search
        RenderSettings far = settings;
        far.depth = depth;
        const ShadeContext c = contextFor(far);
        PixelRay ray;
        ASSERT_TRUE(makePixelRay(c, 5, 7, ray));
        LatticeBox box;
        const bool bounded = latticeCellBox(c, ray, box);
        EXPECT_FALSE(bounded && latticeGuardPasses(box, c.maxElements)) << depth;
    }
    const ShadeContext c = contextFor(settings);
    PixelRay ray;
    ASSERT_TRUE(makePixelRay(c, 5, 7, ray));
    ray.localOrigin[1] = NAN;
    LatticeBox box;
    EXPECT_FALSE(latticeCellBox(c, ray, box));
    ray.localOrigin[1] = 3e9f;  // floor(3e9 / 1 + 1) leaves the int32 range
    EXPECT_FALSE(latticeCellBox(c, ray, box));
}

// ---- Geometry against pinhole projection

struct Blob {
    double area = 0;  // summed alpha, in pixels
    double cx = 0, cy = 0;
};

// Alpha-weighted area and centroid of a rendered frame; pixel (x, y) spans [x, x + 1) x [y, y + 1).
Blob renderBlob(const RenderSettings& s) {
    const ShadeContext c = contextFor(s);
    Blob b;
    for (int y = 0; y < s.outputHeight; ++y) {
        for (int x = 0; x < s.outputWidth; ++x) {
            const double a = shadePixel(c, x, y).alpha;
            b.area += a;
            b.cx += a * (x + 0.5);
            b.cy += a * (y + 0.5);
        }
    }
    if (b.area > 0) {
        b.cx /= b.area;
        b.cy /= b.area;
    }
    return b;
}

// Projection of a camera-space point (default camera: x right along columns, y down along rows, z
// ahead) to continuous pixel coordinates.
void project(const RenderSettings& s, double X, double Y, double Z, double& u, double& v) {
    const double t = std::tan(0.5 * s.fov);
    const double aspect = (double)s.outputWidth / s.outputHeight;
    u = 0.5 * s.outputWidth * (1.0 + X / Z / (aspect * t));
    v = 0.5 * s.outputHeight * (1.0 + Y / Z / t);
}

// One element at camera-space (-60, 40, 1000) with half size 100, alone in the frame: its cell lies
// on the view axis, its neighbours 2000 to the side are outside the 60 degree view, the next layer
// lies beyond the depth limit.
RenderSettings singleElementScene(PatternType type) {
    RenderSettings s = defaultSettings(160, 120);
    s.patternType = type;
    s.spacing = 2000.0f;
    s.scale = 200.0f;
    s.depth = 1500.0f;
    s.depthFade = 0.0f;
    s.offsetX = 1000.0f + 60.0f;
    s.offsetY = 1000.0f - 40.0f;
    return s;
}

TEST(LatticeGeometry, DotAppearsWhereProjectionPutsItsCentreWithItsProjectedRadius) {
    const RenderSettings s = singleElementScene(PatternDots);
    const Blob b = renderBlob(s);
    double u, v;
    project(s, -60.0, 40.0, 1000.0, u, v);
    EXPECT_NEAR(b.cx, u, 1.0);
    EXPECT_NEAR(b.cy, v, 1.0);
    // A sphere of radius R at distance D subtends a cone of half angle asin(R / D).
    const double pixelsPerTan = 0.5 * s.outputHeight / std::tan(0.5 * s.fov);
    const double D = std::sqrt(60.0 * 60.0 + 40.0 * 40.0 + 1000.0 * 1000.0);
    const double radius = std::tan(std::asin(100.0 / D)) * pixelsPerTan;
    EXPECT_NEAR(std::sqrt(b.area / 3.14159265358979), radius, 1.0);
}

TEST(LatticeGeometry, CubeAppearsAsItsProjectedFrontFace) {
    const RenderSettings s = singleElementScene(PatternCube);
    const Blob b = renderBlob(s);
    // Seen from near its axis the box's outline is its front face, 100 nearer than the centre (the
    // back face projects inside it).
    double u, v;
    project(s, -60.0, 40.0, 900.0, u, v);
    EXPECT_NEAR(b.cx, u, 1.0);
    EXPECT_NEAR(b.cy, v, 1.0);
    const double pixelsPerTan = 0.5 * s.outputHeight / std::tan(0.5 * s.fov);
    const double halfEdge = 100.0 / 900.0 * pixelsPerTan;
    EXPECT_NEAR(0.5 * std::sqrt(b.area), halfEdge, 1.0);
}

// ---- Extreme settings: no undefined behaviour (the sanitizer build watches), sane pixels

struct ExtremeCase {
    const char* what;
    void (*apply)(RenderSettings&);
};

void PrintTo(const ExtremeCase& k, std::ostream* os) { *os << caseLabel(k.what); }

class ExtremeSettings : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(ExtremeSettings, ShadeWithoutFaultOrNonsense) {
    for (PatternType type : {PatternDots, PatternCross, PatternCube}) {
        RenderSettings s = defaultSettings(5, 3);  // the centre pixel looks along the view axis
        s.patternType = type;
        GetParam().apply(s);
        const ShadeContext c = contextFor(s);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const ShadedPixel p = shadePixel(c, x, y);
                ASSERT_TRUE(p.alpha >= 0.0f && p.alpha <= 1.0f) << GetParam().what << " " << p.alpha;
                for (float ch : {p.red, p.green, p.blue}) {
                    ASSERT_TRUE(ch >= 0.0f && ch <= p.alpha + 1e-6f) << GetParam().what;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtremeSettings,
    ::testing::Values(
        ExtremeCase{"spacing 1, depth 10000",
                    [](RenderSettings& s) {
                        s.spacing = 1.0f;
                        s.depth = 10000.0f;
                        s.maxElements = 1000000;
                    }},
        ExtremeCase{"ten thousand negative turns", [](RenderSettings& s) { s.randRotation = -3.6e6f; }},
        ExtremeCase{"random rotation -1e38", [](RenderSettings& s) { s.randRotation = -1e38f; }},
        ExtremeCase{"depth -1e38", [](RenderSettings& s) { s.depth = -1e38f; }},
        ExtremeCase{"random rotation 1e30",
                    [](RenderSettings& s) {
                        s.randRotation = 1e30f;
                        s.crossWidth = 50.0f;
                    }},
        ExtremeCase{"scale 1000, random scale 1000 %",
                    [](RenderSettings& s) {
                        s.scale = 1000.0f;
                        s.randScale = 10.0f;
                        s.randPosition = 10.0f;
                    }},
        ExtremeCase{"lattice scale 0",
                    [](RenderSettings& s) { s.scaleX = s.scaleY = s.scaleZ = 0.0f; }},
        ExtremeCase{"lattice scale 1e30",
                    [](RenderSettings& s) { s.scaleX = s.scaleY = s.scaleZ = 1e30f; }},
        ExtremeCase{"uneven lattice scale and rotation",
                    [](RenderSettings& s) {
                        s.scaleX = 0.3f;
                        s.scaleZ = 10.0f;
                        s.rotationX = 33.0f;
                        s.rotationY = -71.0f;
                        s.spacing = 20.0f;
                    }},
        ExtremeCase{"spacing 10000, depth 1",
                    [](RenderSettings& s) {
                        s.spacing = 10000.0f;
                        s.depth = 1.0f;
                        s.depthFade = 50000.0f;
                    }},
        ExtremeCase{"all random amounts, far phase and seed",
                    [](RenderSettings& s) {
                        s.spacing = 50.0f;
                        s.scale = 200.0f;
                        s.crossWidth = 500.0f;
                        s.randVisibility = 0.5f;
                        s.randColor = 1.0f;
                        s.randOpacity = 1.0f;
                        s.randPhase = 1e9f;
                        s.seed = 10000;
                        s.randRotation = 360.0f;
                    }},
        ExtremeCase{"camera far out on the lattice",
                    [](RenderSettings& s) {
                        s.camPos[0] = -2.1e9f;
                        s.camPos[1] = 2.1e9f;
                        s.camPos[2] = 1e12f;
                        s.spacing = 1.0f;
                    }},
        ExtremeCase{"camera at the float limit",
                    [](RenderSettings& s) {
                        s.camPos[0] = 3e38f;
                        s.rotationZ = 45.0f;
                    }},
        ExtremeCase{"crop cuts everything with a fade",
                    [](RenderSettings& s) {
                        s.cropPosZEnabled = true;
                        s.cropPosZ = -5000.0f;
                        s.cropFade = 5000.0f;
                    }}));

}  // namespace
