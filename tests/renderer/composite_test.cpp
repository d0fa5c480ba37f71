#include <gtest/gtest.h>

#include <limits>

#include "renderer/shade/hit_list.h"

namespace {

struct Hit {
    float depth, alpha, r, g, b;
};

ShadedPixel composite(std::initializer_list<Hit> list) {
    static HitList hits;  // 10 KB: keep it off the test's stack
    hits.count = 0;
    for (const Hit& h : list) appendHit(hits, h.depth, h.alpha, h.r, h.g, h.b);
    return resolveHits(hits);
}

void expectPixel(const ShadedPixel& p, float a, float r, float g, float b) {
    EXPECT_FLOAT_EQ(p.alpha, a);
    EXPECT_FLOAT_EQ(p.red, r);
    EXPECT_FLOAT_EQ(p.green, g);
    EXPECT_FLOAT_EQ(p.blue, b);
}

}  // namespace

TEST(Composite, NoHitIsTransparentBlack) { expectPixel(composite({}), 0, 0, 0, 0); }

TEST(Composite, OneOpaqueHit) { expectPixel(composite({{5, 1, 1, 0.5f, 0}}), 1, 1, 0.5f, 0); }

TEST(Composite, NearerHitOverFartherWhateverTheRecordingOrder) {
    expectPixel(composite({{1, 0.5f, 1, 0, 0}, {2, 1, 0, 0, 1}}), 1, 0.5f, 0, 0.5f);
    expectPixel(composite({{2, 1, 0, 0, 1}, {1, 0.5f, 1, 0, 0}}), 1, 0.5f, 0, 0.5f);
}

TEST(Composite, EqualDepthsKeepRecordingOrder) {
    expectPixel(composite({{3, 1, 1, 1, 1}, {3, 1, 0, 0, 0}}), 1, 1, 1, 1);
    expectPixel(composite({{3, 1, 0, 0, 0}, {3, 1, 1, 1, 1}}), 1, 0, 0, 0);
}

TEST(Composite, ThreeHalfAlphaHitsGive0875) {
    const ShadedPixel p = composite({{1, 0.5f, 1, 1, 1}, {2, 0.5f, 1, 1, 1}, {3, 0.5f, 1, 1, 1}});
    EXPECT_FLOAT_EQ(p.alpha, 0.875f);
}

TEST(Composite, StopsOnceAlphaReaches099) {
    // 0.99 exactly: the next hit is ignored; just below 0.99 it still counts.
    expectPixel(composite({{1, 0.99f, 1, 1, 1}, {2, 1, 0, 0, 0}}), 0.99f, 0.99f, 0.99f, 0.99f);
    const ShadedPixel p = composite({{1, 0.98f, 1, 1, 1}, {2, 1, 0, 0, 0}});
    EXPECT_FLOAT_EQ(p.alpha, 0.98f + 1.0f * (1.0f - 0.98f));
    EXPECT_LE(p.alpha, 1.0f);
}

TEST(Composite, FullListOf512IsSortedAndComposited) {
    static HitList hits;
    hits.count = 0;
    for (int i = 0; i < ZL_MAX_HITS; ++i)
        appendHit(hits, (float)(ZL_MAX_HITS - i), 0.01f, (float)i / ZL_MAX_HITS, 0, 0);
    sortHits(hits);
    for (int i = 1; i < ZL_MAX_HITS; ++i) ASSERT_LE(hits.depth[i - 1], hits.depth[i]);
    EXPECT_EQ(hits.depth[0], 1.0f);
    EXPECT_FLOAT_EQ(hits.red[0], 511.0f / 512.0f);  // the last recorded is the nearest
    const ShadedPixel p = compositeHits(hits);
    EXPECT_GE(p.alpha, 0.99f);  // the stop came before the last hits
    EXPECT_LE(p.alpha, 1.0f);
}

// Settings beyond their controls' ranges give hits beyond 0..1 (an opacity of 250 %, a random colour
// amount of -300 %, NaN from a value without meaning): each is held within 0..1 as it is recorded,
// so the pixel is still a shaded pixel.
TEST(Composite, HitsOutsideTheUnitRangeAreHeldWithinIt) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    expectPixel(composite({{1, 2.5f, 1.5f, -2, nan}}), 1, 1, 0, 0);
    expectPixel(composite({{1, nan, 1, 1, 1}, {2, 0.5f, inf, -inf, 0.5f}}), 0.5f, 0.5f, 0, 0.25f);
    expectPixel(composite({{1, -1, 1, 1, 1}}), 0, 0, 0, 0);
}
