#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "renderer/shade/shade_pixel.h"
#include "shade_fixture.h"

namespace {

// Traces the given axes of one pixel in order into a fresh list; after[i] is the count once axis
// axes[i] is done.
struct Traced {
    HitList hits;
    std::vector<int> after;
};

Traced traceAxes(const ShadeContext& c, int x, int y, std::vector<unsigned> axes) {
    Traced out;
    out.hits.count = 0;
    PixelRay ray;
    EXPECT_TRUE(makePixelRay(c, x, y, ray));
    TraceContext tc;
    tc.ctx = &c;
    tc.ray = &ray;
    tc.hits = &out.hits;
    for (unsigned axis : axes) {
        traceAxisLines(tc, axis);
        out.after.push_back(out.hits.count);
    }
    return out;
}

std::vector<float> hitDepths(const HitList& hits, int from = 0, int to = -1) {
    if (to < 0) to = hits.count;
    return std::vector<float>(hits.depth + from, hits.depth + to);
}

std::vector<float> renderAlpha(const ShadeContext& c) {
    std::vector<float> alpha(c.width * c.height);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) alpha[y * c.width + x] = shadePixel(c, x, y).alpha;
    return alpha;
}

// Pinhole projection of a camera-space point with the default camera, as pixel coordinates whose
// integer values are pixel centres: row = (y / z / tanHalfFov + 1) * height / 2 - 0.5, and likewise for
// columns with the aspect applied.
struct Projection {
    int width, height;
    double tanHalfFov;
    double col(double x, double z) const {
        const double aspect = (double)width / height;
        return (x / z / (aspect * tanHalfFov) + 1.0) * width / 2.0 - 0.5;
    }
    double row(double y, double z) const { return (y / z / tanHalfFov + 1.0) * height / 2.0 - 0.5; }
};

double pointToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double u = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0;
    u = std::clamp(u, 0.0, 1.0);
    return std::hypot(px - (ax + u * dx), py - (ay + u * dy));
}

// Lattice positions of lines across an axis, (k + 0.5) * spacing, for the camera at the origin.
std::vector<double> latticePositions(double spacing) {
    std::vector<double> v;
    for (int k = -6; k <= 5; ++k) v.push_back((k + 0.5) * spacing);
    return v;
}

}  // namespace

// Default camera at the origin, no rotation: lines along X through (y, z) appear as image rows at the
// pinhole projection of y / z. Tolerance: the alpha-weighted centre of each line's rows lies within a
// quarter pixel of the projected row; rows more than 3 px from every projected row are empty.
TEST(LineTracerGeometry, LinesFrameShowsRowsWherePinholeProjectionPutsThem) {
    RenderSettings s = defaultSettings(96, 72);
    s.patternType = PatternLines;
    s.spacing = 1000.0f;
    const ShadeContext c = contextFor(s);
    const Projection proj{96, 72, std::tan(0.5 * 1.0471976)};

    std::vector<double> rows;
    for (double y : latticePositions(1000.0))
        for (double z : latticePositions(1000.0))
            if (z > 0 && z < s.depth) rows.push_back(proj.row(y, z));

    const std::vector<float> alpha = renderAlpha(c);
    int checkedLines = 0;
    for (int col : {48, 12, 83}) {
        for (double expected : rows) {
            if (expected < 3 || expected > 72 - 4) continue;
            double sum = 0, weighted = 0;
            for (int r = (int)std::floor(expected) - 3; r <= (int)std::ceil(expected) + 3; ++r) {
                sum += alpha[r * 96 + col];
                weighted += r * alpha[r * 96 + col];
            }
            ASSERT_GT(sum, 0.5) << "no line near row " << expected << " in column " << col;
            EXPECT_NEAR(weighted / sum, expected, 0.25) << "column " << col;
            ++checkedLines;
        }
        for (int r = 0; r < 72; ++r) {
            double nearest = 1e9;
            for (double expected : rows) nearest = std::min(nearest, std::fabs(r - expected));
            if (nearest > 3.0) {
                EXPECT_EQ(alpha[r * 96 + col], 0.0f) << "row " << r << " column " << col;
            }
        }
    }
    EXPECT_GE(checkedLines, 12);  // four lines per column lie well inside the frame
}

