// zentrolith-bench: whole-frame timing of the CPU renderer. Renders a fixed table of scenes through
// the row loops and prints, per scene, the median time per frame, the threads used, the work per pixel
// (cells or lines examined, those of them that recorded a hit, hits recorded) from a separate counting
// pass, and the peak size of the frame's culling. Three traversals: the one the effect renders with,
// which culls once per tile of the frame (the default); --pruned, where each pixel finds its own reach;
// --reference, which examines every cell and line of the search box. --compare times the per-pixel
// pruned traversal in the same run as well (--compare-reference: the reference), prints the speed-up
// and checks that both frames are bit-identical. --downsample renders each scene as the effect does a
// preview at reduced resolution. --help lists the options, the columns and the scenes.

#include <omp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/shade_work.h"
#include "renderer/default_settings.h"
#include "renderer/frame_values.h"
#include "renderer/pixel_writers.h"
#include "renderer/row_loop_templates.h"
#include "renderer/shade/shade_pixel.h"

namespace {

void dense(RenderSettings& s) {
    s.spacing = 100.0f;
    s.randPosition = 0.5f;
    s.randScale = 0.5f;
    s.randRotation = 90.0f;
}

void spunEveryWay(RenderSettings& s, float spacing) {
    s.spacing = spacing;
    s.randRotation = 180.0f;
}

struct Scene {
    const char* name;
    void (*apply)(RenderSettings&);
};

const Scene kScenes[] = {
    // A pattern type that draws nothing: the row loop and the writer alone, the floor of every frame.
    {"empty", [](RenderSettings& s) { s.patternType = 0; }},
    {"lines", [](RenderSettings& s) { s.patternType = PatternLines; }},
    {"grid", [](RenderSettings& s) { s.patternType = PatternGrid; }},
    {"dots", [](RenderSettings& s) { s.patternType = PatternDots; }},
    {"cross", [](RenderSettings& s) { s.patternType = PatternCross; }},
    {"cube", [](RenderSettings& s) { s.patternType = PatternCube; }},
    {"dots-dense", [](RenderSettings& s) { s.patternType = PatternDots; dense(s); }},
    {"cross-dense", [](RenderSettings& s) { s.patternType = PatternCross; dense(s); }},
    {"cube-dense", [](RenderSettings& s) { s.patternType = PatternCube; dense(s); }},
    {"grid-dense", [](RenderSettings& s) { s.patternType = PatternGrid; s.spacing = 50.0f; }},
    {"lines-tilted", [](RenderSettings& s) { s.patternType = PatternLines; s.randRotation = 90.0f; }},
    {"grid-tilted", [](RenderSettings& s) { s.patternType = PatternGrid; s.randRotation = 45.0f; }},
    {"lines-wild",
     [](RenderSettings& s) {
         s.patternType = PatternLines;
         s.spacing = 200.0f;
         s.randRotation = 180.0f;
         s.randPhase = 30.0f;
     }},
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
    // Close lattices spun every way: many lines cross every tile of the frame at all angles.
    {"grid-tilted-dense", [](RenderSettings& s) { s.patternType = PatternGrid; spunEveryWay(s, 80.0f); }},
    {"lines-tilted-dense", [](RenderSettings& s) { s.patternType = PatternLines; spunEveryWay(s, 60.0f); }},
};

enum class Traversal { Culled, Pruned, Reference };

const char* traversalName(Traversal t) {
    return t == Traversal::Culled ? "culled" : t == Traversal::Pruned ? "pruned" : "ref";
}

// The most threads --threads asks for: beyond a few per processor a timing says nothing more, and a
// team of tens of thousands is more than many machines will start (the runtime then aborts).
constexpr int kMaxThreads = 1024;

// The largest --downsample factor, as for zentrolith-render.
constexpr int kMaxDownsample = 64;

struct Options {
    const char* scene = nullptr;
    int width = 1920;  // the composition's size
    int height = 1080;
    int downsampleX = 1;  // the preview's reduction across and down: the frame is 1/X by 1/Y of it
    int downsampleY = 1;
    int frameWidth = 1920;  // the frame rendered: the composition's size reduced as the host does
    int frameHeight = 1080;
    int threads = 0;  // 0: the OpenMP default
    int runs = 5;
    int referenceRuns = 0;  // 0: as many as --runs, for the per-pixel and reference traversals
    Traversal timed = Traversal::Culled;
    bool compare = false;
    Traversal against = Traversal::Pruned;
};

int threadLimit() { return std::min(kMaxThreads, std::max(1, omp_get_thread_limit())); }

void printHelp() {
    std::printf("usage: zentrolith-bench [--scene NAME] [--size WxH] [--downsample N|X,Y] [--threads N]\n"
                "                        [--runs N] [--reference-runs N] [--pruned | --reference]\n"
                "                        [--compare | --compare-reference]\n");
    std::printf("Times whole 8-bit frames of the CPU renderer, scene by scene, with no input layer.\n"
                "\n"
                "options:\n"
                "  --scene NAME         time one scene of the list below (default: every scene)\n"
                "  --size WxH           the composition's size, each 1 to 16384 (default 1920x1080)\n"
                "  --downsample N|X,Y   render as the effect does a preview at 1/N resolution, or at 1/X\n"
                "                       across and 1/Y down (each 1 to %d): a frame of (W/X)x(H/Y)\n"
                "  --threads N          threads of the timed frames, 1 to %d (default: the OpenMP\n"
                "                       default, one per processor)\n"
                "  --runs N             timed frames per scene, 1 to 1000000 (default 5)\n"
                "  --reference-runs N   timed frames of the per-pixel and reference traversals, 1 to\n"
                "                       1000000 (default: as --runs)\n"
                "  --pruned             time the per-pixel pruned traversal instead of the tile-culled one\n"
                "  --reference          time the reference traversal, which examines every cell and line\n"
                "  --compare            time the per-pixel pruned traversal too, on the same frame\n"
                "  --compare-reference  time the reference traversal too, on the same frame\n"
                "  -h, --help           this text\n"
                "\n"
                "Before the first scene one frame is rendered untimed; with --runs above 1 each scene\n"
                "renders one more untimed frame before its timed ones.\n"
                "\n"
                "columns:\n"
                "  scene        the scene's name\n"
                "  ms/frame     milliseconds per frame, the median of the timed frames\n"
                "  threads      threads of the timed frames\n"
                "  examined/px  cells (cel) or lines (lin) examined per pixel, from a separate counting pass\n"
                "  hitters/px   of those, the ones that recorded at least one hit, per pixel\n"
                "  hits/px      hits recorded per pixel\n"
                "  exam/hit     cells or lines examined per one that recorded a hit\n"
                "  cull KB      the peak size of the frame's culling in KB (- unless tile-culled)\n"
                "with --compare or --compare-reference, for the other traversal (pruned or ref):\n"
                "  ms/frame     its milliseconds per frame, the median of its timed frames\n"
                "  exam/px      its cells or lines examined per pixel\n"
                "  speed-up     its milliseconds over those of the timed traversal\n"
                "  frames       identical when the two frames are equal byte for byte, else DIFFERENT\n"
                "\n",
                kMaxDownsample, threadLimit());
    std::printf("scenes:");
    for (const Scene& scene : kScenes) std::printf(" %s", scene.name);
    std::printf("\n");
}

// why null: the text was asked for (--help); it goes to standard output and the exit code is 0. Else
// one line on standard error says what is wrong and `what`, when given, names the argument at fault.
[[noreturn]] void usage(const char* why, const char* what = nullptr) {
    if (why) {
        if (what) std::fprintf(stderr, "zentrolith-bench: %s: %s\n", why, what);
        if (!what) std::fprintf(stderr, "zentrolith-bench: %s\n", why);
        std::exit(2);
    }
    printHelp();
    std::exit(0);
}

// A whole number from 1 to most; anything else is refused with why.
int wholeNumber(const char* text, int most, const char* why) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 1 || v > most) usage(why, text);
    return (int)v;
}

