// The pruned traversal (the reach of the ray) and the culled one (the candidates of the pixel's tile)
// against the reference that examines every cell and line of the search box: the same hits in the same
// order, bit for bit, over a table of random frames, and the same pixels over whole frames.
#define ZL_COUNT_STATS 1  // this file's copy of the core counts the cells and lines it examines

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "line_run_fixture.h"
#include "random_frames.h"
#include "renderer/frame_cull.h"
#include "renderer/shade/shade_pixel.h"
#include "shade_fixture.h"

namespace {

struct Collected {
    HitList hits;
    ShadeStats work;
    bool counted;  // false for tiles shaded in rounds, whose code lies outside this file's counting copy
};

enum class Path { Reference, Pruned, Culled };

// The culling of one frame, its bands built on demand for the pixels a test looks at. A small budget
// has nearly every group of cells shaded in rounds of a few elements.
struct CulledFrame {
    FrameCull cull;
    zl_i32 bandRow = -1;
    CullBand band;
    int listed = 0;  // pixels whose tile listed its candidates
    int rounds = 0;  // pixels whose tile was shaded in rounds
    bool lastInRounds = false;
    CellRounds scratch;

    explicit CulledFrame(const ShadeContext& c, size_t budget = 0) {
        EXPECT_TRUE(beginFrameCull(c, 1, cull));
        for (CellBand& b : cull.cellBands) {
            if (budget > 0) b.groupCells = b.bandCells = budget;
        }
    }
    CullBand bandOf(zl_i32 y) {
        const zl_i32 y0 = y - y % ZL_CULL_TILE_H;
        if (y0 != bandRow) {
            band = prepareCullBand(cull, 0, y0);
            bandRow = y0;
        }
        return band;
    }
};

// The culled traversal's hits of pixel (x, y): its tile's candidates, its own reach, or none.
void collectCulled(const ShadeContext& c, const PixelRay& ray, CulledFrame& frame, int x, int y,
                   HitList& hits) {
    const CullBand band = frame.bandOf(y);
    if (band.lines) {
        const LineTile& tile = band.lines->tiles[(size_t)(x / ZL_CULL_TILE_W)];
        const zl_u32 pixel = linePixelBit(*band.lines, x, y);
        if (tile.kind == LineTileWalk) {
            collectHitsBy<TraversalPruned>(c, ray, hits);
        } else if ((tile.pixels & pixel) != 0u) {
            ++frame.listed;
            collectInRun(c, frame.cull.lines, *band.lines, tile, x, y, ray, hits);
        }
        return;
    }
    if (!band.cells) {
        collectHitsBy<TraversalPruned>(c, ray, hits);
        return;
    }
    const CellTile& tile = band.cells->tiles[(size_t)(x / ZL_CULL_TILE_W)];
    if (tile.kind == CellTileList) {
        ++frame.listed;
        collectTileHits(c, *band.cells, tile, ray, hits);
    } else if (tile.kind == CellTileShaded) {
        ++frame.rounds;
        frame.lastInRounds = true;
        HitList* list = &hits;
        EXPECT_TRUE(collectTileRounds(c, frame.cull.cellTable, y - y % ZL_CULL_TILE_H, (size_t)(x / ZL_CULL_TILE_W),
                                      band.cells->groupCells, &x, &y, &ray, &list, 1, frame.scratch));
    } else if (tile.kind == CellTileWalk) {
        collectHitsBy<TraversalPruned>(c, ray, hits);
    }
}

void collect(const ShadeContext& c, const PixelRay& ray, Path path, Collected& out, int startCount = 0,
             CulledFrame* frame = nullptr, int x = 0, int y = 0) {
    out.hits.count = startCount;
    for (int i = 0; i < startCount; ++i) {
        out.hits.depth[i] = out.hits.alpha[i] = out.hits.red[i] = out.hits.green[i] = out.hits.blue[i] = 0.0f;
    }
    shadeStats = ShadeStats{};
    if (path == Path::Reference) {
        collectHitsBy<TraversalReference>(c, ray, out.hits);
    } else if (path == Path::Pruned) {
        collectHitsBy<TraversalPruned>(c, ray, out.hits);
    } else {
        frame->lastInRounds = false;
        collectCulled(c, ray, *frame, x, y, out.hits);
    }
    out.work = shadeStats;
    out.counted = !(frame && frame->lastInRounds);
}

bool sameFloats(const float* a, const float* b, int n) { return std::memcmp(a, b, sizeof(float) * n) == 0; }

void expectSameList(const Collected& reference, const Collected& other, const char* path, const char* what,
                    int x, int y) {
    const HitList& a = reference.hits;
    const HitList& b = other.hits;
    EXPECT_EQ(a.count, b.count) << path << " " << what << " pixel " << x << "," << y;
    if (a.count != b.count) return;
    const bool same = sameFloats(a.depth, b.depth, a.count) && sameFloats(a.alpha, b.alpha, a.count) &&
                      sameFloats(a.red, b.red, a.count) && sameFloats(a.green, b.green, a.count) &&
                      sameFloats(a.blue, b.blue, a.count);
    EXPECT_TRUE(same) << path << " " << what << " pixel " << x << "," << y;
    // Whatever a traversal leaves out recorded nothing in the reference either.
    if (!other.counted) return;
    EXPECT_EQ(reference.work.hitCells, other.work.hitCells) << path << " " << what << " pixel " << x << "," << y;
    EXPECT_LE(other.work.cells + other.work.lines, reference.work.cells + reference.work.lines)
        << path << " " << what;
}

// Compares the hit lists of one pixel, pruned and culled against the reference; answers whether the
// pixel recorded any hit.
bool expectSameHits(const ShadeContext& c, CulledFrame& frame, int x, int y, const char* what,
                    int startCount = 0) {
    PixelRay ray;
    if (!makePixelRay(c, x, y, ray)) return false;
    static Collected reference, pruned, culled;
    collect(c, ray, Path::Reference, reference, startCount);
    collect(c, ray, Path::Pruned, pruned, startCount);
    collect(c, ray, Path::Culled, culled, startCount, &frame, x, y);
    expectSameList(reference, pruned, "pruned", what, x, y);
    expectSameList(reference, culled, "culled", what, x, y);
    return reference.hits.count > startCount;
}

// ---- Random frames

TEST(Traversal, RandomFramesRecordTheSameHitsInTheSameOrder) {
    random_frames::Generator g{20240611u};
    int sampled = 0, withHits = 0, listed = 0;
    for (int frame = 0; frame < 400; ++frame) {
        const int width = 16 + g.below(48), height = 12 + g.below(40);
        const RenderSettings s = random_frames::randomFrame(g, width, height, 6000);
        const ShadeContext c = contextFor(s);
        CulledFrame culled(c);
        char what[64];
        std::snprintf(what, sizeof what, "frame %d (kind %d)", frame, s.patternType);
        // The centre and the corners, where rays lean most, and a few pixels anywhere.
        const int xs[5] = {width / 2, 0, width - 1, 0, width - 1};
        const int ys[5] = {height / 2, 0, 0, height - 1, height - 1};
        for (int i = 0; i < 12; ++i) {
            const int x = i < 5 ? xs[i] : g.below(width), y = i < 5 ? ys[i] : g.below(height);
            withHits += expectSameHits(c, culled, x, y, what);
            ++sampled;
        }
        listed += culled.listed;
        if (::testing::Test::HasFailure()) return;
    }
    // The table is not idle: a good share of its pixels meets the pattern, and many take their tile's
    // candidates.
    EXPECT_GT(withHits, sampled / 4);
    EXPECT_GT(listed, sampled / 10);
}

// Every pixel of whole frames, through the pixel function each traversal renders with. The sizes
// leave partial tiles at the right and bottom edges.
TEST(Traversal, WholeFramesAreBitIdentical) {
    random_frames::Generator g{7u};
    const int sizes[2][2] = {{32, 24}, {37, 23}};
    int rounds = 0;
    for (int kind = PatternLines; kind <= PatternCube; ++kind) {
        for (int i = 0; i < 4; ++i) {
            RenderSettings s = random_frames::randomFrame(g, sizes[i % 2][0], sizes[i % 2][1], 6000);
            s.patternType = kind;
            s.maxElements = 6000;
            const ShadeContext c = contextFor(s);
            // The last two frames of each kind with a budget of three elements.
            CulledFrame culled(c, i < 2 ? 0 : 3);
            std::vector<ShadedPixel> row((size_t)s.outputWidth);
            for (int y = 0; y < s.outputHeight; ++y) {
                const CullBand band = culled.bandOf(y);
                shadeCulledRun(culled.cull, band, 0, s.outputWidth, y, row.data());
                for (int x = 0; x < s.outputWidth; ++x) {
                    const ShadedPixel r = shadePixelReference(c, x, y);
                    const ShadedPixel p = shadePixel(c, x, y);
                    const ShadedPixel t = row[(size_t)x];
                    ASSERT_EQ(std::memcmp(&p, &r, sizeof p), 0) << "kind " << kind << " frame " << i
                                                                << " pixel " << x << "," << y;
                    ASSERT_EQ(std::memcmp(&t, &r, sizeof t), 0) << "culled, kind " << kind << " frame "
                                                                << i << " pixel " << x << "," << y;
                    if (band.cells) rounds += band.cells->tiles[(size_t)(x / ZL_CULL_TILE_W)].kind == CellTileShaded;
                }
            }
        }
    }
    EXPECT_GT(rounds, 0);
}

// ---- Cases the random table meets only by chance

struct EdgeCase {
    const char* what;
    void (*apply)(RenderSettings&);
    int startCount;  // hits already in the list when the traversal starts
};

void PrintTo(const EdgeCase& k, std::ostream* os) { *os << caseLabel(k.what); }

class TraversalEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(TraversalEdges, RecordTheSameHits) {
    const EdgeCase k = GetParam();
    RenderSettings s = defaultSettings(24, 18);
    k.apply(s);
    const ShadeContext c = contextFor(s);
    // Also with the cells of every group in rounds of two elements.
    for (size_t budget : {size_t(0), size_t(2)}) {
        CulledFrame culled(c, budget);
        for (int y = 0; y < s.outputHeight; y += 3) {
            for (int x = 0; x < s.outputWidth; x += 3) expectSameHits(c, culled, x, y, k.what, k.startCount);
        }
        expectSameHits(c, culled, 12, 9, k.what, k.startCount);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraversalEdges,
    ::testing::Values(
        // The camera inside hundreds of dots: the list fills up and both stop at the same hit.
        EdgeCase{"full list of dots",
                 [](RenderSettings& s) {
                     s.patternType = PatternDots;
                     s.spacing = 2.0f;
                     s.scale = 30.0f;
                     s.depth = 60.0f;
                 },
                 0},
        EdgeCase{"one place left for a cross",
                 [](RenderSettings& s) {
                     s.patternType = PatternCross;
                     s.crossWidth = 3.0f;
                     s.spacing = 40.0f;
                     s.scale = 60.0f;
                     s.depth = 400.0f;
                 },
                 ZL_MAX_HITS - 1},
        EdgeCase{"full grid list",
                 [](RenderSettings& s) {
                     s.patternType = PatternGrid;
                     s.spacing = 3.0f;
                     s.scale = 2.0f;
                     s.depth = 200.0f;
                     s.maxElements = 1000000;
                 },
                 0},
        // Rays exactly along the lattice axes, through cell centres and along cell faces.
        EdgeCase{"axis rays along cell faces",
                 [](RenderSettings& s) {
                     s.patternType = PatternCube;
                     s.spacing = 100.0f;
                     s.scale = 100.0f;
                     s.offsetX = s.offsetY = 50.0f;
                 },
                 0},
        EdgeCase{"hairline crosses seen from among them",
                 [](RenderSettings& s) {
                     s.patternType = PatternCross;
                     s.spacing = 100.0f;
                     s.scale = 150.0f;
                     s.offsetX = 50.0f;
                     s.offsetY = 20.0f;
                     s.offsetZ = 50.0f;
                 },
                 0},
        EdgeCase{"crosses turned and jittered around the camera",
                 [](RenderSettings& s) {
                     s.patternType = PatternCross;
                     s.spacing = 100.0f;
                     s.scale = 300.0f;
                     s.crossWidth = 5.0f;
                     s.randRotation = 720.0f;
                     s.randPosition = 1.0f;
                     s.randScale = 10.0f;
                 },
                 0},
        // Huge elements, negative search, no depth: bounds far from the usual.
        EdgeCase{"elements far larger than the spacing",
                 [](RenderSettings& s) {
                     s.patternType = PatternDots;
                     s.spacing = 50.0f;
                     s.scale = 5000.0f;
                     s.randScale = 10.0f;
                     s.maxElements = 1000000;
                 },
                 0},
        EdgeCase{"negative search depth",
                 [](RenderSettings& s) {
                     s.patternType = PatternCube;
                     s.spacing = 100.0f;
                     s.scale = 200.0f;
                     s.depth = -3000.0f;
                 },
                 0},
        EdgeCase{"depth zero",
                 [](RenderSettings& s) {
                     s.patternType = PatternDots;
                     s.spacing = 100.0f;
                     s.scale = 300.0f;
                     s.depth = 0.0f;
                     s.depthFade = 0.0f;
                 },
                 0},
        // A lattice squeezed along the view: the pattern-space ray is short and leans hard.
        EdgeCase{"squeezed lattice",
                 [](RenderSettings& s) {
                     s.patternType = PatternDots;
                     s.spacing = 20.0f;
                     s.scale = 10.0f;
                     s.scaleZ = 100.0f;
                     s.scaleX = 0.01f;
                     s.rotationY = 30.0f;
                 },
                 0},
        EdgeCase{"narrow view of lines",
                 [](RenderSettings& s) {
                     s.patternType = PatternLines;
                     s.spacing = 30.0f;
                     s.fov = 0.01f;
                     s.randPosition = 0.7f;
                     s.randScale = 1.0f;
                     s.maxElements = 1000000;
                 },
                 0}));

// ---- The reach itself

TEST(Traversal, RayAlongALatticeRowExaminesOnlyThatRow) {
    // Spacing 100, dots of radius 5 and the centre pixel's ray along z through the middle of a row of
    // cells: the box is three rows across on x and on y, but only the cells of the ray's own row can
    // reach it. (At 481 rows a pixel is at most 8 wide at the far end, so the fringe stays narrow.)
    RenderSettings s = defaultSettings(641, 481);
    s.patternType = PatternDots;
    s.spacing = 100.0f;
    s.offsetX = s.offsetY = 50.0f;
    const ShadeContext c = contextFor(s);
    PixelRay ray;
    ASSERT_TRUE(makePixelRay(c, 320, 240, ray));
    LatticeBox box;
    ASSERT_TRUE(latticeCellBox(c, ray, box));
    ASSERT_EQ(box.count[0], 3);
    ASSERT_EQ(box.count[1], 3);
    Collected pruned, reference;
    collect(c, ray, Path::Pruned, pruned);
    collect(c, ray, Path::Reference, reference);
    EXPECT_EQ(reference.work.cells, box.count[0] * box.count[1] * box.count[2]);
    EXPECT_GT(pruned.work.hitCells, 0);
    EXPECT_LE(pruned.work.cells, box.count[2]);
}

}  // namespace
