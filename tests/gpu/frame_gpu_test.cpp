// The frame render's GPU attempt in every output depth: float output shaded in place, 8- and 16-bit
// output through the staging image and the pixel writers; and the CPU frame when the attempt fails.
#include <gtest/gtest.h>

#include <string>

#include "effect/gpu_attempt.h"
#include "gpu_fixture.h"
#include "gpu_scenes.h"

using namespace gpu_test;

namespace {

// Rows carry kPadding bytes after the last pixel so the tests can see whether a writer touched
// them; an 8-bit row is 48 * 4 + 24 = 216 bytes and a float row 48 * 16 + 24 = 792.
constexpr int kWidth = 48, kHeight = 32, kPadding = 24;
// Output images start filled with this byte, so any byte a render leaves alone, such as row
// padding or everything after a failed attempt, still reads as it.
constexpr unsigned char kSentinel = 0xA7;

using RowLoop = void (*)(const ShadeContext&, bool, A_long, A_long, const PF_LayerDef&, PF_LayerDef&);

// One output depth: the layout handed to the GPU attempt, the bytes of one four-channel pixel (1,
// 2 or 4 bytes a channel) and the CPU row loop that renders the reference frame.
struct Depth {
    const char* name;
    PixelLayout layout;
    int pixelBytes;
    RowLoop cpuLoop;
};

const Depth kDepths[] = {
    {"8bit", PixelLayout::Argb8, 4, renderRows8},
    {"16bit", PixelLayout::Argb16, 8, renderRows16},
    {"float", PixelLayout::ArgbFloat, 16, renderRowsFloat},
};

// Lets gtest print the depth parameter by its name in test output.
void PrintTo(const Depth& d, std::ostream* os) { *os << d.name; }

// An image in the depth's layout with padding after each row, every byte set to fill.
struct DepthImage : PixelImage {
    // The pitch is the pixel bytes of a row plus kPadding; PixelImage allocates the rows and sets
    // every byte, padding included, to fill.
    DepthImage(const Depth& d, unsigned char fill)
        : PixelImage(kWidth, kHeight, kWidth * d.pixelBytes + kPadding, fill) {}
};

// Input pixels over each layout's whole range (16-bit up to 32768, float beyond 0..1).
void fillInput(const Depth& d, DepthImage& in) {
    // Float input comes from the fixture's fill, which also writes values outside 0..1.
    if (d.layout == PixelLayout::ArgbFloat) return gpu_test::fillInput(in);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 4; ++c) {
                // For x = 1, y = 2, c = 3: v = 7 + 26 + 15 = 48, giving 48 * 11 % 256 = 16 in 8
                // bits and 48 * 397 % 32769 = 19056 in 16 bits.
                const int v = x * 7 + y * 13 + c * 5;
                unsigned char* p = in.bytes + (size_t)y * in.rowBytes + (size_t)x * d.pixelBytes;
                if (d.layout == PixelLayout::Argb8) p[c] = (unsigned char)(v * 11 % 256);
                else reinterpret_cast<A_u_short*>(p)[c] = (A_u_short)(v * 397 % 32769);
            }
        }
    }
}

// The reference frame: the depth's own CPU row loop over the whole image, with the same settings
// the GPU attempt gets.
void renderOnCpu(const Depth& d, const RenderSettings& s, DepthImage& in, DepthImage& out) {
    const ShadeContext context = contextFor(s);
    PF_LayerDef inWorld = in.world(), outWorld = out.world();
    d.cpuLoop(context, s.compositeOnOriginal, kWidth, kHeight, inWorld, outWorld);
}

// Returns whether the GPU drew the frame; the caller decides what a false answer means for the
// output.
bool renderOnGpu(const Depth& d, const RenderSettings& s, DepthImage& in, DepthImage& out) {
    PF_LayerDef inWorld = in.world(), outWorld = out.world();
    return renderFrameOnGpu(s, deriveFrameValues(s), d.layout, inWorld, outWorld);
}