int positiveNumber(const char* text, const char* why) { return wholeNumber(text, 1000000, why); }

bool takesValue(const char* arg) {
    static const char* const kValued[] = {"--scene",   "--size", "--downsample",
                                          "--threads", "--runs", "--reference-runs"};
    for (const char* name : kValued) {
        if (std::strcmp(arg, name) == 0) return true;
    }
    return false;
}

// "N" for both axes, or "X,Y".
void readDownsample(const char* value, Options& o) {
    char why[96];
    std::snprintf(why, sizeof why, "bad --downsample, expected N or X,Y (each 1 to %d)", kMaxDownsample);
    // Plain digits around at most one comma: strtol alone would take spaces or a sign before a number.
    bool plain = std::isdigit((unsigned char)value[0]) != 0;
    for (const char* c = value; *c; ++c) {
        plain = plain && (std::isdigit((unsigned char)*c) || (*c == ',' && std::isdigit((unsigned char)c[1])));
    }
    char* end = nullptr;
    const long x = std::strtol(value, &end, 10);
    const long y = *end == ',' ? std::strtol(end + 1, &end, 10) : x;
    if (!plain || *end != '\0' || x < 1 || y < 1 || x > kMaxDownsample || y > kMaxDownsample) usage(why, value);
    o.downsampleX = (int)x;
    o.downsampleY = (int)y;
}

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) usage(nullptr);
        if (std::strcmp(arg, "--reference") == 0 || std::strcmp(arg, "--pruned") == 0) {
            if (o.timed != Traversal::Culled) usage("--pruned and --reference exclude each other");
            o.timed = arg[2] == 'r' ? Traversal::Reference : Traversal::Pruned;
            continue;
        }
        if (std::strcmp(arg, "--compare") == 0 || std::strcmp(arg, "--compare-reference") == 0) {
            if (o.compare) usage("--compare and --compare-reference exclude each other");
            o.compare = true;
            o.against = arg[9] == '-' ? Traversal::Reference : Traversal::Pruned;
            continue;
        }
        if (!takesValue(arg)) usage("unknown option", arg);
        if (i + 1 >= argc) usage("missing value after", arg);
        const char* value = argv[++i];
        if (std::strcmp(arg, "--scene") == 0) {
            o.scene = value;
        } else if (std::strcmp(arg, "--size") == 0) {
            int w = 0, h = 0;
            char tail = 0;
            if (std::sscanf(value, "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 16384 ||
                h > 16384) {
                usage("bad --size, expected WxH (each 1 to 16384)", value);
            }
            o.width = w;
            o.height = h;
        } else if (std::strcmp(arg, "--downsample") == 0) {
            readDownsample(value, o);
        } else if (std::strcmp(arg, "--threads") == 0) {
            char why[64];
            std::snprintf(why, sizeof why, "bad --threads, expected 1 to %d", threadLimit());
            o.threads = wholeNumber(value, threadLimit(), why);
        } else if (std::strcmp(arg, "--runs") == 0) {
            o.runs = positiveNumber(value, "bad --runs, expected 1 to 1000000");
        } else if (std::strcmp(arg, "--reference-runs") == 0) {
            o.referenceRuns = positiveNumber(value, "bad --reference-runs, expected 1 to 1000000");
        } else {
            usage("unknown option", arg);
        }
    }
    if (o.compare && o.timed == o.against) usage("a traversal compared with itself");
    if (o.referenceRuns == 0) o.referenceRuns = o.runs;
    // The host hands a preview the composition's size divided by the factor, rounded down.
    o.frameWidth = o.width / o.downsampleX;
    o.frameHeight = o.height / o.downsampleY;
    if (o.frameWidth < 1 || o.frameHeight < 1) {
        char why[128];
        std::snprintf(why, sizeof why, "--downsample %d,%d leaves no pixels of the %dx%d frame", o.downsampleX,
                      o.downsampleY, o.width, o.height);
        usage(why);
    }
    return o;
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

