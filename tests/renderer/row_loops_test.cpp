/*
 * Runs renderRows8, renderRows16 and renderRowsFloat over sentinel-filled images with row padding
 * and checks what they write. The cases cover every pixel written and no padding or trailing byte
 * touched, nothing written for empty or negative sizes, and no read of the input when not
 * compositing. Further cases check the input returned under a transparent pattern, bottom-up
 * images with a negative pitch, and, through the culled template, the same bits as shading each
 * pixel alone, including line frames split into windows under small budgets.
 */
#include <gtest/gtest.h>

// The shading core before windows.h, whose near and far macros would empty its names.
#include "renderer/shade/shade_pixel.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <cstring>
#include <vector>

#include "renderer/frame_cull.h"
#include "renderer/pixel_writers.h"
#include "renderer/row_loop_templates.h"
#include "renderer/row_loops.h"
#include "shade_fixture.h"

namespace {

// Any byte still holding this value was never written; images are filled with it, and it is looked
// for in padding and in the trailing byte.
constexpr unsigned char kSentinel = 0xA5;
constexpr size_t kPage = 4096;

// One page of memory that faults on any access, or null.
void* mapNoAccessPage() {
#if defined(_WIN32)
    return VirtualAlloc(nullptr, kPage, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
#else
    // PROT_NONE makes any access fault, so a loop that touches input it should ignore crashes the
    // test instead of passing quietly.
    void* p = mmap(nullptr, kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
#endif
}

void unmapPage(void* p) {
#if defined(_WIN32)
    VirtualFree(p, 0, MEM_RELEASE);
#else
    munmap(p, kPage);
#endif
}

// An image with padding after every row, filled with the sentinel.
struct Image {
    std::vector<unsigned char> bytes;
    PF_LayerDef world{};
    Image(int width, int height, int pixelBytes, int padding) {
        // For example 9 pixels of 16-bit at 8 bytes each plus 12 of padding give rowbytes 84.
        // Negative heights allocate no rows, and one extra byte after the last row catches a write
        // past the end.
        const int rowbytes = width * pixelBytes + padding;
        bytes.assign((size_t)rowbytes * (height > 0 ? height : 0) + 1, kSentinel);
        world = worldOver(bytes.data(), rowbytes, width, height);
    }
};

using RowLoop = void (*)(const ShadeContext&, bool, A_long, A_long, const PF_LayerDef&, PF_LayerDef&);

struct LoopKind {
    const char* name;
    RowLoop loop;
    // Four channels of 1, 2 or 4 bytes, matching the sizes of PF_Pixel8, PF_Pixel16 and
    // PF_PixelFloat.
    int pixelBytes;
};

const LoopKind kLoops[] = {{"8", renderRows8, 4}, {"16", renderRows16, 8}, {"float", renderRowsFloat, 16}};

}  // namespace

class RowLoops : public ::testing::TestWithParam<std::tuple<LoopKind, int>> {};

TEST_P(RowLoops, WriteEveryPixelAndNoPadding) {
    const auto [kind, height] = GetParam();
    const int width = 9, padding = 12;
    RenderSettings s = defaultSettings(width, height);
    s.patternType = 0;  // transparent everywhere: every written pixel becomes all zero
    const ShadeContext c = contextFor(s);
    Image out(width, height, kind.pixelBytes, padding);
    const PF_LayerDef noInput{};
    // false means no compositing, so the empty input world is never looked at.
    kind.loop(c, false, width, height, noInput, out.world);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = out.bytes.data() + (size_t)y * out.world.rowbytes;
        for (int b = 0; b < width * kind.pixelBytes; ++b) ASSERT_EQ(row[b], 0) << "row " << y;
        for (int b = width * kind.pixelBytes; b < out.world.rowbytes; ++b)
            ASSERT_EQ(row[b], kSentinel) << "padding of row " << y;
    }
    EXPECT_EQ(out.bytes.back(), kSentinel);
}

INSTANTIATE_TEST_SUITE_P(Heights, RowLoops,
                         ::testing::Combine(::testing::ValuesIn(kLoops), ::testing::Values(1, 4, 5, 7, 33)),
                         [](const auto& info) {
                             // Gives names such as bits16_h5, from the loop's name and the height.
                             return std::string("bits") + std::get<0>(info.param).name + "_h" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(RowLoopsEdges, NoRowsOrNoColumnsWriteNothing) {
    for (const LoopKind& kind : kLoops) {
        for (auto [w, h] : {std::pair{9, 0}, {9, -3}, {0, 5}, {-2, 5}}) {
            RenderSettings s = defaultSettings(w, h);
            const ShadeContext c = contextFor(s);
            // The image is always 9 × 5, so the loop has real memory it could spoil; with a zero
            // or negative width or height every byte must keep the sentinel.
            Image out(9, 5, kind.pixelBytes, 4);
            PF_LayerDef world = out.world;
            const PF_LayerDef noInput{};
            kind.loop(c, true, w, h, noInput, world);
            for (unsigned char b : out.bytes) ASSERT_EQ(b, kSentinel) << kind.name << " " << w << "x" << h;
        }
    }
}

TEST(RowLoopsEdges, InputIsNeverReadWhenNotCompositing) {
    // Input memory that faults on any read.
    void* guard = mapNoAccessPage();
    ASSERT_NE(guard, nullptr);
    for (const LoopKind& kind : kLoops) {
        RenderSettings s = defaultSettings(16, 8);
        s.patternType = 0;
        const ShadeContext c = contextFor(s);
        Image out(16, 8, kind.pixelBytes, 0);
        // The claimed input fits in the page: 16 pixels × 16 bytes × 8 rows is 2048 bytes for
        // float, and less for the other depths.
        const PF_LayerDef input = worldOver(guard, 16 * kind.pixelBytes, 16, 8);
        kind.loop(c, false, 16, 8, input, out.world);
    }
    unmapPage(guard);
}

TEST(RowLoopsEdges, CompositingOverAnInputWithNoHitsReturnsTheInput) {
    const int w = 7, h = 6;
    RenderSettings s = defaultSettings(w, h);
    s.patternType = 0;
    const ShadeContext c = contextFor(s);
    // The input has 8 bytes of padding per row and the output none, so each side must be stepped
    // by its own rowbytes; the fill y × 31 + b wraps to a byte.
    Image in(w, h, 4, 8), out(w, h, 4, 0);
    for (int y = 0; y < h; ++y)
        for (int b = 0; b < w * 4; ++b) in.bytes[(size_t)y * in.world.rowbytes + b] = (unsigned char)(y * 31 + b);
    renderRows8(c, true, w, h, in.world, out.world);
    // Only the w × 4 pixel bytes of each row are compared, leaving the input's padding out.
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(out.bytes.data() + (size_t)y * out.world.rowbytes,
                              in.bytes.data() + (size_t)y * in.world.rowbytes, (size_t)w * 4),
                  0);
}

TEST(RowLoopsEdges, BottomUpImagesWithNegativePitch) {
    const int w = 5, h = 4;
    RenderSettings s = defaultSettings(w, h);
    s.patternType = 0;
    const ShadeContext c = contextFor(s);
    Image out(w, h, 16, 16);
    PF_LayerDef world = out.world;
    // data points at the last row in memory and the pitch is negated, so frame row 0 is written
    // there and each following row lies one pitch earlier; every row must end up zero.
    world.data = out.bytes.data() + (size_t)(h - 1) * out.world.rowbytes;
    world.rowbytes = -out.world.rowbytes;
    const PF_LayerDef noInput{};
    renderRowsFloat(c, false, w, h, noInput, world);
    for (int y = 0; y < h; ++y)
        for (int b = 0; b < w * 16; ++b) ASSERT_EQ(out.bytes[(size_t)y * out.world.rowbytes + b], 0);
}

// Dots, Cross and Cube go through the culling of each band: every pixel of frames whose size leaves
// partial tiles equals the pixel function's, written by the same writer.
TEST(RowLoopsEdges, CulledBandsGiveThePixelFunctionsFrame) {
    for (int kind = PatternDots; kind <= PatternCube; ++kind) {
        RenderSettings s = defaultSettings(37, 23);
        s.patternType = kind;
        s.spacing = 60.0f;
        s.scale = 25.0f;
        s.randPosition = 0.5f;
        s.randRotation = 90.0f;
        s.randScale = 0.5f;
        const ShadeContext c = contextFor(s);
        Image out(37, 23, 16, 0);
        const PF_LayerDef noInput{};
        renderRowsFloat(c, false, 37, 23, noInput, out.world);
        int covered = 0;
        for (int y = 0; y < 23; ++y) {
            for (int x = 0; x < 37; ++x) {
                PF_PixelFloat expected;
                writePixelFloat(shadePixel(c, x, y), nullptr, &expected);
                const unsigned char* got = out.bytes.data() + (size_t)y * out.world.rowbytes + 16 * x;
                // memcmp compares bits, so even a different float rounding or sign of zero fails.
                ASSERT_EQ(std::memcmp(got, &expected, sizeof expected), 0)
                    << "kind " << kind << " pixel " << x << "," << y;
                covered += expected.alpha > 0.0f;
            }
        }
        // A frame with no covered pixel would match trivially, so each kind must draw something.
        EXPECT_GT(covered, 0) << "kind " << kind;
    }
}

// Lines and Grid frames whose lines exceed the frame's budget are formed window by window, and bands
// whose listings exceed theirs are listed a run of columns at a time: every pixel still equals the pixel
// function's. The budgets here hold half of each frame's lines (at this size a tile may hold more: its
// pixels shade on their own) or a few dozen listings.
TEST(RowLoopsEdges, LinesFormedInWindowsGiveThePixelFunctionsFrame) {
    struct Case {
        const char* what;
        void (*apply)(RenderSettings&);
    };
    const Case cases[] = {
        {"tilted lines",
         [](RenderSettings& s) {
             s.patternType = PatternLines;
             s.spacing = 60.0f;
             s.randRotation = 180.0f;
         }},
        {"tilted grid", [](RenderSettings& s) { s.spacing = 80.0f; s.randRotation = 180.0f; s.randPhase = 30.0f; }},
        {"dense grid", [](RenderSettings& s) { s.spacing = 50.0f; s.randPosition = 0.5f; s.randScale = 0.5f; }},
    };
    for (const Case& k : cases) {
        RenderSettings s = defaultSettings(37, 23);
        k.apply(s);
        s.depth = 800.0f;
        const ShadeContext c = contextFor(s);
        LineFrame whole;
        // The whole frame's lines are built once with the default budget to learn how many there
        // are.
        ASSERT_TRUE(buildLineFrame(c, ZL_CULL_TILE_W, ZL_CULL_TILE_H, wholeLineWindow(c, ZL_CULL_TILE_W, ZL_CULL_TILE_H),
                                   LineBudget{}, whole))
            << k.what;
        const size_t lineBytes = sizeof(CulledLine) + sizeof(LineGeometry);
        LineBudget few;
        // Half the whole frame's lines in bytes, rounded down by the integer division: with 101
        // lines, 50 lines' worth.
        few.frameBytes = whole.lines.size() / 2 * lineBytes;
        LineBudget rounds;
        rounds.bandListings = 40;
        FrameCull windows;
        windows.lineBudget = few;
        ASSERT_TRUE(beginFrameCull(c, 2, windows));
        // With that budget the frame's lines no longer fit, so beginFrameCull must choose windows.
        EXPECT_TRUE(windows.lineWindows) << k.what;
        // The expected frame comes once per case from the pixel function, and each budget's render
        // must match it.
        std::vector<PF_PixelFloat> expected((size_t)37 * 23);
        int covered = 0;
        for (int y = 0; y < 23; ++y) {
            for (int x = 0; x < 37; ++x) {
                writePixelFloat(shadePixel(c, x, y), nullptr, &expected[(size_t)y * 37 + x]);
                covered += expected[(size_t)y * 37 + x].alpha > 0.0f;
            }
        }
        EXPECT_GT(covered, 0) << k.what;
        for (const LineBudget& budget : {LineBudget{}, few, rounds}) {
            Image out(37, 23, 16, 0);
            const PF_LayerDef noInput{};
            // The default, half-size and 40-listing budgets each render a fresh image with no
            // compositing.
            renderRowsCulled<PF_PixelFloat, writePixelFloat>(c, false, 37, 23, noInput, out.world, nullptr,
                                                             budget);
            for (int y = 0; y < 23; ++y) {
                for (int x = 0; x < 37; ++x) {
                    const unsigned char* got = out.bytes.data() + (size_t)y * out.world.rowbytes + 16 * x;
                    ASSERT_EQ(std::memcmp(got, &expected[(size_t)y * 37 + x], sizeof(PF_PixelFloat)), 0)
                        << k.what << ", budget " << budget.frameBytes << "/" << budget.bandListings << ", pixel "
                        << x << "," << y;
                }
            }
        }
    }
}
