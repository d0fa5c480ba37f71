// zentrolith-render as a person runs it: bad input ends with one line naming the problem, exit code
// 2 and no file; good input gives readable frames.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "image_files.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int exitCode;
    std::string out, err;
};

// The tool's output streams go to files beside the test's own folder (tests run in parallel).
ToolRun runTool(const std::string& args) {
    const fs::path dir = fs::temp_directory_path();
    const std::string tag = std::to_string(::getpid());
    const std::string out = (dir / ("zr_cli_out_" + tag)).string(), err = (dir / ("zr_cli_err_" + tag)).string();
    const std::string command = std::string("'") + ZENTROLITH_RENDER_TOOL + "' " + args + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    auto slurp = [](const std::string& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return run;
}

class RenderCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zr_cli_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    fs::path dir;
};

struct BadCase {
    const char* what;
    const char* args;  // {out} stands for the output path
    const char* message;
};

class RenderCliBadInput : public RenderCli, public ::testing::WithParamInterface<BadCase> {};

}  // namespace

TEST_P(RenderCliBadInput, FailsWithOneLineExitCodeTwoAndNoFile) {
    const BadCase k = GetParam();
    std::string args = k.args;
    const std::string out = path("frame.png");
    if (args.find("{out}") != std::string::npos) args.replace(args.find("{out}"), 5, out);
    const ToolRun r = runTool("--size 32x24 " + args);
    EXPECT_EQ(r.exitCode, 2) << k.what;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << k.what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(fs::is_empty(dir)) << k.what << ": a file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderCliBadInput,
    ::testing::Values(
        BadCase{"unknown control", "--set Nope=1 -o {out}", "unknown control \"Nope\""},
        BadCase{"outside the valid range", "--set Spacing=0.5 -o {out}", "outside its valid range 1 to 10000"},
        BadCase{"malformed number", "--set Spacing=wide -o {out}", "invalid value 'wide' for \"Spacing\""},
        BadCase{"unknown popup item", "--set \"Pattern Type=Stars\" -o {out}", "expected one of Lines|Grid|Dots|Cross|Cube"},
        BadCase{"name used twice", "--set Scale=5 -o {out}", "Pattern/Scale or Random/Scale"},
        BadCase{"malformed colour", "--set Appearance/Color=#12345 -o {out}", "invalid value '#12345' for \"Color\""},
        BadCase{"malformed size", "--size 10by10 -o {out}", "malformed --size"},
        BadCase{"unknown option", "--fast -o {out}", "unknown option '--fast'"},
        BadCase{"unreadable input", "--input /nonexistent/layer.png -o {out}", "cannot read /nonexistent/layer.png"},
        BadCase{"unwritable output", "-o /nonexistent/dir/frame.png", "cannot write /nonexistent/dir/frame.png"},
        BadCase{"float frame into PNG", "--depth 32 -o {out}", "use .exr for float"}),
    [](const ::testing::TestParamInfo<BadCase>& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum((unsigned char)c)) c = '_';
        return name;
    });

TEST_F(RenderCli, WritesPngAndExrFramesThatReadBack) {
    struct Case {
        const char* file;
        const char* depth;
        PixelDepth readAs;
    };
    for (const Case c : {Case{"a.png", "8", PixelDepth::Bits8}, Case{"b.png", "16", PixelDepth::Bits16},
                         Case{"c.exr", "32", PixelDepth::Float}}) {
        const ToolRun r = runTool(std::string("--size 40x30 --depth ") + c.depth +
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
    for (size_t i = 0; i < grey.bytes.size(); i += 4) grey.bytes[i] = 255, grey.bytes[i + 1] = grey.bytes[i + 2] = grey.bytes[i + 3] = 128;
    ASSERT_EQ(writePng(path("layer.png"), grey), "");
    const ToolRun r = runTool("--input " + path("layer.png") + " --set \"Composite on Original=on\" -o " + path("over.png"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    HostImage over;
    ASSERT_EQ(readImageFile(path("over.png"), PixelDepth::Bits8, over), "");
    ASSERT_EQ(over.width, 24);
    for (size_t i = 0; i < over.bytes.size(); i += 4) ASSERT_EQ(over.bytes[i], 255);
}

TEST_F(RenderCli, ListsTheControlsWithGroupsAndDefaults) {
    const ToolRun r = runTool("--list-params");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* line : {"Pattern Type", "Lines|Grid|Dots|Cross|Cube", "Max Elements", "Composite on Original"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    EXPECT_NE(r.out.find("Random           Scale"), std::string::npos) << r.out;
}