using RowLoop = void (*)(const ShadeContext&, bool, A_long, A_long, const PF_LayerDef&, PF_LayerDef&);
const RowLoop kPrunedRows = renderRowsWith<PF_Pixel8, writePixel8, shadePixel>;
const RowLoop kReferenceRows = renderRowsWith<PF_Pixel8, writePixel8, shadePixelReference>;

// The peak size of the culling of the last culled frame.
size_t gCullBytes = 0;

void culledRows(const ShadeContext& context, bool composite, A_long width, A_long height,
                const PF_LayerDef& input, PF_LayerDef& output) {
    size_t bytes = 0;
    renderRowsCulled<PF_Pixel8, writePixel8>(context, composite, width, height, input, output, &bytes);
    if (bytes > gCullBytes) gCullBytes = bytes;
}

RowLoop rowsOf(Traversal t) {
    return t == Traversal::Culled ? culledRows : t == Traversal::Pruned ? kPrunedRows : kReferenceRows;
}

// Median milliseconds per frame over `runs` frames. One untimed frame first warms caches and the
// thread team when there is a median to take; a single run of a slow scene is not worth doubling.
double timeFrames(RowLoop rows, const ShadeContext& context, int runs, PF_LayerDef& output) {
    const PF_LayerDef noInput{};
    if (runs > 1) rows(context, false, output.width, output.height, noInput, output);
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        rows(context, false, output.width, output.height, noInput, output);
        const auto stop = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    return medianOf(ms);
}

