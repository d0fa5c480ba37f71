// zentrolith-render as a person runs it: bad input ends with one line naming the problem, exit code
// 2 and no file; good input gives readable frames.
#include <ImfRgbaFile.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "image_files.h"
#include "temp_file.h"

namespace fs = std::filesystem;

namespace {

// A sanitizer's runtime reserves terabytes of address space: a capped child cannot even start.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The GCC macros are tested first and Clang's __has_feature second; a compiler with neither counts
// as unsanitized.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The tool's exit status, or -1 when it did not exit normally, with everything it wrote to
// standard output and standard error.
struct ToolRun {
    int exitCode;
    std::string out, err;
};

// Reads the whole file in binary mode, so frames can be compared byte for byte.
std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the tool through the shell in a child process whose address space is capped at capBytes (0: no
// cap), its output streams in files of this process's own (tests run in parallel).
ToolRun runTool(const std::string& args, uint64_t capBytes = 0) {
    // Both capture files live in the system's temporary folder, not in the fixture's folder, so
    // they never show up in listing(dir).
    const fs::path dir = fs::temp_directory_path();
    const std::string tag = std::to_string(::getpid());
    const std::string out = (dir / ("zr_cli_out_" + tag)).string(), err = (dir / ("zr_cli_err_" + tag)).string();
    // The tool's path is single-quoted, but args are pasted in unquoted, so the shell splits them
    // and undoes their quoting: "--input ''" hands the tool one empty argument. exec makes the
    // tool replace the shell, so the status waited on is the tool's own.
    const std::string command = std::string("exec '") + ZENTROLITH_RENDER_TOOL + "' " + args + " >" + out + " 2>" + err;
    const pid_t child = ::fork();
    // In the child only setrlimit, execl and _exit run; _exit ends it without running this test
    // process's exit handlers or flushing its streams.
    if (child == 0) {
        if (capBytes != 0) {
            // The soft and hard limits are the same, so the tool cannot raise its own address
            // space cap.
            const rlimit cap{(rlim_t)capBytes, (rlim_t)capBytes};
            // 126 and 127 are the exit codes a failed cap or a failed exec leave behind, and any
            // case that expects 2 then fails on them.
            if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(126);
        }
        ::execl("/bin/sh", "sh", "-c", command.c_str(), (char*)nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A tool killed by a signal counts as -1, which matches no expected code.
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return run;
}

// Every path below the folder, to see that a failed run leaves nothing behind.
std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> paths;
    // The root folder itself is not listed, only what lies below it, folders included.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) paths.insert(entry.path().string());
    return paths;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream closes, and so flushes, at the end of the statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The CRC-32 that PNG chunks carry, computed a bit at a time: the mask 0u - (crc & 1u) is all ones
// when the low bit is set and zero otherwise, so the polynomial is XORed in only for odd values.
uint32_t crc32Of(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(uint32_t v) {
    // Most significant byte first, as PNG stores its lengths and sizes.
    return {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

std::string pngChunk(const std::string& type, const std::string& data) {
    // A PNG chunk: the data's length, the four-letter type, the data, then the CRC over type and
    // data only.
    return bigEndian((uint32_t)data.size()) + type + data + bigEndian(crc32Of(type + data));
}

// A PNG whose header promises 30000x30000 grey pixels, followed by a few bytes of image data: reading
// it asks for gigabytes before the data runs out.
std::string hugePngHeader() {
    // Width and height are each 30000 big-endian, so a reader that believes the header must plan
    // for 9e8 pixels.
    const std::string ihdr = bigEndian(30000) + bigEndian(30000) + std::string("\x08\x00\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", std::string("\x78\x9c\x01\x00\x00", 5));
}

// An RGB PNG with a pattern no two neighbours share, interlaced (Adam7) or not.
void writeRgbPng(const std::string& path, int width, int height, bool interlaced) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT_NE returns from this void function on failure, so a file that cannot be opened ends
    // the write before libpng is touched.
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // libpng reports the number of passes it needs for the interlace mode; for Adam7 each pass is
    // handed every full row and libpng keeps the pixels that pass needs, so the loop writes the
    // same rows once per pass.
    const int passes = png_set_interlace_handling(png);
    std::vector<png_byte> row((size_t)width * 3);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Red steps by 7 along x and green by 11 along y, and both stay below 256 for the
                // 13x9 frames used here, so no two horizontal or vertical neighbours match; the
                // blue x*y wraps at 256.
                row[3 * x] = (png_byte)(x * 7), row[3 * x + 1] = (png_byte)(y * 11), row[3 * x + 2] = (png_byte)(x * y);
            }
            png_write_row(png, row.data());
        }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

class RenderCli : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per process id, removed with all it holds after each test; tests of one
        // process run in turn, so they can reuse the name.
        dir = fs::temp_directory_path() / ("zr_cli_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    fs::path dir;
};

struct BadCase {
    const char* what;
    const char* args;     // {out} stands for an output path, {in} for the folder of the inputs
    const char* message;  // {in} likewise
    uint64_t capBytes = 0;  // the child's address space, 0 for no cap
};

// 2^30 bytes, 1073741824, which the tool's message rounds to 1.1 GB.
constexpr uint64_t kOneGiB = 1ull << 30;

// Lets gtest print a case by its description rather than as raw bytes.
void PrintTo(const BadCase& k, std::ostream* os) { *os << k.what; }

class RenderCliBadInput : public RenderCli, public ::testing::WithParamInterface<BadCase> {};

// A case's description as a test name.
std::string caseName(std::string what) {
    // Test names may hold only letters, digits and underscores: "8 bits into OpenEXR" becomes
    // 8_bits_into_OpenEXR.
    for (char& c : what)
        if (!std::isalnum((unsigned char)c)) c = '_';
    return what;
}

void replaceAll(std::string& text, const std::string& token, const std::string& by) {
    // The next search starts after the inserted text, so a replacement that itself holds the token
    // is not replaced again.
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size()))
        text.replace(at, token.size(), by);
}

}  // namespace

TEST_P(RenderCliBadInput, FailsWithOneLineExitCodeTwoAndNoFile) {
    const BadCase k = GetParam();
    if (k.capBytes != 0 && kSanitized) GTEST_SKIP() << "a sanitized tool cannot start in a capped address space";
    // The inputs a person gets wrong: a file cut short, another format, a folder, a header that asks
    // for more memory than there is.
    const fs::path in = dir / "in";
    // A folder named like an OpenEXR file, for the cases that must tell a folder from a file by
    // more than its name.
    fs::create_directories(in / "folder.exr");
    HostImage grey{32, 24, PixelDepth::Bits8, std::vector<uint8_t>(32 * 24 * 4, 255)};
    ASSERT_EQ(writePng((in / "whole.png").string(), grey), "");
    const std::string png = slurp((in / "whole.png").string());
    // Half of a complete file in each format gives a real header followed by data that ends too
    // soon.
    writeBytes((in / "cut.png").string(), png.substr(0, png.size() / 2));
    writeBytes((in / "photo.jpg").string(), std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01", 13));
    writeBytes((in / "text.exr").string(), "not an image\n");
    HostImage floats{32, 24, PixelDepth::Float, std::vector<uint8_t>(32 * 24 * 16, 0)};
    ASSERT_EQ(writeExr((in / "whole.exr").string(), floats), "");
    const std::string exr = slurp((in / "whole.exr").string());
    writeBytes((in / "cut.exr").string(), exr.substr(0, exr.size() / 2));
    writeBytes((in / "huge.png").string(), hugePngHeader());
    // Taken after the inputs exist, so only what the run itself leaves behind counts.
    const std::set<std::string> before = listing(dir);

    std::string args = k.args, message = k.message;
    // {out} is filled in before {in}; both point inside the fixture's folder, so any frame the
    // tool wrote would change the listing.
    replaceAll(args, "{out}", path("frame.png"));
    replaceAll(args, "{in}", in.string());
    replaceAll(message, "{in}", in.string());
    // --size 32x24 comes first on every command line, so each case runs at a known size unless its
    // own arguments give another.
    const ToolRun r = runTool("--size 32x24 " + args, k.capBytes);
    EXPECT_EQ(r.exitCode, 2) << k.what;
    EXPECT_NE(r.err.find("zentrolith-render: " ), std::string::npos) << k.what << ": " << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << k.what << ": " << r.err;
    // Exactly one newline on standard error: the message is a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "") << k.what;
    EXPECT_EQ(listing(dir), before) << k.what << ": a file was left behind";
}

// Each case's message need only be a part of what the tool prints, so some give only the start of
// the line. Scale=0.09999999 is refused because it does not round to the same float as 0.1: floats
// near 0.1 are about 7.5e-9 apart, and it lies about 1.2e-8 below.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderCliBadInput,
    ::testing::Values(
        BadCase{"unknown control", "--set Nope=1 -o {out}", "unknown control \"Nope\""},
        BadCase{"outside the valid range", "--set Spacing=0.5 -o {out}", "outside its valid range 1 to 10000"},
        BadCase{"below a limit at the control's precision", "--set Pattern/Scale=0.09999999 -o {out}",
                "value 0.09999999 for \"Scale\" is outside its valid range 0.1 to 1000"},
        BadCase{"malformed number", "--set Spacing=wide -o {out}", "invalid value 'wide' for \"Spacing\": expected a number from 1 to 10000"},
        BadCase{"unknown popup item", "--set \"Pattern Type=Stars\" -o {out}", "expected one of Lines|Grid|Dots|Cross|Cube"},
        BadCase{"name used twice", "--set Scale=5 -o {out}", "Pattern/Scale or Random/Scale"},
        BadCase{"value fits neither control of the name", "--set Color=red -o {out}",
                "'red' for \"Color\" fits neither Appearance/Color (#rrggbb or r,g,b from 0 to 255) nor Random/Color (a number from 0 to 100)"},
        BadCase{"malformed colour", "--set Appearance/Color=#12345 -o {out}", "invalid value '#12345' for \"Color\""},
        BadCase{"point outside the fixed-point range", "--set \"Offset XY=40000,0\" -o {out}", "outside its valid range -32767 to 32767 pixels"},
        BadCase{"percentage outside the fixed-point range", "--set \"Offset XY=50%,9e6%\" -o {out}", "outside its valid range -32767 to 32767 pixels"},
        BadCase{"point of one coordinate", "--set \"Offset XY=25%\" -o {out}",
                "invalid value '25%' for \"Offset XY\": expected X,Y in pixels or X%,Y% of the layer"},
        BadCase{"malformed size", "--size 10by10 -o {out}", "malformed --size"},
        BadCase{"size outside its range", "--size 0x24 -o {out}", "--size width 0 is outside its range 1 to 30000"},
        BadCase{"downsample outside its range", "--downsample 0 -o {out}", "--downsample 0 is outside its range 1 to 64"},
        BadCase{"downsample leaves no pixels", "--downsample 64 -o {out}", "--downsample 64 leaves no pixels of the 32x24 frame"},
        BadCase{"zoom outside its range", "--zoom 0 -o {out}", "--zoom 0 is outside its range (above 0.001, at most 1.7014117e+38)"},
        BadCase{"zoom too small to form a view", "--zoom 0.001 -o {out}", "--zoom 0.001 is outside its range (above 0.001"},
        BadCase{"zoom too large to form a view", "--zoom 1e39 -o {out}", "--zoom 1e39 is outside its range (above 0.001, at most 1.7014117e+38)"},
        BadCase{"camera target at the camera", "--camera-pos 1,2,3 --camera-target 1,2,3 -o {out}",
                "--camera-target 1,2,3 is where the camera is: it gives no direction to look in"},
        BadCase{"camera target at the camera's default place", "--camera-target 0,0,0 -o {out}",
                "--camera-target 0,0,0 is where the camera is"},
        BadCase{"camera target beyond any direction", "--camera-pos -1e308,0,0 --camera-target 1e308,0,0 -o {out}",
                "--camera-target 1e+308,0,0 is too far from the camera at -1e+308,0,0 to give a direction"},
        BadCase{"empty input path", "--input '' -o {out}", "--input '' names no file"},
        BadCase{"empty plug-in path", "--plugin '' -o {out}", "--plugin '' names no module"},
        BadCase{"empty output path", "-o ''", "-o '' names no file"},
        BadCase{"unknown option", "--fast -o {out}", "unknown option '--fast'"},
        BadCase{"no output", "--set Spacing=200", "no output file given"},
        BadCase{"output given twice", "-o {out} -o {in}/other.png", "-o given twice"},
        BadCase{"unknown output format", "-o {in}/frame.tif", "unknown output format"},
        BadCase{"output is a directory", "-o {in}/folder.exr", "cannot write {in}/folder.exr: it is a directory"},
        BadCase{"unwritable output", "-o /nonexistent/dir/frame.png", "cannot write /nonexistent/dir/frame.png"},
        BadCase{"float frame into PNG", "--depth 32 -o {out}", "use .exr for float"},
        BadCase{"8 bits into OpenEXR", "--depth 8 -o {in}/frame.exr", "OpenEXR frames are float: --depth 8 cannot be written"},
        BadCase{"16 bits into OpenEXR", "--depth 16 -o {in}/frame.exr", "OpenEXR frames are float: --depth 16 cannot be written"},
        BadCase{"missing input", "--input /nonexistent/layer.png -o {out}", "cannot read /nonexistent/layer.png: No such file"},
        BadCase{"input is a directory", "--input {in} -o {out}", "cannot read {in}: it is a directory"},
        BadCase{"input folder named .exr", "--input {in}/folder.exr -o {out}", "cannot read {in}/folder.exr: it is a directory"},
        BadCase{"JPEG input", "--input {in}/photo.jpg -o {out}", "cannot read {in}/photo.jpg: not a PNG file"},
        BadCase{"truncated PNG input", "--input {in}/cut.png -o {out}", "cannot read {in}/cut.png: damaged or incomplete PNG data (libpng: "},
        BadCase{"text named .exr", "--input {in}/text.exr -o {out}", "cannot read {in}/text.exr: not an OpenEXR file"},
        BadCase{"truncated OpenEXR input", "--input {in}/cut.exr -o {out}", "cannot read {in}/cut.exr: "},
        BadCase{"input of another size", "--size 64x48 --input {in}/whole.png -o {out}", "the input is 32x24, the composition 64x48"},
        BadCase{"frame larger than the address space", "--size 20000x20000 -o {out}",
                "a frame of 20000x20000 pixels at 8 bits per channel needs about 4.8 GB of memory, more than the 1.1 GB of address space",
                kOneGiB},
        BadCase{"input larger than the address space", "--input {in}/huge.png -o {out}",
                "cannot read {in}/huge.png: out of memory: its 30000x30000 pixels need about", kOneGiB}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return caseName(info.param.what); });

namespace {

struct GoodCase {
    const char* what;
    const char* args;
};

void PrintTo(const GoodCase& k, std::ostream* os) { *os << k.what; }

class RenderCliGoodInput : public RenderCli, public ::testing::WithParamInterface<GoodCase> {};

// One control of the listing, as printed.
struct ListedControl {
    std::string group, name, type, dephault, valid;
};

// Only spaces are stripped; an empty or all-space field gives "".
std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The rows of --list-params, cut at the columns its header line sets.
std::vector<ListedControl> listedControls() {
    // EXPECT rather than ASSERT, so a failed listing still yields whatever rows it printed and the
    // callers' own checks report it.
    const ToolRun r = runTool("--list-params");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::stringstream in(r.out);
    std::string header, line;
    // The first line is the header and is not itself read as a control.
    std::getline(in, header);
    // Each column starts where its heading does; the group column is everything before NAME.
    const size_t name = header.find("NAME"), type = header.find("TYPE"), dephault = header.find("DEFAULT"),
                 valid = header.find("VALID");
    std::vector<ListedControl> controls;
    while (std::getline(in, line)) {
        // Short rows are padded with spaces up to the VALID column, so every substr below starts
        // inside the line; the last column takes the rest.
        line.resize(std::max(line.size(), valid), ' ');
        controls.push_back({trimmed(line.substr(0, name)), trimmed(line.substr(name, type - name)),
                            trimmed(line.substr(type, dephault - type)), trimmed(line.substr(dephault, valid - dephault)),
                            trimmed(line.substr(valid))});
    }
    return controls;
}

std::string setting(const ListedControl& c, const std::string& value) {
    // The group in front picks one control even where two share a name, such as Pattern/Scale and
    // Random/Scale, and the double quotes keep names and values with spaces as one shell word.
    return " --set \"" + c.group + "/" + c.name + "=" + value + "\"";
}

}  // namespace

TEST_P(RenderCliGoodInput, RendersAFrame) {
    const GoodCase k = GetParam();
    // Standard output must be exactly the written path and a newline, and the file must read back
    // as an 8-bit image.
    const ToolRun r = runTool(std::string("--size 32x24 ") + k.args + " -o " + path("frame.png"));
    EXPECT_EQ(r.exitCode, 0) << k.what << ": " << r.err;
    EXPECT_EQ(r.out, path("frame.png") + "\n");
    HostImage image;
    EXPECT_EQ(readImageFile(path("frame.png"), PixelDepth::Bits8, image), "") << k.what;
}

// 0.099999999 lies only about 1.5e-9 below 0.1, closer than any other float, so it becomes the
// same float as the printed lower limit and is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderCliGoodInput,
    ::testing::Values(GoodCase{"slider at its printed lower limit", "--set Pattern/Scale=0.1"},
                      GoodCase{"slider just outside the limit but the same float", "--set Pattern/Scale=0.099999999"},
                      GoodCase{"point in percentages", "--set \"Offset XY=25%,25%\""},
                      GoodCase{"point in percentage and pixels", "--set \"Offset XY=25%, 300\""},
                      GoodCase{"zoom just above the smallest", "--zoom 0.0010001"},
                      GoodCase{"zoom at the largest", "--zoom 1.7014117e+38"},
                      GoodCase{"camera looking up from below", "--camera-pos 0,500,0 --camera-target 0,0,0"}),
    [](const ::testing::TestParamInfo<GoodCase>& info) { return caseName(info.param.what); });

TEST_F(RenderCli, EveryListedDefaultSetsTheDefault) {
    // Each control set to the default as the listing prints it: the frame of no settings at all.
    const std::vector<ListedControl> controls = listedControls();
    // More than 30 rows shows that the header columns were found and the listing parsed into
    // controls before anything is compared.
    ASSERT_GT(controls.size(), 30u);
    std::string all;
    for (const ListedControl& c : controls) all += setting(c, c.dephault);
    // The second size is odd on both axes and halved by downsampling, so the defaults are also
    // checked on a frame that does not divide evenly.
    for (const char* size : {"--size 40x30", "--size 41x29 --downsample 2"}) {
        const std::string plain = path("plain.png"), listed = path("listed.png");
        ASSERT_EQ(runTool(std::string(size) + " -o " + plain).exitCode, 0);
        const ToolRun r = runTool(std::string(size) + all + " -o " + listed);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The frame given every listed default must be byte for byte the frame given no --set at
        // all.
        EXPECT_EQ(slurp(listed), slurp(plain)) << size;
    }
}

TEST_F(RenderCli, EverySliderTakesItsPrintedLimits) {
    std::string lows, highs;
    for (const ListedControl& c : listedControls()) {
        if (c.type != "slider") continue;
        // A slider's VALID column reads "low to high"; the four characters of " to " are skipped
        // to reach the upper limit.
        const size_t to = c.valid.find(" to ");
        ASSERT_NE(to, std::string::npos) << c.name;
        lows += setting(c, c.valid.substr(0, to));
        highs += setting(c, c.valid.substr(to + 4));
    }
    // All the lower limits go in one run and all the upper ones in another, so every slider is
    // tried at both ends in two runs.
    for (const std::string& limits : {lows, highs}) {
        const ToolRun r = runTool("--size 16x12" + limits + " -o " + path("limits.png"));
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

TEST_F(RenderCli, PointPercentagesAreOfTheLayer) {
    // A quarter of 40x20 is 10,5 in composition pixels, at full and at half resolution.
    for (const char* size : {"--size 40x20", "--size 40x20 --downsample 2"}) {
        // A quarter of 40 is 10 and a quarter of 20 is 5; with --downsample 2 the percentages must
        // still give 10,5 in composition pixels, not 5,2.5 of the smaller frame.
        const std::string base = std::string(size) + " --set Spacing=7 --set \"Offset XY=";
        ASSERT_EQ(runTool(base + "25%,25%\" -o " + path("percent.png")).exitCode, 0);
        ASSERT_EQ(runTool(base + "10,5\" -o " + path("pixels.png")).exitCode, 0);
        ASSERT_EQ(runTool(base + "50%,50%\" -o " + path("centre.png")).exitCode, 0);
        EXPECT_EQ(slurp(path("percent.png")), slurp(path("pixels.png"))) << size;
        // The centre frame must differ, which shows that the offset changes the picture and the
        // equality above is not a match of two unchanged frames.
        EXPECT_NE(slurp(path("percent.png")), slurp(path("centre.png"))) << size;
    }
}

TEST_F(RenderCli, ReadsAnExrAsItsDisplayWindowWithTheDataPlacedInIt) {
    struct Case {
        const char* what;
        Imath::Box2i shown, stored;
    };
    using Imath::Box2i, Imath::V2i;
    for (const Case& c : {Case{"data inside", Box2i(V2i(0, 0), V2i(7, 5)), Box2i(V2i(2, 1), V2i(5, 3))},
                          Case{"data reaching outside", Box2i(V2i(0, 0), V2i(7, 5)), Box2i(V2i(-3, 4), V2i(3, 9))},
                          Case{"display away from the origin", Box2i(V2i(10, -4), V2i(17, 1)), Box2i(V2i(12, -4), V2i(20, -2))},
                          Case{"data outside", Box2i(V2i(0, 0), V2i(7, 5)), Box2i(V2i(8, 0), V2i(9, 5))}}) {
        // Every stored pixel opaque, its red its x and its green its y.
        const int w = c.stored.max.x - c.stored.min.x + 1, h = c.stored.max.y - c.stored.min.y + 1;
        std::vector<Imf::Rgba> pixels((size_t)w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[(size_t)y * w + x] = Imf::Rgba(float(c.stored.min.x + x), float(c.stored.min.y + y), 0.5f, 1.0f);
        {
            Imf::RgbaOutputFile file(path("layer.exr").c_str(), Imf::Header(c.shown, c.stored), Imf::WRITE_RGBA);
            // OpenEXR addresses the buffer by file coordinates, so the base pointer is moved back
            // by the data window's corner: pixel (x, y) then lands at pixels[(y - min.y) * w + (x
            // - min.x)], also when min is negative.
            file.setFrameBuffer(pixels.data() - c.stored.min.x - (size_t)c.stored.min.y * w, 1, w);
            // The inner scope closes the file before it is read back.
            file.writePixels(h);
        }
        HostImage layer;
        ASSERT_EQ(readImageFile(path("layer.exr"), PixelDepth::Float, layer), "") << c.what;
        ASSERT_EQ(layer.width, 8) << c.what;
        ASSERT_EQ(layer.height, 6) << c.what;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const int fileX = c.shown.min.x + x, fileY = c.shown.min.y + y;
                // Box2i::intersects on a point tests it against the inclusive bounds: in the last
                // case the data at x 8 to 9 misses the display at 0 to 7, so every pixel must come
                // back as zero.
                const bool stored = c.stored.intersects(V2i(fileX, fileY));
                float argb[4];
                // Sixteen bytes per float pixel: alpha first, then red and green, so red holds the
                // file's x and green its y.
                std::memcpy(argb, layer.bytes.data() + ((size_t)y * 8 + x) * 16, 16);
                EXPECT_EQ(argb[0], stored ? 1.0f : 0.0f) << c.what << " at " << x << "," << y;
                EXPECT_EQ(argb[1], stored ? float(fileX) : 0.0f) << c.what << " at " << x << "," << y;
                EXPECT_EQ(argb[2], stored ? float(fileY) : 0.0f) << c.what << " at " << x << "," << y;
            }
        // The composition takes the layer's size.
        const ToolRun r = runTool("--input " + path("layer.exr") + " --set \"Composite on Original=on\" -o " + path("over.exr"));
        ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
        HostImage over;
        ASSERT_EQ(readImageFile(path("over.exr"), PixelDepth::Float, over), "");
        EXPECT_EQ(over.width, 8) << c.what;
        EXPECT_EQ(over.height, 6) << c.what;
    }
}

TEST_F(RenderCli, AnInterruptedWriteLeavesNoTemporaryFile) {
    for (const int signal : {SIGINT, SIGTERM}) {
        const pid_t child = ::fork();
        if (child == 0) {
            // As the tool starts from a shell: both signals end the process.
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            TempFile file(path("frame.png"));
            // The text is flushed so that a temporary file really exists on disk when the signal
            // arrives; 3 marks a failed set-up, which the WIFSIGNALED check then reports.
            if (!file.file || std::fputs("half a frame", file.file) < 0 || std::fflush(file.file) != 0) ::_exit(3);
            ::raise(signal);
            ::_exit(4);  // the signal did not end the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        EXPECT_EQ(WTERMSIG(status), signal);
        // The folder must be empty after each signal: neither frame.png nor any temporary beside
        // it may survive the process.
        EXPECT_EQ(listing(dir), std::set<std::string>()) << "signal " << signal;
    }
}

TEST_F(RenderCli, AnIgnoredInterruptStaysIgnoredWhileWriting) {
    // A job started in the background ignores SIGINT; writing a frame must not make it deadly.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGINT, SIG_IGN);
        TempFile file(path("frame.png"));
        ::raise(SIGINT);
        ::_exit(file.commit().empty() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Exactly frame.png remains: the commit wrote it under its own name and left no temporary
    // file.
    EXPECT_EQ(listing(dir), std::set<std::string>{path("frame.png")});
}

TEST_F(RenderCli, WritesPngAndExrFramesThatReadBack) {
    struct Case {
        const char* file;
        const char* depth;  // the option, or none
        PixelDepth readAs;
    };
    // An .exr name alone asks for a float frame.
    for (const Case c : {Case{"a.png", "--depth 8", PixelDepth::Bits8}, Case{"b.png", "--depth 16", PixelDepth::Bits16},
                         Case{"c.exr", "--depth 32", PixelDepth::Float}, Case{"d.exr", "", PixelDepth::Float}}) {
        const ToolRun r = runTool(std::string("--size 40x30 ") + c.depth +
                              " --set \"Pattern Type=Grid\" --set Spacing=200 --set Color=#ff8000 --set Color=50 -o " + path(c.file));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, path(c.file) + "\n");
        HostImage image;
        ASSERT_EQ(readImageFile(path(c.file), c.readAs, image), "");
        EXPECT_EQ(image.width, 40);
        EXPECT_EQ(image.height, 30);
    }
}

TEST_F(RenderCli, CompositesOverAnInputAndTakesItsSize) {
    // An opaque mid-grey layer: every pixel of the frame over it stays opaque.
    HostImage grey{24, 16, PixelDepth::Bits8, std::vector<uint8_t>(24 * 16 * 4)};
    // The first byte of every four is set to 255 and the other three to 128; only that first byte
    // is checked in the result.
    for (size_t i = 0; i < grey.bytes.size(); i += 4) grey.bytes[i] = 255, grey.bytes[i + 1] = grey.bytes[i + 2] = grey.bytes[i + 3] = 128;
    ASSERT_EQ(writePng(path("layer.png"), grey), "");
    const ToolRun r = runTool("--input " + path("layer.png") + " --set \"Composite on Original=on\" -o " + path("over.png"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    HostImage over;
    ASSERT_EQ(readImageFile(path("over.png"), PixelDepth::Bits8, over), "");
    ASSERT_EQ(over.width, 24);
    // ASSERT stops at the first pixel whose first byte is not 255, rather than printing one
    // failure per pixel.
    for (size_t i = 0; i < over.bytes.size(); i += 4) ASSERT_EQ(over.bytes[i], 255);
}

TEST_F(RenderCli, ListsTheControlsWithGroupsAndDefaults) {
    const ToolRun r = runTool("--list-params");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* line : {"Pattern Type", "Lines|Grid|Dots|Cross|Cube", "Max Elements", "Composite on Original"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    // The group, padded to its column, and the name on one line show that Scale is listed under
    // Random.
    EXPECT_NE(r.out.find("Random           Scale"), std::string::npos) << r.out;
}

TEST_F(RenderCli, ReadsInterlacedPngsAsTheirPlainTwins) {
    writeRgbPng(path("plain.png"), 13, 9, false);
    writeRgbPng(path("interlaced.png"), 13, 9, true);
    HostImage plain, interlaced;
    ASSERT_EQ(readImageFile(path("plain.png"), PixelDepth::Bits8, plain), "");
    ASSERT_EQ(readImageFile(path("interlaced.png"), PixelDepth::Bits8, interlaced), "");
    EXPECT_EQ(interlaced.width, 13);
    EXPECT_EQ(interlaced.height, 9);
    // Adam7 stores the pixels in seven passes, but read back it must give the same bytes as the
    // plain file.
    EXPECT_EQ(interlaced.bytes, plain.bytes);
}

TEST_F(RenderCli, HelpPrintsTheUsageAndExitsZero) {
    const ToolRun r = runTool("--help");
    EXPECT_EQ(r.exitCode, 0);
    // rfind from position 0 can only match at the start, so the usage line must be the very first
    // thing printed.
    EXPECT_EQ(r.out.rfind("usage: zentrolith-render", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
}
