// Lines culled once per tile of the frame against the reference tracer that examines every line of a
// pixel's ranges: the same hits in the same order, bit for bit, for every pixel of random frames of
// tilted, spun, shifted and resized lines, at small frame sizes and tile sizes whose width and height
// leave partial tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "random_frames.h"
#include "renderer/line_cull.h"
#include "renderer/shade/line_candidates.h"
#include "renderer/shade/shade_pixel.h"
#include "line_run_fixture.h"
#include "shade_fixture.h"

namespace {

bool sameHits(const HitList& a, const HitList& b) {
    const size_t n = sizeof(float) * (size_t)a.count;
    return a.count == b.count && std::memcmp(a.depth, b.depth, n) == 0 &&
           std::memcmp(a.alpha, b.alpha, n) == 0 && std::memcmp(a.red, b.red, n) == 0 &&
           std::memcmp(a.green, b.green, n) == 0 && std::memcmp(a.blue, b.blue, n) == 0;
}

// The reference's hit lists of every pixel of a frame, traced once for all the tile sizes.
struct ReferenceFrame {
    std::vector<HitList> hits;
    std::vector<bool> hasRay;
};

void traceReference(const ShadeContext& c, ReferenceFrame& ref) {
    ref.hits.resize((size_t)c.width * c.height);
    ref.hasRay.assign(ref.hits.size(), false);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const size_t i = (size_t)y * c.width + x;
            PixelRay ray;
            ref.hits[i].count = 0;
            ref.hasRay[i] = makePixelRay(c, x, y, ray);
            if (ref.hasRay[i]) collectHitsBy<TraversalReference>(c, ray, ref.hits[i]);
        }
    }
}

// The culled hits of pixel (x, y) of a band: its tile's lists, its own reach where the band could not
// be listed (or the frame's lines were not formed), none where no listed line reaches the pixel.
void collectFromBand(const ShadeContext& c, const LineFrame& frame, const LineBand& band, int x, int y,
                     const PixelRay& ray, HitList& hits) {
    const size_t t = (size_t)(x / band.tileW);
    if (t >= band.tiles.size()) {
        collectHitsBy<TraversalPruned>(c, ray, hits);
        return;
    }
    const LineTile& tile = band.tiles[t];
    const zl_u32 pixel = linePixelBit(band, x, y);
    if (tile.kind == LineTileWalk) {
        collectHitsBy<TraversalPruned>(c, ray, hits);
    } else if ((tile.pixels & pixel) != 0u) {
        collectInRun(c, frame, band, tile, x, y, ray, hits);
    }
}

// Every pixel of the frame, band by band: the hit lists of the culled tracer against the reference's,
// and the shaded pixels, bit for bit. Answers the number of pixels that recorded a hit.
int expectSameFrame(const ShadeContext& c, const LineFrame& frame, int tileH, const ReferenceFrame& ref,
                    const char* what) {
    static HitList culled;
    static LineBand band;
    int withHits = 0;
    for (int y = 0; y < c.height; ++y) {
        if (y % tileH == 0) buildLineBand(frame, y / tileH, band);
        for (int x = 0; x < c.width; ++x) {
            const size_t i = (size_t)y * c.width + x;
            if (!ref.hasRay[i]) continue;
            PixelRay ray;
            EXPECT_TRUE(makePixelRay(c, x, y, ray));
            culled.count = 0;
            collectFromBand(c, frame, band, x, y, ray, culled);
            const HitList& reference = ref.hits[i];
            const ShadedPixel p = resolveHits(culled), r = shadePixelReference(c, x, y);
            if (!sameHits(culled, reference) || std::memcmp(&p, &r, sizeof p) != 0) {
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " has " << culled.count
                              << " hits culled, " << reference.count << " in the reference";
                return withHits;
            }
            withHits += reference.count > 0;
        }
    }
    return withHits;
}

struct TileSize {
    int w, h;
};
const TileSize kTileSizes[] = {{8, 8}, {16, 4}, {5, 3}, {1, 1}, {7, 16}, {64, 2}};