struct WorkPerPixel {
    double examined, hitCells, hits;
    bool lines;
};

WorkPerPixel workPerPixel(const ShadeContext& context, Traversal t) {
    const ShadeWork work = countShadeWork(context, t == Traversal::Culled    ? ShadeWorkCulled
                                                   : t == Traversal::Pruned ? ShadeWorkPruned
                                                                            : ShadeWorkReference);
    const double pixels = (double)work.pixels;
    return {(double)(work.cells + work.lines) / pixels, (double)work.hitCells / pixels,
            (double)work.hits / pixels, work.lines > 0};
}

// The width of the scene column: the longest name.
int sceneColumn() {
    size_t width = 0;
    for (const Scene& scene : kScenes) width = std::max(width, std::strlen(scene.name));
    return (int)width;
}

// The timed frames of a traversal: --reference-runs for the per-pixel and reference ones.
int runsOf(const Options& o, Traversal t) { return t == Traversal::Culled ? o.runs : o.referenceRuns; }

void printHeader(const Options& o) {
    std::printf("%dx%d", o.width, o.height);
    if (o.downsampleX == o.downsampleY && o.downsampleX > 1) {
        std::printf(" at 1/%d resolution (%dx%d)", o.downsampleX, o.frameWidth, o.frameHeight);
    } else if (o.downsampleX != o.downsampleY) {
        std::printf(" at 1/%d across and 1/%d down (%dx%d)", o.downsampleX, o.downsampleY, o.frameWidth,
                    o.frameHeight);
    }
    std::printf(", %s traversal, median of %d runs", traversalName(o.timed), runsOf(o, o.timed));
    if (o.compare) {
        std::printf(", against %s: median of %d runs", traversalName(o.against), runsOf(o, o.against));
    }
    std::printf(", %d processors\n", omp_get_num_procs());
    std::printf("%-*s %10s %7s %12s %10s %8s %9s %9s", sceneColumn(), "scene", "ms/frame", "threads",
                "examined/px", "hitters/px", "hits/px", "exam/hit", "cull KB");
    if (o.compare) {
        char ms[32], exam[32];
        std::snprintf(ms, sizeof ms, "%s ms/frame", traversalName(o.against));
        std::snprintf(exam, sizeof exam, "%s exam/px", traversalName(o.against));
        std::printf(" %15s %15s %8s  %s", ms, exam, "speed-up", "frames");
    }
    std::printf("\n");
}

// The effect reads "Offset XY" as a point in the pixels of the frame it renders, which the host hands
// over in 16.16 fixed point, and multiplies it back by the factor: a preview's offset is the full
// frame's after that round trip. The point lies 50 units from the offset's origin.
float previewOffset(float offset, int factor) {
    constexpr float kOrigin = 50.0f;
    const long fixed = std::lround((double)(offset + kOrigin) / factor * 65536.0);
    return (float)fixed * (1.0f / 65536.0f) * (float)factor - kOrigin;
}