// Grid adds lines along Y (image columns) and along Z (segments running from the vanishing point out
// to the frame edge, ending where they reach the depth limit). Pixels within 0.3 px of exactly one
// family's projection are covered; pixels more than 4 px from every projection are empty (the fringe
// is up to 1.5 footprints wide, and the footprint grows towards the corners of the frame).
TEST(LineTracerGeometry, GridFrameShowsAllThreeFamiliesWherePinholeProjectionPutsThem) {
    RenderSettings s = defaultSettings(96, 72);
    s.patternType = PatternGrid;
    s.spacing = 1000.0f;
    const ShadeContext c = contextFor(s);
    const Projection proj{96, 72, std::tan(0.5 * 1.0471976)};
    const double depth = s.depth, solidDepth = s.depth - s.depthFade - 100.0;

    std::vector<double> rows, cols;
    struct Segment {
        double ax, ay, bx, by;
    };
    std::vector<Segment> reach, solid;  // Z lines up to the depth limit, and up to where they fade
    const std::vector<double> pos = latticePositions(1000.0);
    for (double u : pos) {
        for (double v : pos) {
            if (v > 0 && v < depth) {
                rows.push_back(proj.row(u, v));
                cols.push_back(proj.col(u, v));
            }
            // A Z line through (u, v): near end far outside the frame, far end at the depth limit.
            reach.push_back({proj.col(u, 1.0), proj.row(v, 1.0), proj.col(u, depth), proj.row(v, depth)});
            solid.push_back(
                {proj.col(u, 1.0), proj.row(v, 1.0), proj.col(u, solidDepth), proj.row(v, solidDepth)});
        }
    }

    const std::vector<float> alpha = renderAlpha(c);
    std::array<int, 3> covered{0, 0, 0};
    for (int y = 0; y < 72; ++y) {
        for (int x = 0; x < 96; ++x) {
            double dRow = 1e9, dCol = 1e9, dReach = 1e9, dSolid = 1e9;
            for (double r : rows) dRow = std::min(dRow, std::fabs(y - r));
            for (double k : cols) dCol = std::min(dCol, std::fabs(x - k));
            for (const Segment& g : reach) dReach = std::min(dReach, pointToSegment(x, y, g.ax, g.ay, g.bx, g.by));
            for (const Segment& g : solid) dSolid = std::min(dSolid, pointToSegment(x, y, g.ax, g.ay, g.bx, g.by));
            const float a = alpha[y * 96 + x];
            if (std::min({dRow, dCol, dReach}) > 4.0) {
                EXPECT_EQ(a, 0.0f) << "pixel " << x << "," << y;
                continue;
            }
            const std::array<bool, 3> alone{dRow < 0.3 && dCol > 4 && dReach > 4,
                                            dCol < 0.3 && dRow > 4 && dReach > 4,
                                            dSolid < 0.3 && dRow > 4 && dCol > 4};
            for (int f = 0; f < 3; ++f) {
                if (!alone[f]) continue;
                EXPECT_GT(a, 0.5f) << "family " << f << " missing at pixel " << x << "," << y;
                ++covered[f];
            }
        }
    }
    for (int f = 0; f < 3; ++f) EXPECT_GT(covered[f], 0) << "family " << f << " never checked";
}

