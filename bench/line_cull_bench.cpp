// zentrolith-line-cull-bench: Lines and Grid frames traced per pixel (the pruned tracer) and through
// the lists of lines culled once per tile, side by side in one run; the culled frame's time includes
// building its lists. Prints the median milliseconds of each, the structure's peak size, its lines and
// candidates per tile, and whether the two 8-bit frames are identical.
//
//   zentrolith-line-cull-bench [--size WxH] [--tile WxH] [--threads N] [--runs N] [--scene NAME]

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "renderer/frame_values.h"
#include "renderer/line_cull.h"
#include "renderer/pixel_writers.h"
#include "renderer/shade/line_candidates.h"
#include "renderer/shade/shade_pixel.h"
#include "tests/renderer/shade_fixture.h"

namespace {

// A named scene: `apply` edits the shared default settings into that scene before its context is
// derived.
struct Scene {
    const char* name;
    void (*apply)(RenderSettings&);
};

// Only Lines and Grid scenes, plus "empty", whose pattern type draws nothing and so shows the cost
// of the row loop and writer alone.
const Scene kScenes[] = {
    {"empty", [](RenderSettings& s) { s.patternType = 0; }},
    {"lines", [](RenderSettings& s) { s.patternType = PatternLines; }},
    {"lines-rr20", [](RenderSettings& s) { s.patternType = PatternLines, s.randRotation = 20.0f; }},
    {"lines-rr45", [](RenderSettings& s) { s.patternType = PatternLines, s.randRotation = 45.0f; }},
    {"lines-tilted", [](RenderSettings& s) { s.patternType = PatternLines, s.randRotation = 90.0f; }},
    {"grid", [](RenderSettings& s) { s.patternType = PatternGrid; }},
    {"grid-tilted", [](RenderSettings& s) { s.patternType = PatternGrid, s.randRotation = 45.0f; }},
    {"grid-dense", [](RenderSettings& s) { s.patternType = PatternGrid, s.spacing = 50.0f; }},
    {"lines-wild",
     [](RenderSettings& s) {
         s.patternType = PatternLines;
         s.spacing = 200.0f;
         s.randRotation = 180.0f;
         s.randPhase = 30.0f;
     }},
};

// The defaults when no flag overrides them: a 960x540 frame, 8x8 tiles, three runs, and the pruned
// frame timed alongside the culled one.
struct Options {
    int width = 960, height = 540, tileW = 8, tileH = 8, runs = 3;
    bool pruned = true;
    const char* scene = nullptr;
};

// Takes the upper middle element, with no averaging: of four sorted times it returns the third
// smallest.
double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// True when no line of any axis reaches the pixel's tile: the pixel stays transparent.
bool tileIsEmpty(const LineCull& cull, zl_i32 x, zl_i32 y) {
    for (zl_u32 axis = 0; axis < cull.axes; ++axis) {
        const LineCandidate* list;
        zl_u32 count;
        // A failed lookup or any candidate on any axis means the pixel must be traced, so the tile
        // is not empty.
        if (!lineCullTile(cull, x, y, axis, list, count) || count > 0) return false;
    }
    // Reached only when every axis listed zero lines for this tile; an unusable cull never counts
    // a tile as empty, and with zero axes the result is cull.usable alone.
    return cull.usable;
}

ShadedPixel shadeCulled(const ShadeContext& ctx, const LineCull& cull, zl_i32 x, zl_i32 y) {
    ShadedPixel out = {0.0f, 0.0f, 0.0f, 0.0f};
    // The empty-tile test runs first so a pixel with nothing to draw costs no ray; other pattern
    // types and failed rays also leave it transparent.
    if (tileIsEmpty(cull, x, y)) return out;
    if (ctx.patternType < PatternLines || ctx.patternType > PatternCube) return out;
    PixelRay ray;
    if (!makePixelRay(ctx, x, y, ray)) return out;
    HitList hits;
    hits.count = 0;
    collectLineHitsCulled(ctx, cull, x, y, ray, hits);
    return resolveHits(hits);
}

void render(const ShadeContext& ctx, const LineCull* cull, std::vector<PF_Pixel8>& image) {
    const int W = ctx.width, H = ctx.height;
#pragma omp parallel for schedule(nonmonotonic : dynamic, 4)
    for (int y = 0; y < H; ++y) {
        PF_Pixel8* row = image.data() + (size_t)y * W;
        for (int x = 0; x < W; ++x) {
            // A null cull selects the per-pixel pruned tracer; both paths go through the same
            // 8-bit writer with no input layer.
            const ShadedPixel s = cull ? shadeCulled(ctx, *cull, x, y) : shadePixel(ctx, x, y);
            writePixel8(s, nullptr, row + x);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Flags are read as name-value pairs, two arguments per step; an unrecognised name is skipped
    // together with its value, and --pruned 0 turns the pruned timing off.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size")) std::sscanf(argv[i + 1], "%dx%d", &o.width, &o.height);
        if (!std::strcmp(argv[i], "--tile")) std::sscanf(argv[i + 1], "%dx%d", &o.tileW, &o.tileH);
        if (!std::strcmp(argv[i], "--threads")) omp_set_num_threads(std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--runs")) o.runs = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--scene")) o.scene = argv[i + 1];
        if (!std::strcmp(argv[i], "--pruned")) o.pruned = std::atoi(argv[i + 1]) != 0;
    }
    std::printf("%dx%d, tiles %dx%d, %d threads, median of %d\n", o.width, o.height, o.tileW, o.tileH,
                omp_get_max_threads(), o.runs);
    std::printf("%-13s %10s %10s %8s %10s %9s %10s %7s %10s  %s\n", "scene", "pruned ms", "culled ms",
                "build ms", "peak MB", "lines", "cand/tile", "empty", "speed-up", "frames");
    std::vector<PF_Pixel8> a((size_t)o.width * o.height), b(a.size());
    for (const Scene& scene : kScenes) {
        if (o.scene && std::strcmp(o.scene, scene.name)) continue;
        RenderSettings s = defaultSettings(o.width, o.height);
        scene.apply(s);
        const ShadeContext ctx = makeShadeContext(s, deriveFrameValues(s));
        std::vector<double> pruned, culled, build;
        size_t peak = 0, lines = 0, candidates = 0, tiles = 1, empty = 0;
        // The cull is rebuilt on every run so that each culled time includes its build; the
        // structure's statistics kept after the loop are those of the last run.
        for (int run = 0; run < o.runs; ++run) {
            if (o.pruned) {
                const auto t0 = std::chrono::steady_clock::now();
                render(ctx, nullptr, a);
                pruned.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            }
            const auto t1 = std::chrono::steady_clock::now();
            LineCull cull;
            buildLineCull(ctx, o.tileW, o.tileH, cull);
            const auto t2 = std::chrono::steady_clock::now();
            render(ctx, &cull, b);
            const auto t3 = std::chrono::steady_clock::now();
            culled.push_back(std::chrono::duration<double, std::milli>(t3 - t1).count());
            build.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
            peak = cull.peakBytes;
            lines = cull.lines.size();
            candidates = cull.candidates.size();
            // At least one tile, so the per-tile and percentage columns never divide by zero.
            tiles = std::max<size_t>(1, (size_t)cull.tilesX * cull.tilesY);
            // An unusable cull prints -1 in the lines column, because %lld reads (size_t)-1 as -1.
            if (!cull.usable) lines = (size_t)-1;
            empty = 0;
            for (zl_i32 ty = 0; ty < cull.tilesY; ++ty) {
                // Each tile is probed at its top-left pixel, which lies inside that tile.
                for (zl_i32 tx = 0; tx < cull.tilesX; ++tx) empty += tileIsEmpty(cull, tx * cull.tileW, ty * cull.tileH);
            }
        }
        // With pruned timing off, the pruned time and the speed-up print as 0 and the frames
        // column prints "-", because frame `a` was never rendered.
        const double p = o.pruned ? medianOf(pruned) : 0.0, c = medianOf(culled);
        std::printf("%-13s %10.2f %10.2f %8.2f %10.2f %9lld %10.2f %6.0f%% %9.1fx  %s\n", scene.name, p, c,
                    medianOf(build), peak / 1048576.0, (long long)lines, (double)candidates / tiles,
                    100.0 * (double)empty / (double)tiles,
                    o.pruned ? p / c : 0.0,
                    !o.pruned ? "-" : std::memcmp(a.data(), b.data(), a.size() * sizeof(PF_Pixel8)) == 0 ? "identical" : "DIFFERENT");
        std::fflush(stdout);
    }
    return 0;
}