// The scene as the effect renders it into the frame of the run: the output world's size and the
// offset are the only settings a preview changes.
RenderSettings sceneSettings(const Scene& scene, const Options& o) {
    RenderSettings settings = defaultRenderSettings(o.frameWidth, o.frameHeight);
    scene.apply(settings);
    settings.offsetX = previewOffset(settings.offsetX, o.downsampleX);
    settings.offsetY = previewOffset(settings.offsetY, o.downsampleY);
    settings.pixelAspect = (float)o.downsampleX / (float)o.downsampleY;
    return settings;
}

void runScene(const Scene& scene, const Options& o, PF_LayerDef& output, PF_LayerDef& check) {
    const RenderSettings settings = sceneSettings(scene, o);
    const ShadeContext context = makeShadeContext(settings, deriveFrameValues(settings));

    gCullBytes = 0;
    const double ms = timeFrames(rowsOf(o.timed), context, runsOf(o, o.timed), output);
    const WorkPerPixel work = workPerPixel(context, o.timed);
    std::printf("%-*s %10.2f %7d %8.2f %-3s %10.4f %8.4f %9.2f", sceneColumn(), scene.name, ms,
                omp_get_max_threads(), work.examined, work.lines ? "lin" : "cel", work.hitCells, work.hits,
                work.hitCells > 0 ? work.examined / work.hitCells : 0.0);
    if (o.timed == Traversal::Culled) {
        std::printf(" %9.1f", (double)gCullBytes / 1024.0);
    } else {
        std::printf(" %9s", "-");
    }
    if (o.compare) {
        std::fflush(stdout);
        const double baseMs = timeFrames(rowsOf(o.against), context, runsOf(o, o.against), check);
        const WorkPerPixel baseWork = workPerPixel(context, o.against);
        const size_t bytes = (size_t)output.rowbytes * (size_t)output.height;
        const bool same = std::memcmp(output.data, check.data, bytes) == 0;
        std::printf(" %15.2f %15.2f %7.1fx  %s", baseMs, baseWork.examined, baseMs / ms,
                    same ? "identical" : "DIFFERENT");
    }
    std::printf("\n");
    std::fflush(stdout);
}

PF_LayerDef makeWorld(const Options& o) {
    const size_t rowbytes = (size_t)o.frameWidth * sizeof(PF_Pixel8);
    PF_LayerDef world{};
    world.data = std::calloc(rowbytes * (size_t)o.frameHeight, 1);
    if (!world.data) {
        std::fprintf(stderr, "zentrolith-bench: out of memory\n");
        std::exit(1);
    }
    world.rowbytes = (A_long)rowbytes;
    world.width = o.frameWidth;
    world.height = o.frameHeight;
    return world;
}

// One untimed frame of the scene that draws nothing, through each traversal of the run, before the
// first scene: it starts the thread team and brings the frames' memory in, which the first scene
// would otherwise pay for in its timed frames. It costs no more than the row loop and the writer.
void warmUp(const Options& o, PF_LayerDef& output, PF_LayerDef& check) {
    const RenderSettings settings = sceneSettings(kScenes[0], o);
    const ShadeContext context = makeShadeContext(settings, deriveFrameValues(settings));
    const PF_LayerDef noInput{};
    rowsOf(o.timed)(context, false, output.width, output.height, noInput, output);
    if (o.compare) rowsOf(o.against)(context, false, check.width, check.height, noInput, check);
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
        if (!only) usage("unknown scene", o.scene);
    }

    PF_LayerDef output = makeWorld(o);
    PF_LayerDef check = makeWorld(o);
    printHeader(o);
    warmUp(o, output, check);
    for (const Scene& scene : kScenes) {
        if (!only || only == &scene) runScene(scene, o, output, check);
    }
    std::free(output.data);
    std::free(check.data);
    return 0;
}