// Camera inside the lattice column (250, 250): the centre ray of an odd frame runs exactly along the
// Z line there. That axis gives nothing; the X and Y lines it crosses at z = 250 + 500 k are entered
// 5 units (the tube radius) earlier.
TEST(LineTracerAxes, RayAlongAnAxisSkipsThatAxisOnly) {
    RenderSettings s = defaultSettings(9, 9);
    s.camPos[0] = 250.0f;
    s.camPos[1] = 250.0f;
    const ShadeContext c = contextFor(s);
    const Traced t = traceAxes(c, 4, 4, {0u, 1u, 2u});
    const std::vector<float> expected{245.0f, 745.0f, 1245.0f, 1745.0f, 2245.0f, 2745.0f};
    ASSERT_EQ(t.after[0], 6);
    ASSERT_EQ(t.after[1], 12);
    EXPECT_EQ(t.after[2], 12);
    for (int axis = 0; axis < 2; ++axis) {
        const std::vector<float> d = hitDepths(t.hits, 6 * axis, 6 * axis + 6);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(d[i], expected[i], 1e-3f) << "axis " << axis;
    }
}

// Turns the camera about X so that its view axis lies at 45 degrees between +Y and +Z.
void lookBetweenYAndZ(RenderSettings& s) {
    const float h = std::sqrt(0.5f);
    s.camAxisZ[1] = h, s.camAxisZ[2] = h;
    s.camAxisY[1] = h, s.camAxisY[2] = -h;
}

// A ray at 45 degrees between Y and Z crosses about 37 x 37 X lines within the depth limit, but only
// 2 x 37 lines of the other two axes.
struct GuardCase {
    int maxElements;
    bool axis0Drawn;
};

class LineTracerGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(LineTracerGuard, AnAxisOverMaxElementsIsSkippedAndTheOthersDraw) {
    RenderSettings s = defaultSettings(101, 101);
    lookBetweenYAndZ(s);
    s.spacing = 10.0f;
    s.depth = 500.0f;
    s.maxElements = GetParam().maxElements;
    const ShadeContext c = contextFor(s);
    const Traced t = traceAxes(c, 50, 50, {0u, 1u, 2u});
    EXPECT_EQ(t.after[0] > 0, GetParam().axis0Drawn);
    EXPECT_GT(t.after[1], t.after[0]);
    EXPECT_GT(t.after[2], t.after[1]);
    EXPECT_LT(t.after[2], ZL_MAX_HITS);
}

INSTANTIATE_TEST_SUITE_P(MaxElements, LineTracerGuard,
                         ::testing::Values(GuardCase{1024, false}, GuardCase{2048, true}));

// Spacing 1 and Scale 10: the ray runs inside about a hundred X tubes per unit of depth, so axis 0
// alone fills the list; the other axes, which would draw on their own, add nothing.
TEST(LineTracerAxes, FullListAfterAxisZeroLeavesTheOtherAxesEmpty) {
    RenderSettings s = defaultSettings(9, 9);
    s.spacing = 1.0f;
    s.depth = 100.0f;
    const ShadeContext c = contextFor(s);
    const Traced grid = traceAxes(c, 5, 4, {0u, 1u, 2u});
    EXPECT_EQ(grid.after[0], ZL_MAX_HITS);
    EXPECT_EQ(grid.after[1], ZL_MAX_HITS);
    EXPECT_EQ(grid.after[2], ZL_MAX_HITS);
    EXPECT_GT(traceAxes(c, 5, 4, {1u}).after[0], 0);
    EXPECT_GT(traceAxes(c, 5, 4, {2u}).after[0], 0);
    // The full list still resolves to a pixel.
    const ShadedPixel p = shadePixel(c, 5, 4);
    EXPECT_GT(p.alpha, 0.99f);
    EXPECT_LE(p.alpha, 1.0f);
}