TEST(LineCull, RandomFramesRecordTheSameHitsAsTheReference) {
    random_frames::Generator g{20261217u};
    int frames = 0, usable = 0, pixelsWithHits = 0;
    for (int frame = 0; frame < 36; ++frame) {
        const int width = 9 + g.below(28), height = 7 + g.below(20);
        RenderSettings s = random_frames::randomFrame(g, width, height, 600);
        s.patternType = g.chance(0.5) ? PatternLines : PatternGrid;
        // Most frames tilt and spin their lines, shift and resize them.
        if (g.chance(0.7)) s.randRotation = g.uniform(1, 360);
        if (g.chance(0.5)) s.randPhase = g.uniform(-360, 360);
        const ShadeContext c = contextFor(s);
        const TileSize tile = kTileSizes[g.below(6)];
        LineFrame lines;
        usable += buildLineFrame(c, tile.w, tile.h, lines);
        static ReferenceFrame ref;
        traceReference(c, ref);
        char what[96];
        std::snprintf(what, sizeof what, "frame %d (kind %d, %dx%d, tiles %dx%d)", frame, s.patternType,
                      width, height, tile.w, tile.h);
        pixelsWithHits += expectSameFrame(c, lines, tile.h, ref, what);
        ++frames;
        if (::testing::Test::HasFailure()) return;
    }
    // The table is not idle: most frames are culled, and their pixels meet lines.
    EXPECT_GT(usable, frames / 2);
    EXPECT_GT(pixelsWithHits, 0);
}

// ---- Scenes the random table meets only by chance

struct CullCase {
    const char* what;
    void (*apply)(RenderSettings&);
};

void PrintTo(const CullCase& k, std::ostream* os) { *os << caseLabel(k.what); }

class LineCullScenes : public ::testing::TestWithParam<CullCase> {};

