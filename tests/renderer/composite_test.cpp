#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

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

namespace {

// The plain definition: a stable insertion sort by "greater than" (NaN depths stay put), then "over"
// front to back until the alpha reaches 0.99.
ShadedPixel referenceComposite(const HitList& hits) {
    std::vector<int> order(hits.count);
    for (int i = 0; i < hits.count; ++i) order[i] = i;
    for (int i = 1; i < hits.count; ++i) {
        const int v = order[i];
        int j = i;
        while (j > 0 && hits.depth[order[j - 1]] > hits.depth[v]) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = v;
    }
    ShadedPixel out = {0, 0, 0, 0};
    for (const int i : order) {
        if (out.alpha >= 0.99f) break;
        const float k = 1.0f - out.alpha;
        out.red = out.red + hits.alpha[i] * hits.red[i] * k;
        out.green = out.green + hits.alpha[i] * hits.green[i] * k;
        out.blue = out.blue + hits.alpha[i] * hits.blue[i] * k;
        out.alpha = out.alpha + hits.alpha[i] * k;
    }
    return out;
}

}  // namespace

TEST(Composite, FullListOf512IsSortedAndComposited) {
    static HitList hits;
    hits.count = 0;
    for (int i = 0; i < ZL_MAX_HITS; ++i)
        appendHit(hits, (float)(ZL_MAX_HITS - i), 0.01f, (float)i / ZL_MAX_HITS, 0, 0);
    const ShadedPixel p = resolveHits(hits);
    EXPECT_GE(p.alpha, 0.99f);  // the stop came before the last hits
    EXPECT_LE(p.alpha, 1.0f);
    const ShadedPixel expected = referenceComposite(hits);
    EXPECT_EQ(std::memcmp(&p, &expected, sizeof p), 0);
}

// Every pixel must be exactly the plain definition's, whatever the recorded list looks like: runs
// rising and falling as a Grid records them axis by axis, many ties, random depths, NaN depths, opaque
// hits that end the composite early and translucent ones that need many.
TEST(Composite, EveryListGivesThePlainDefinitionsPixel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 rng(7);
    static HitList hits;
    for (int trial = 0; trial < 600; ++trial) {
        const int n = trial < 8 ? trial : (int)(rng() % (ZL_MAX_HITS + 1));
        const int shape = trial % 4;
        const unsigned directions = rng();
        const float alphaScale = (trial / 4) % 3 == 0 ? 1.0f : (trial / 4) % 3 == 1 ? 0.2f : 0.01f;
        hits.count = 0;
        for (int i = 0; i < n; ++i) {
            float d;
            if (shape == 0) {
                d = (float)(rng() % 1000) * 0.5f;  // random
            } else if (shape == 1) {
                d = (float)(rng() % 4) - 1.0f;  // ties everywhere, and both zeros
                if (d == -1.0f) d = -0.0f;
            } else {
                // three runs, each rising or falling, with the odd tie and NaN
                const int run = i * 3 / (n > 0 ? n : 1);
                const float step = (directions >> run) & 1u ? 1.0f : -1.0f;
                d = 1000.0f + step * (float)(i % (n / 3 + 1)) + (float)(rng() % 3);
                if (shape == 3 && rng() % 40 == 0) d = nan;
            }
            const float alpha = alphaScale * (float)(rng() % 101) / 100.0f;
            appendHit(hits, d, alpha, (float)(rng() % 256) / 255.0f, (float)(rng() % 256) / 255.0f,
                      (float)(i % 7) / 6.0f);
        }
        const ShadedPixel p = resolveHits(hits);
        const ShadedPixel expected = referenceComposite(hits);
        ASSERT_EQ(std::memcmp(&p, &expected, sizeof p), 0)
            << "trial " << trial << ": " << p.alpha << " " << p.red << " vs " << expected.alpha << " "
            << expected.red;
    }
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