// The expected direction of the line of the given axis through local cross coordinates (250, 250)
// (cell indices 0, 0, camera at the origin) for a Random Rotation and a spin: cos a1 cos a2 along the
// axis, sin a1 and sin a2 along the first and second cross axis, normalised, then turned about the
// line's own axis by the spin.
std::array<double, 3> tiltedLine(unsigned axis, double randRotation, double spinDeg) {
    const unsigned j1 = axis == 0 ? 1 : 0, j2 = axis == 2 ? 1 : 2;
    const zl_u32 h = cellHash(0, 0, (int)axis + 1);
    const double deg = 3.14159265358979 / 180.0;
    const double a1 = randRotation * (hashToUnit(h, 39595, 0) - 0.5) * deg;
    const double a2 = randRotation * (hashToUnit(h, 47514, 0) - 0.5) * deg;
    std::array<double, 3> v{};
    v[axis] = std::cos(a1) * std::cos(a2);
    v[j1] = std::sin(a1);
    v[j2] = std::sin(a2);
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (double& x : v) x /= n;
    const double c = std::cos(spinDeg * deg), s = std::sin(spinDeg * deg);
    const double x = v[0], y = v[1], z = v[2];
    switch (axis) {
        case 0: return {x, c * y - s * z, s * y + c * z};
        case 1: return {c * x + s * z, y, c * z - s * x};
        default: return {c * x - s * y, s * x + c * y, z};
    }
}

// Points the centre ray of an odd frame at P + 800 L for the line's anchor P (0 on its own axis, 250
// on both cross axes) and the given direction L, and answers whether the tracer records a hit where
// the ray meets that line (the ray enters the tube a little before the axis point).
bool hitsLineAlong(RenderSettings s, unsigned axis, std::array<double, 3> dir) {
    double q[3];
    for (int i = 0; i < 3; ++i) q[i] = (i == (int)axis ? 0.0 : 250.0) + 800.0 * dir[i];
    const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    const double z[3] = {q[0] / len, q[1] / len, q[2] / len};
    // Any x axis across the view and the y axis completing the frame.
    double x[3] = {z[2], 0.0, -z[0]};
    const double xl = std::sqrt(x[0] * x[0] + x[2] * x[2]);
    for (double& v : x) v /= xl;
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    for (int i = 0; i < 3; ++i) {
        s.camAxisX[i] = (float)x[i];
        s.camAxisY[i] = (float)y[i];
        s.camAxisZ[i] = (float)z[i];
    }
    const ShadeContext c = contextFor(s);
    const Traced t = traceAxes(c, 4, 4, {axis});
    for (float d : hitDepths(t.hits))
        if (d > len - 30.0 && d <= len) return true;
    return false;
}

// A direction as the Random Rotation whose tilt it carries and a spin about the line's axis.
struct Direction {
    float tiltedBy;
    float spunBy;
};

struct TiltCase {
    float randRotation;
    float phaseDeg;
    Direction drawn;
    Direction notDrawn;
};

class LineTracerTilt : public ::testing::TestWithParam<TiltCase> {};

TEST_P(LineTracerTilt, LinesTiltFromTheirPlainNumbersAndSpinOnlyWithAPhase) {
    RenderSettings s = defaultSettings(9, 9);
    s.randRotation = GetParam().randRotation;
    s.randPhase = GetParam().phaseDeg;
    const TiltCase& p = GetParam();
    for (unsigned axis : {0u, 1u, 2u}) {
        EXPECT_TRUE(hitsLineAlong(s, axis, tiltedLine(axis, p.drawn.tiltedBy, p.drawn.spunBy)))
            << "axis " << axis;
        EXPECT_FALSE(hitsLineAlong(s, axis, tiltedLine(axis, p.notDrawn.tiltedBy, p.notDrawn.spunBy)))
            << "axis " << axis;
    }
}

INSTANTIATE_TEST_SUITE_P(
    RotationAndPhase, LineTracerTilt,
    ::testing::Values(TiltCase{60.0f, 0.0f, {60.0f, 0.0f}, {60.0f, 90.0f}},       // phase 0: no spin
                      TiltCase{60.0f, 90.0f, {60.0f, 90.0f}, {60.0f, 0.0f}},      // turned about the axis
                      TiltCase{60.0f, -135.0f, {60.0f, -135.0f}, {60.0f, 0.0f}},  // either way round
                      TiltCase{0.0f, 90.0f, {0.0f, 0.0f}, {60.0f, 90.0f}}));      // no tilt, no spin

