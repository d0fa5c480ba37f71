// Replays render commands kept in files, the fuzzer's findings and its seed corpus, through the
// fuzzer's checks without libFuzzer, so that every finding stays a test in every build. Arguments
// are files or folders of files.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render_command.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg = argv[i];
        if (fs::is_directory(arg)) {
            for (const fs::directory_entry& e : fs::directory_iterator(arg))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.push_back(arg);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s FILE|FOLDER...: no command files given\n", argv[0]);
        return 2;
    }

    render_fuzz::Harness harness;
    const std::string error = render_fuzz::openHarness(harness, ZENTROLITH_PLUGIN_PATH);
    if (!error.empty()) {
        std::fprintf(stderr, "cannot open the plug-in: %s\n", error.c_str());
        render_fuzz::closeHarness(harness);
        return 2;
    }
    int passed = 0, failed = 0;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string failure = render_fuzz::runRenderCommand(
            harness, render_fuzz::decodeRenderCommand(bytes.data(), bytes.size()));
        if (failure.empty()) {
            ++passed;
        } else {
            ++failed;
            std::printf("%s: %s\n", file.string().c_str(), failure.c_str());
        }
    }
    render_fuzz::closeHarness(harness);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