TEST_P(LineCullScenes, RecordTheSameHitsOnEveryTileSize) {
    RenderSettings s = defaultSettings(17, 9);
    GetParam().apply(s);
    const ShadeContext c = contextFor(s);
    static ReferenceFrame ref;
    traceReference(c, ref);
    int withHits = 0;
    for (const TileSize& tile : kTileSizes) {
        LineFrame lines;
        EXPECT_TRUE(buildLineFrame(c, tile.w, tile.h, lines)) << "tiles " << tile.w << "x" << tile.h;
        withHits += expectSameFrame(c, lines, tile.h, ref, GetParam().what);
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(withHits, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineCullScenes,
    ::testing::Values(
        CullCase{"default lines", [](RenderSettings& s) { s.patternType = PatternLines; }},
        CullCase{"default grid", [](RenderSettings&) {}},
        CullCase{"tilted lines",
                 [](RenderSettings& s) {
                     s.patternType = PatternLines;
                     s.randRotation = 90.0f;
                 }},
        CullCase{"tilted grid",
                 [](RenderSettings& s) { s.randRotation = 45.0f; }},
        // Spun, shifted, resized and partly hidden lines around a camera that stands among them.
        CullCase{"everything random among the lines",
                 [](RenderSettings& s) {
                     s.spacing = 40.0f;
                     s.scale = 20.0f;
                     s.randRotation = 720.0f;
                     s.randPhase = -250.0f;
                     s.randPosition = 1.0f;
                     s.randScale = 10.0f;
                     s.randVisibility = 0.3f;
                     s.randColor = 1.0f;
                     s.randOpacity = 0.5f;
                     s.depth = 200.0f;
                     s.depthFade = 100.0f;
                     s.camPos[0] = 31.0f;
                     s.camPos[1] = -17.0f;
                 }},
        // The camera inside many tubes: the list fills up and both stop at the same hit.
        CullCase{"full grid list",
                 [](RenderSettings& s) {
                     s.spacing = 3.0f;
                     s.scale = 2.0f;
                     s.depth = 200.0f;
                     s.maxElements = 1000000;
                 }},
        CullCase{"narrow view of tilted lines",
                 [](RenderSettings& s) {
                     s.patternType = PatternLines;
                     s.spacing = 30.0f;
                     s.depth = 1000.0f;
                     s.fov = 0.01f;
                     s.randRotation = 30.0f;
                     s.randPosition = 0.7f;
                     s.randScale = 1.0f;
                     s.maxElements = 1000000;
                 }},
        // Lines seen end on: the centre ray runs along a line, rays beside it nearly so.
        CullCase{"rays along the lines",
                 [](RenderSettings& s) {
                     s.spacing = 100.0f;
                     s.camPos[0] = 50.0f;
                     s.camPos[1] = 50.0f;
                 }},
        // A shrunk lattice seen through a wide view: far lines behind the camera, whose fringes only
        // the rays' backward extensions pass.
        CullCase{"lines behind the camera",
                 [](RenderSettings& s) {
                     s.randRotation = 360.0f;
                     s.randPhase = 40.0f;
                     s.scaleX = s.scaleY = s.scaleZ = 0.2f;
                     s.fov = 2.0f;
                     s.depth = 1000.0f;
                 }},
        // Lines turned a hair off the rows: their bands cross the rows at a slope near zero, where the
        // columns they reach rest on the rounding of their bounds.
        CullCase{"lines a hair off the rows", [](RenderSettings& s) { s.rotationZ = 1e-5f; }},
        // Tilted lines through a wide view, unfaded up to the depth limit, which lies farther along the
        // rays at the edges of the frame than at its centre.
        CullCase{"tilted lines at the depth limit of a wide view",
                 [](RenderSettings& s) {
                     s.patternType = PatternLines;
                     s.spacing = 40.0f;
                     s.randRotation = 90.0f;
                     s.fov = 2.2f;
                     s.depth = 300.0f;
                     s.depthFade = 0.0f;
                 }},
        // A turned, unevenly scaled lattice and a view far to the side.
        CullCase{"turned and squeezed lattice",
                 [](RenderSettings& s) {
                     s.spacing = 80.0f;
                     s.rotationX = 30.0f;
                     s.rotationY = -50.0f;
                     s.rotationZ = 10.0f;
                     s.scaleX = 0.3f;
                     s.scaleZ = 4.0f;
                     s.randRotation = 60.0f;
                     s.randPhase = 90.0f;
                     s.fov = 2.4f;
                 }}));

// Lines tilted so far at so small a spacing that every pixel's index ranges outnumber Max Elements: the
// frame forms none of them. Around that bound, where some pixels trace them and some not, the frames
// stay those of the reference.
TEST(LineCull, AxesPastEveryPixelsGuardFormNoLines) {
    RenderSettings s = defaultSettings(17, 9);
    s.patternType = PatternLines;
    s.spacing = 40.0f;
    s.randRotation = 100.0f;
    s.depth = 1500.0f;
    int withHits = 0;
    for (const int maxElements : {6000, 7900, 8100, 8300, 9000, 12000}) {
        s.maxElements = maxElements;
        const ShadeContext c = contextFor(s);
        LineFrame lines;
        ASSERT_TRUE(buildLineFrame(c, 8, 4, lines)) << maxElements;
        if (maxElements == 6000) {
            EXPECT_TRUE(lines.lines.empty());
        } else if (maxElements == 12000) {
            EXPECT_FALSE(lines.lines.empty());
        }
        static ReferenceFrame ref;
        traceReference(c, ref);
        withHits += expectSameFrame(c, lines, 4, ref, "lines around the guard");
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(withHits, 0);
}

// A full-size frame of tilted, spun lines at Spacing 200: thousands of lines, long lists. Sampled
// pixels, the tiles' corners among them, against the reference.
TEST(LineCull, FullSizeFrameOfWildLinesRecordsTheSameHits) {
    RenderSettings s = defaultSettings(1920, 1080);
    s.patternType = PatternLines;
    s.spacing = 200.0f;
    s.randRotation = 180.0f;
    s.randPhase = 30.0f;
    const ShadeContext c = contextFor(s);
    LineFrame lines;
    ASSERT_TRUE(buildLineFrame(c, 8, 4, lines));
    static HitList culled, reference;
    static LineBand band;
    int withHits = 0, listed = 0;
    for (int y = 0; y < 1080; y += 61) {
        for (int corner = 0; corner < 2; ++corner) {
            // A row, and the last row of its band.
            const int py = corner ? std::min(1079, (y / 4 + 1) * 4 - 1) : y;
            buildLineBand(lines, py / 4, band);
            for (int x = 0; x < 1920; x += 97) {
                // The pixel and the last pixel of its tile.
                for (const int px : {x, std::min(1919, (x / 8 + 1) * 8 - 1)}) {
                    PixelRay ray;
                    ASSERT_TRUE(makePixelRay(c, px, py, ray));
                    culled.count = reference.count = 0;
                    collectFromBand(c, lines, band, px, py, ray, culled);
                    collectHitsBy<TraversalReference>(c, ray, reference);
                    ASSERT_TRUE(sameHits(culled, reference)) << "pixel " << px << "," << py;
                    withHits += reference.count > 0;
                    listed += (band.tiles[(size_t)(px / 8)].pixels & linePixelBit(band, px, py)) != 0u;
                }
            }
        }
    }
    EXPECT_GT(withHits, 0);
    EXPECT_GT(listed, 0);
}

// The default grid at a small size takes both shortcuts the comparisons above hold to the reference:
// masks that name only some of a tile's pixels, and tiles whose lines lie in every pixel's ranges.
TEST(LineCull, DefaultGridTilesNarrowTheirPixels) {
    const RenderSettings s = defaultSettings(96, 54);
    const ShadeContext c = contextFor(s);
    LineFrame lines;
    ASSERT_TRUE(buildLineFrame(c, 8, 4, lines));
    LineBand band;
    int partial = 0, inRange = 0, emptyPixels = 0;
    for (int b = 0; b < lines.bands; ++b) {
        buildLineBand(lines, b, band);
        ASSERT_EQ(band.tiles.size(), 12u);
        for (const LineTile& tile : band.tiles) {
            ASSERT_EQ(tile.kind, LineTileList);
            inRange += tile.inRange != 0u;
            emptyPixels += tile.pixels != 0xffffffffu;
        }
        for (const LineCandidate& candidate : band.candidates) partial += candidate.pixels != 0xffffffffu;
    }
    EXPECT_GT(partial, 0);
    EXPECT_GT(inRange, 0);
    EXPECT_GT(emptyPixels, 0);
    static ReferenceFrame ref;
    traceReference(c, ref);
    expectSameFrame(c, lines, 4, ref, "default grid");
}

TEST(LineCull, ListsOnlyWhatItCanSay) {
    RenderSettings s = defaultSettings(20, 10);
    s.patternType = PatternDots;
    LineFrame lines;
    EXPECT_FALSE(buildLineFrame(contextFor(s), 8, 4, lines));
    LineBand band;
    buildLineBand(lines, 0, band);  // an unusable frame: every tile traces on its own
    ASSERT_EQ(band.tiles.size(), 0u);

    s.patternType = PatternLines;
    const ShadeContext c = contextFor(s);
    EXPECT_FALSE(buildLineFrame(c, 0, 4, lines));
    EXPECT_FALSE(lines.usable);
    ASSERT_TRUE(buildLineFrame(c, 8, 4, lines));
    EXPECT_EQ(lines.tilesX, 3);
    EXPECT_EQ(lines.bands, 3);
    for (const int outside : {-1, 3}) {
        buildLineBand(lines, outside, band);
        ASSERT_EQ(band.tiles.size(), 3u);
        for (const LineTile& tile : band.tiles) EXPECT_EQ(tile.kind, LineTileWalk);
    }
    buildLineBand(lines, 2, band);
    for (const LineTile& tile : band.tiles) EXPECT_NE(tile.kind, LineTileWalk);
}

// Hits skip the crop weight only where no crop bound can come within their reach; where one can, the
// random frames hold the hits against the reference's.
TEST(LineCull, OnlyCropsOutOfReachAreSkipped) {
    struct Case {
        const char* what;
        void (*set)(RenderSettings&);
        bool uncropped;
    };
    const Case cases[] = {
        {"every crop off", [](RenderSettings&) {}, true},
        {"a crop plane in view", [](RenderSettings& s) { s.cropPosXEnabled = true; s.cropPosX = 100.0f; }, false},
        {"a crop plane beyond the depth", [](RenderSettings& s) { s.cropPosZEnabled = true; s.cropPosZ = 1e9f; },
         true},
        {"world coordinates, a crop plane in view",
         [](RenderSettings& s) { s.cameraView = false; s.cropNegYEnabled = true; s.cropNegY = -50.0f; }, false},
    };
    for (const Case& k : cases) {
        RenderSettings s = defaultSettings(64, 48);
        s.patternType = PatternGrid;
        k.set(s);
        const ShadeContext c = contextFor(s);
        LineFrame lines;
        ASSERT_TRUE(buildLineFrame(c, 8, 4, lines)) << k.what;
        EXPECT_EQ(lines.uncropped, k.uncropped) << k.what;
    }
}

}  // namespace