TEST(LineTracerTilt, TheLinesUsedHaveAClearTilt) {
    for (unsigned axis : {0u, 1u, 2u}) {
        const std::array<double, 3> d = tiltedLine(axis, 60.0, 0.0);
        // A spin moves the point 800 units along the line by up to 800 * 2 |sin tilt| across it.
        EXPECT_GT(800.0 * std::sqrt(1.0 - d[axis] * d[axis]), 100.0) << "axis " << axis;
    }
}

// Camera at (1250, -1750, 0): origin cells (3, -4, 0), and the centre ray runs along Z through the X
// line of absolute cross indices (-4, b) and the Y line of (2, b), b = 0 .. 5. Every number of a line
// comes from those indices, its axis and the seed: visibility from (i1, i2, axis + 101) with salt 999,
// shift, radius and colour from (i1, i2, axis + 1). With small shifts and radii the ray still enters
// each visible tube, at its shifted depth less the half chord.
TEST(LineTracerRandom, EachLineDrawsItsNumbersFromItsAbsoluteCrossIndices) {
    RenderSettings s = defaultSettings(9, 9);
    s.camPos[0] = 1250.0f;
    s.camPos[1] = -1750.0f;
    s.seed = 7;
    s.randVisibility = 0.5f;
    s.randColor = 1.0f;
    s.randPosition = 0.012f;  // shifts of at most 3 units
    s.randScale = 0.2f;       // radii of 4.5 to 5.5
    const ShadeContext c = contextFor(s);
    const Traced t = traceAxes(c, 4, 4, {0u, 1u});

    const double freq = 6.2832;
    std::vector<std::array<double, 2>> expected;  // depth, red
    int perAxis[2] = {0, 0};
    for (int axis = 0; axis < 2; ++axis) {
        const int i1 = axis == 0 ? -4 : 2;
        for (int b = 0; b <= 5; ++b) {
            if (hashToUnit(cellHash(i1, b, axis + 101), 999, 7) <= 0.5f) continue;
            const zl_u32 h = cellHash(i1, b, axis + 1);
            const double shift1 = 0.5 * std::sin(freq * hashToUnit(h, 0, 7)) * 500.0 * 0.012;
            const double shift2 = 0.5 * std::sin(freq * hashToUnit(h, 7919, 7)) * 500.0 * 0.012;
            const double rad = 5.0 * std::max(1.0 + 0.5 * 0.2 * std::sin(freq * hashToUnit(h, 15838, 7)), 0.1);
            expected.push_back({(b + 0.5) * 500.0 + shift2 - std::sqrt(rad * rad - shift1 * shift1),
                                hashToUnit(h, 79190, 7)});
            ++perAxis[axis];
        }
    }
    ASSERT_GT(perAxis[0], 0);
    ASSERT_LT(perAxis[0] + perAxis[1], 12);  // the seed hides some lines
    ASSERT_EQ(t.after[0], perAxis[0]);
    ASSERT_EQ(t.after[1], perAxis[0] + perAxis[1]);
    for (size_t i = 0; i < expected.size(); ++i) {
        // Tolerance 0.1: the single-precision discriminant loses a few bits to cancellation at depth.
        EXPECT_NEAR(t.hits.depth[i], expected[i][0], 0.1) << "hit " << i;
        EXPECT_FLOAT_EQ(t.hits.red[i], (float)expected[i][1]) << "hit " << i;
    }
}

