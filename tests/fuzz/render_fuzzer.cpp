// libFuzzer's entry: each input becomes one render command, sent through the plug-in that is loaded
// once per process. A command that breaks a rule aborts with the rule, so libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "render_command.h"

namespace {

render_fuzz::Harness* harness = nullptr;

void closeAtExit() { render_fuzz::closeHarness(*harness); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    harness = new render_fuzz::Harness;
    const std::string error = render_fuzz::openHarness(*harness, ZENTROLITH_PLUGIN_PATH);
    if (!error.empty()) {
        std::fprintf(stderr, "cannot open the plug-in: %s\n", error.c_str());
        std::abort();
    }
    std::atexit(closeAtExit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string failure =
        render_fuzz::runRenderCommand(*harness, render_fuzz::decodeRenderCommand(data, size));
    if (!failure.empty()) {
        std::fprintf(stderr, "render command broke a rule: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