::testing::AssertionResult samePixels(const Depth& d, const DepthImage& a, const DepthImage& b) {
    // Both images share one pitch, so a single offset addresses the same pixel in each; the
    // padding after each row is skipped.
    for (int y = 0; y < kHeight; ++y) {
        const size_t row = (size_t)y * a.rowBytes;
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = row + (size_t)x * d.pixelBytes;
            // Raw bytes are compared, so float pixels must agree bit for bit and not merely within
            // a tolerance.
            if (std::memcmp(a.bytes + at, b.bytes + at, d.pixelBytes) != 0)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// True only when every byte after the last pixel of every row still holds value.
bool paddingIs(const Depth& d, const DepthImage& image, unsigned char value) {
    for (int y = 0; y < kHeight; ++y)
        for (int b = kWidth * d.pixelBytes; b < image.rowBytes; ++b)
            if (image.bytes[(size_t)y * image.rowBytes + b] != value) return false;
    return true;
}

}  // namespace

// Each case is one scene, one depth and whether compositing on the original is on; GpuCycle gives
// it a fresh cycle on a machine with a device.
class GpuFrame : public GpuCycle,
                 public ::testing::WithParamInterface<std::tuple<Scene, Depth, bool>> {};

TEST_P(GpuFrame, EqualsTheCpuRenderInEveryDepth) {
    const auto [scene, depth, composite] = GetParam();
    RenderSettings s = defaultSettings(kWidth, kHeight);
    scene.apply(s);
    s.compositeOnOriginal = composite;
    // The input starts as zeros and fillInput then writes only its pixels, so its padding stays
    // zero.
    DepthImage input(depth, 0);
    fillInput(depth, input);
    DepthImage expected(depth, kSentinel), out(depth, kSentinel);
    renderOnCpu(depth, s, input, expected);

    // Asserted, because after a failed attempt the output would still hold only the sentinel and
    // comparing it would say nothing.
    ASSERT_TRUE(renderOnGpu(depth, s, input, out));
    EXPECT_TRUE(samePixels(depth, out, expected));
    // 8 and 16 bits: the kernel writes the pattern alone into the staging image, and the input is
    // composited while converting; float: the kernel composites in the output itself.
    const bool isFloat = depth.layout == PixelLayout::ArgbFloat;
    // One copied buffer in every case, plus a second when float output composites; the counts sit
    // in the copiedBufferFailsAt choices below.
    EXPECT_EQ(metal_standin::counters().buffersCopied, composite && isFloat ? 2 : 1);
    if (!isFloat) {
        // Only the staging path is checked here, since its pixel writers must leave every padding
        // byte at the sentinel.
        EXPECT_TRUE(paddingIs(depth, out, kSentinel)) << "the conversion writes pixels only";
    }
}

// Every scene times three depths times compositing off and on; the names join scene and depth, as
// in lines_8bit_composite.
INSTANTIATE_TEST_SUITE_P(Scenes, GpuFrame,
                         ::testing::Combine(::testing::ValuesIn(kScenes), ::testing::ValuesIn(kDepths),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name +
                                    (std::get<2>(info.param) ? "_composite" : "");
                         });

namespace {

// One way the GPU attempt can fail: the fault put on the machine, how many lines the log then
// holds, and how the last one starts.
struct AttemptFailure {
    const char* name;
    void (*fault)(metal_standin::Machine& m, bool isFloat);
    size_t lines;               // logged in all
    const char* lastLinePrefix;  // the start of the last of them
};

// pipeline fails in set-up and logs only that; params_buffer fails after a good set-up, so its one
// line is the ready line; compute_error logs the ready line and then the error.
const AttemptFailure kAttemptFailures[] = {
    {"pipeline", [](metal_standin::Machine& m, bool) { m.pipelineFails = true; },
     1, "[Zentrolith GPU] Failed to create pipeline: "},
    {"params_buffer",
     // Float output copies the input first when compositing; the staging path copies only the block.
     [](metal_standin::Machine& m, bool isFloat) { m.copiedBufferFailsAt = isFloat ? 2 : 1; }, 1,
     "[Zentrolith GPU] Metal initialized: "},
    {"compute_error", [](metal_standin::Machine& m, bool) { m.commandBuffersFail = true; }, 2,
     "[Zentrolith GPU] Compute error: "},
};

void PrintTo(const AttemptFailure& f, std::ostream* os) { *os << f.name; }

}  // namespace

// Every failure is tried in every depth.
class GpuFrameFailures
    : public GpuCycle,
      public ::testing::WithParamInterface<std::tuple<AttemptFailure, Depth>> {};

TEST_P(GpuFrameFailures, TheCpuRendersTheFrame) {
    const auto [failure, depth] = GetParam();
    const bool isFloat = depth.layout == PixelLayout::ArgbFloat;
    RenderSettings s = defaultSettings(kWidth, kHeight);
    // Grid at 0.6 opacity composited over the input, so the frame depends on the input pixels as
    // well as the pattern.
    s.patternType = PatternGrid;
    s.opacity = 0.6f;
    s.compositeOnOriginal = true;
    DepthImage input(depth, 0);
    fillInput(depth, input);
    DepthImage expected(depth, kSentinel), out(depth, kSentinel);
    renderOnCpu(depth, s, input, expected);

    // The faulty machine replaces the one SetUp installed before any GPU call, so the set-up meets
    // the fault too.
    metal_standin::Machine m = machineWithDevice();
    failure.fault(m, isFloat);
    configure(m);
    ASSERT_FALSE(renderOnGpu(depth, s, input, out));
    // Float output is not checked here, because it is shaded in place and a run may already have
    // written to it.
    if (!isFloat) {
        for (int b = 0; b < out.rowBytes * kHeight; ++b)
            ASSERT_EQ(out.bytes[b], kSentinel) << "a failed attempt leaves 8- and 16-bit output alone";
    }
    // The CPU renders into the same output, as the frame render does when the attempt answers
    // false.
    renderOnCpu(depth, s, input, out);
    EXPECT_TRUE(samePixels(depth, out, expected));

    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), failure.lines);
    // rfind with position 0 returns 0 only when the line begins with the prefix.
    EXPECT_EQ(lines.back().rfind(failure.lastLinePrefix, 0), 0u) << lines.back();
}

INSTANTIATE_TEST_SUITE_P(Kinds, GpuFrameFailures,
                         ::testing::Combine(::testing::ValuesIn(kAttemptFailures), ::testing::ValuesIn(kDepths)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Without a device the attempt goes no further than the gate.
TEST_F(GpuCycle, NoDeviceNoAttempt) {
    // A default Machine has no device, so the gate refuses before any set-up.
    configure(metal_standin::Machine{});
    for (const Depth& depth : kDepths) {
        RenderSettings s = defaultSettings(kWidth, kHeight);
        DepthImage input(depth, 0), out(depth, kSentinel);
        EXPECT_FALSE(renderOnGpu(depth, s, input, out)) << depth.name;
        // Not a byte of the output, padding included, may change.
        for (int b = 0; b < out.rowBytes * kHeight; ++b) ASSERT_EQ(out.bytes[b], kSentinel) << depth.name;
    }
    // Nothing copied and nothing logged, because the attempt stopped at the gate.
    EXPECT_EQ(metal_standin::counters().buffersCopied, 0);
    EXPECT_TRUE(log.take().empty());
}