// Camera on the axis of an X tube of radius 50 looking along +Z: the near root lies behind it, so the
// far wall at t = 50 is the hit. 30 units further on, still inside, the axis lies behind the camera and
// the far wall 20 ahead. Moved 60 units on, that tube lies wholly behind the camera (both roots
// negative) and the first hit is the next tube, entered at 250 - 50 + 190 = 390.
struct InsideCase {
    float camZ;
    float nearest;
};

class LineTracerTube : public ::testing::TestWithParam<InsideCase> {};

TEST_P(LineTracerTube, NearestHitFollowsTheRoots) {
    RenderSettings s = defaultSettings(9, 9);
    s.patternType = PatternLines;
    s.scale = 100.0f;
    s.camPos[1] = 250.0f;
    s.camPos[2] = GetParam().camZ;
    const ShadeContext c = contextFor(s);
    const Traced t = traceAxes(c, 4, 4, {0u});
    ASSERT_GT(t.hits.count, 0);
    const std::vector<float> d = hitDepths(t.hits);
    EXPECT_NEAR(*std::min_element(d.begin(), d.end()), GetParam().nearest, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Roots, LineTracerTube,
                         ::testing::Values(InsideCase{250.0f, 50.0f}, InsideCase{280.0f, 20.0f},
                                           InsideCase{810.0f, 390.0f}));

// The centre ray of a 9-pixel-high frame passes an X line at distance dy, its closest approach lying
// zAhead in front of the camera (behind it when negative). The footprint there is one pixel at that
// distance, never nearer than 10: F = 2 * max(zAhead, 10) * tan(30 deg) / 9. A line thinner than
// F / 2 is fully covered within F / 2 and fades to nothing at 1.5 F; a thicker one is fully covered
// within its radius and fades over one F beyond it. Beside the tube the hit lies at the closest
// approach. When that lies behind the camera only the ray's backward extension passes there: the ray
// comes nearest at the camera, which is then the hit, covered by the camera's own distance.
struct FringeCase {
    float scale;
    float zAhead;
    float dyInFootprints;  // distance beyond the covered core, in footprints
    float alpha;           // negative: no hit
};

class LineTracerFringe : public ::testing::TestWithParam<FringeCase> {};

TEST_P(LineTracerFringe, CoverageFollowsTheFootprint) {
    const FringeCase& p = GetParam();
    const double F = 2.0 * std::max<double>(p.zAhead, 10.0) * std::tan(3.14159265358979 / 6.0) / 9.0;
    const double core = std::max(F / 2.0, 0.5 * p.scale);
    const double dy = core + p.dyInFootprints * F;
    RenderSettings s = defaultSettings(9, 9);
    s.patternType = PatternLines;
    s.scale = p.scale;
    s.camPos[1] = (float)(250.0 - dy);       // the line of cross index 0 lies at y = 250
    s.camPos[2] = 250.0f - p.zAhead;         // and at z = 250, or -250 once the camera passes 250
    const ShadeContext c = contextFor(s);
    const Traced t = traceAxes(c, 4, 4, {0u});
    const float expectedDepth = std::max(p.zAhead, 0.0f);
    int found = -1;
    for (int i = 0; i < t.hits.count; ++i)
        if (std::fabs(t.hits.depth[i] - expectedDepth) < 1.0f) found = i;
    if (p.alpha < 0.0f) {
        EXPECT_EQ(found, -1);
        return;
    }
    ASSERT_GE(found, 0);
    EXPECT_NEAR(t.hits.depth[found], expectedDepth, 1e-3f);
    EXPECT_NEAR(t.hits.alpha[found], p.alpha, 2e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Footprint, LineTracerFringe,
    ::testing::Values(FringeCase{0.2f, 400.0f, -0.1f, 1.0f},    // thin: inside F / 2
                      FringeCase{0.2f, 400.0f, 0.5f, 0.5f},     // half-way through the fringe
                      FringeCase{0.2f, 400.0f, 0.75f, 0.25f},
                      FringeCase{0.2f, 400.0f, 1.1f, -1.0f},    // beyond 1.5 F
                      FringeCase{100.0f, 100.0f, 0.5f, 0.5f},   // thick: the fringe starts at the radius
                      FringeCase{0.2f, -20.0f, 0.5f, -1.0f},    // behind: the camera 20 away
                      // Behind by 10 / 9 = F * sqrt(3) / 2, at F / 2 across: the camera F away, at 0.
                      FringeCase{0.2f, -10.0f / 9.0f, 0.0f, 0.5f}));

// The centre ray meets the X line at (y, z) = (250, 250) at exactly t = 245 with a view depth of
// exactly 245. At the limit the fade factor is 0, so the hit is dropped with a fade and kept whole
// without one; 10 units inside the limit it fades to 10 / 500.
struct LimitCase {
    float depth;
    float depthFade;
    int count;
    float alpha;
};

class LineTracerDepth : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LineTracerDepth, ViewDepthAtTheLimit) {
    RenderSettings s = defaultSettings(9, 9);
    s.patternType = PatternLines;
    s.camPos[1] = 250.0f;
    s.depth = GetParam().depth;
    s.depthFade = GetParam().depthFade;
    const ShadeContext c = contextFor(s);
    const Traced t = traceAxes(c, 4, 4, {0u});
    ASSERT_EQ(t.hits.count, GetParam().count);
    if (t.hits.count == 0) return;
    EXPECT_EQ(t.hits.depth[0], 245.0f);
    EXPECT_FLOAT_EQ(t.hits.alpha[0], GetParam().alpha);
}

INSTANTIATE_TEST_SUITE_P(Limit, LineTracerDepth,
                         ::testing::Values(LimitCase{245.0f, 500.0f, 0, 0.0f},
                                           LimitCase{245.0f, 0.0f, 1, 1.0f},
                                           LimitCase{255.0f, 500.0f, 1, 10.0f / 500.0f}));

// Random Rotation 360 triples the search depth, but that only widens the index ranges: no hit of a
// tilted Grid lies beyond the depth limit in view depth.
TEST(LineTracerDepth, SearchDepthNeverExtendsTheDepthLimit) {
    RenderSettings s = defaultSettings(15, 11);
    s.spacing = 100.0f;
    s.depth = 1000.0f;
    s.depthFade = 0.0f;
    s.randRotation = 360.0f;
    const ShadeContext c = contextFor(s);
    int hits = 0;
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 15; ++x) {
            PixelRay ray;
            ASSERT_TRUE(makePixelRay(c, x, y, ray));
            ASSERT_FLOAT_EQ(ray.extDepth, 3000.0f);
            const Traced t = traceAxes(c, x, y, {0u, 1u, 2u});
            for (float d : hitDepths(t.hits)) EXPECT_LE(d * ray.cosToAxis, 1000.0f);
            hits += t.hits.count;
        }
    }
    EXPECT_GT(hits, 0);
}

