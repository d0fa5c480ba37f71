// zentrolith-bench: whole-frame timing of the CPU renderer. Renders a fixed table of scenes through
// the production row loops and prints, per scene, the median time per frame, the threads used and
// the work per pixel (cells or lines examined, hits recorded) from a separate counting pass.
//
//   zentrolith-bench [--scene NAME] [--size WxH] [--threads N] [--runs N]

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/shade_work.h"
#include "renderer/frame_values.h"
#include "renderer/row_loops.h"
#include "tests/renderer/shade_fixture.h"  // the effect's defaults through the default camera

namespace {

void dense(RenderSettings& s) {
    s.spacing = 100.0f;
    s.randPosition = 0.5f;
    s.randScale = 0.5f;
    s.randRotation = 90.0f;
}

struct Scene {
    const char* name;
    void (*apply)(RenderSettings&);
};

const Scene kScenes[] = {
    {"lines", [](RenderSettings& s) { s.patternType = PatternLines; }},
    {"grid", [](RenderSettings& s) { s.patternType = PatternGrid; }},
    {"dots", [](RenderSettings& s) { s.patternType = PatternDots; }},
    {"cross", [](RenderSettings& s) { s.patternType = PatternCross; }},
    {"cube", [](RenderSettings& s) { s.patternType = PatternCube; }},
    {"dots-dense", [](RenderSettings& s) { s.patternType = PatternDots; dense(s); }},
    {"cross-dense", [](RenderSettings& s) { s.patternType = PatternCross; dense(s); }},
    {"cube-dense", [](RenderSettings& s) { s.patternType = PatternCube; dense(s); }},
    {"grid-dense", [](RenderSettings& s) { s.patternType = PatternGrid; s.spacing = 50.0f; }},
    // A turned, unevenly scaled lattice: rays cross the cells obliquely on every axis.
    {"cube-rotated",
     [](RenderSettings& s) {
         s.patternType = PatternCube;
         s.spacing = 200.0f;
         s.scale = 40.0f;
         s.rotationX = 30.0f;
         s.rotationY = 45.0f;
         s.rotationZ = 15.0f;
         s.scaleX = 1.0f;
         s.scaleY = 0.5f;
         s.scaleZ = 2.0f;
         s.randRotation = 45.0f;
     }},
    // Spacing 1 over Depth 10000: the cell box of nearly every ray holds more than Max Elements cells,
    // and the few rays near the view axis that pass walk up to the largest Max Elements.
    {"guard-worst",
     [](RenderSettings& s) {
         s.patternType = PatternDots;
         s.spacing = 1.0f;
         s.depth = 10000.0f;
         s.maxElements = 1000000;
     }},
};

struct Options {
    const char* scene = nullptr;
    int width = 1920;
    int height = 1080;
    int threads = 0;  // 0: the OpenMP default
    int runs = 5;
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "zentrolith-bench: %s\n", why);
    std::fprintf(stderr, "usage: zentrolith-bench [--scene NAME] [--size WxH] [--threads N] [--runs N]\n");
    std::fprintf(stderr, "scenes:");
    for (const Scene& scene : kScenes) std::fprintf(stderr, " %s", scene.name);
    std::fprintf(stderr, "\n");
    std::exit(2);
}

int positiveNumber(const char* text, const char* what) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 1 || v > 1000000) usage(what);
    return (int)v;
}

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (i + 1 >= argc) usage("missing value");
        const char* value = argv[++i];
        if (std::strcmp(arg, "--scene") == 0) {
            o.scene = value;
        } else if (std::strcmp(arg, "--size") == 0) {
            int w = 0, h = 0;
            char tail = 0;
            if (std::sscanf(value, "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 16384 ||
                h > 16384) {
                usage("bad --size, expected WxH");
            }
            o.width = w;
            o.height = h;
        } else if (std::strcmp(arg, "--threads") == 0) {
            o.threads = positiveNumber(value, "bad --threads");
        } else if (std::strcmp(arg, "--runs") == 0) {
            o.runs = positiveNumber(value, "bad --runs");
        } else {
            usage("unknown option");
        }
    }
    return o;
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void runScene(const Scene& scene, const Options& o, PF_LayerDef& output) {
    RenderSettings settings = defaultSettings(o.width, o.height);
    scene.apply(settings);
    const ShadeContext context = makeShadeContext(settings, deriveFrameValues(settings));
    const PF_LayerDef noInput{};

    // One untimed frame warms caches and the thread team when there is a median to take; a single
    // run of a slow scene is not worth doubling.
    if (o.runs > 1) renderRows8(context, false, o.width, o.height, noInput, output);
    std::vector<double> ms;
    for (int run = 0; run < o.runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        renderRows8(context, false, o.width, o.height, noInput, output);
        const auto stop = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }

    const ShadeWork work = countShadeWork(context);
    const double pixels = (double)work.pixels;
    std::printf("%-14s %10.2f ms/frame  %2d threads  %10.2f %s/px  %8.3f hits/px\n", scene.name,
                medianOf(ms), omp_get_max_threads(), (double)(work.cells + work.lines) / pixels,
                work.lines > 0 ? "lines" : "cells", (double)work.hits / pixels);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    if (o.threads > 0) omp_set_num_threads(o.threads);

    const Scene* only = nullptr;
    if (o.scene) {
        for (const Scene& scene : kScenes) {
            if (std::strcmp(scene.name, o.scene) == 0) only = &scene;
        }
        if (!only) usage("unknown scene");
    }

    const size_t rowbytes = (size_t)o.width * sizeof(PF_Pixel8);
    void* pixels = std::malloc(rowbytes * (size_t)o.height);
    if (!pixels) {
        std::fprintf(stderr, "zentrolith-bench: out of memory\n");
        return 1;
    }
    PF_LayerDef output{};
    output.data = pixels;
    output.rowbytes = (A_long)rowbytes;
    output.width = o.width;
    output.height = o.height;

    std::printf("%dx%d, median of %d runs\n", o.width, o.height, o.runs);
    for (const Scene& scene : kScenes) {
        if (!only || only == &scene) runScene(scene, o, output);
    }
    std::free(pixels);
    return 0;
}