// Depth 10000 with Random Rotation 720 searches 30000 units and widens by as much again: about 81,000
// indices on each cross axis of a ray at 45 degrees between them, 6.6e9 lines, more than any int32
// Max Elements. The axis is skipped at once; the same ray over a short depth does find lines.
TEST(LineTracerAxes, SixBillionLinesAreSkippedByTheGuard) {
    RenderSettings s = defaultSettings(9, 9);
    s.patternType = PatternLines;
    lookBetweenYAndZ(s);
    s.spacing = 1.0f;
    s.scale = 10.0f;
    s.randRotation = 720.0f;
    s.maxElements = std::numeric_limits<int32_t>::max();
    s.depth = 10000.0f;
    EXPECT_EQ(traceAxes(contextFor(s), 4, 4, {0u}).after[0], 0);
    s.depth = 20.0f;
    EXPECT_GT(traceAxes(contextFor(s), 4, 4, {0u}).after[0], 0);
}

// Settings at and beyond the ends of their ranges must stay free of undefined behaviour (the sanitizer
// build checks every conversion and index) and give well-formed pixels.
struct ExtremeCase {
    const char* name;
    std::function<void(RenderSettings&)> settings;
};

class LineTracerExtremes : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(LineTracerExtremes, RenderWellFormedPixels) {
    for (int type : {PatternLines, PatternGrid}) {
        RenderSettings s = defaultSettings(7, 5);
        s.patternType = type;
        GetParam().settings(s);
        const ShadeContext c = contextFor(s);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                const ShadedPixel p = shadePixel(c, x, y);
                ASSERT_TRUE(p.alpha >= 0.0f && p.alpha <= 1.0f) << "alpha " << p.alpha;
                for (float v : {p.red, p.green, p.blue}) ASSERT_TRUE(v >= 0.0f && v <= p.alpha) << v;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LineTracerExtremes,
    ::testing::Values(
        ExtremeCase{"Spacing1Depth10000", [](RenderSettings& s) { s.spacing = 1.0f, s.depth = 10000.0f; }},
        ExtremeCase{"Spacing1Depth10000Rotation720",
                    [](RenderSettings& s) {
                        s.spacing = 1.0f, s.depth = 10000.0f, s.randRotation = 720.0f;
                        s.maxElements = 1000000;
                    }},
        ExtremeCase{"ManyNegativeTurns", [](RenderSettings& s) { s.randRotation = -36000.0f; }},
        ExtremeCase{"ManyPositiveTurns", [](RenderSettings& s) { s.randRotation = 3.6e7f, s.randPhase = 1e7f; }},
        ExtremeCase{"Scale1000", [](RenderSettings& s) { s.scale = 1000.0f, s.spacing = 1.0f; }},
        ExtremeCase{"ScaleZero", [](RenderSettings& s) { s.scale = 0.0f; }},
        ExtremeCase{"ScaleFactorsZero", [](RenderSettings& s) { s.scaleX = s.scaleY = s.scaleZ = 0.0f; }},
        ExtremeCase{"ScaleFactorsHuge", [](RenderSettings& s) { s.scaleX = s.scaleY = s.scaleZ = 1e30f; }},
        ExtremeCase{"OneScaleFactorHuge", [](RenderSettings& s) { s.scaleY = 1e30f; }},
        ExtremeCase{"CameraFarOut",
                    [](RenderSettings& s) { s.camPos[0] = 1e9f, s.camPos[1] = -1e9f, s.camPos[2] = 1e9f; }},
        ExtremeCase{"CameraFarOutSpacing1",
                    [](RenderSettings& s) {
                        s.spacing = 1.0f;
                        s.camPos[0] = -1e9f, s.camPos[1] = 3e9f, s.camPos[2] = 1e12f;
                    }},
        ExtremeCase{"OffsetsFarOut", [](RenderSettings& s) { s.offsetX = 1e9f, s.offsetZ = -1e9f; }},
        ExtremeCase{"AllRandomAtMost",
                    [](RenderSettings& s) {
                        s.randPosition = s.randScale = 10.0f;
                        s.randVisibility = 0.5f, s.randColor = s.randOpacity = 1.0f;
                        s.randRotation = 720.0f, s.randPhase = -1e5f, s.seed = 10000;
                    }},
        ExtremeCase{"DepthHuge", [](RenderSettings& s) { s.depth = 1e30f; }},
        ExtremeCase{"DepthAtFloatLimit", [](RenderSettings& s) { s.depth = 3e38f, s.randRotation = 720.0f; }},
        ExtremeCase{"MaxElementsNegative", [](RenderSettings& s) { s.maxElements = -5; }},
        ExtremeCase{"SpacingAndScaleAtMost", [](RenderSettings& s) { s.spacing = 10000.0f, s.scale = 1000.0f; }}),
    [](const ::testing::TestParamInfo<ExtremeCase>& info) { return std::string(info.param.name); });
