// The module unloaded by its host after it has rendered, while the process goes on, then loaded and
// rendered again: what a host does when it shuts its plug-ins down before it exits, reloads them or
// recycles effects. The OpenMP runtime's worker threads outlive every render and idle meanwhile;
// the process must survive them, and the module must render as before.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "effect/effect_params.h"
#include "sim_host.h"
#include "sim_params.h"
#include "sim_worlds.h"

namespace {

using Frame = std::vector<unsigned char>;

// Many more chunks of rows than a machine has threads, so that every thread of the team renders.
constexpr A_long kWidth = 96, kHeight = 96;

// A host of its own loads the module, sets it up and renders one busy frame of every pattern kind;
// when the host goes, it unloads the module.
std::vector<Frame> renderEveryKindAndUnload() {
    simhost::SimHost host;
    host.loadPlugin(ZENTROLITH_PLUGIN_PATH);
    simhost::CommandRecords setup = host.newRecords();
    EXPECT_EQ(host.send(PF_Cmd_GLOBAL_SETUP, setup), PF_Err_NONE);
    simhost::CommandRecords declare = host.newRecords();
    EXPECT_EQ(host.send(PF_Cmd_PARAMS_SETUP, declare), PF_Err_NONE);
    std::vector<Frame> frames;
    for (A_long kind = 1; kind <= 5; ++kind) {
        auto input = simhost::makeWorld(simhost::PixelDepth::Float, kWidth, kHeight);
        auto output = simhost::makeWorld(simhost::PixelDepth::Float, kWidth, kHeight);
        simhost::ParamArray params = simhost::defaultParamArray(host.record.declaredParams(), input->def);
        simhost::setPopup(params, ParamPatternType, kind);
        simhost::setFloatValue(params, ParamSpacing, 200.0);
        simhost::setFloatValue(params, ParamScale, 40.0);
        simhost::CommandRecords records = host.newRecords();
        EXPECT_EQ(host.send(PF_Cmd_RENDER, records, params.data(), &output->def), PF_Err_NONE);
        frames.push_back(output->memory);
    }
    EXPECT_EQ(host.suites().imbalance(), "");
    EXPECT_EQ(host.record.trapHits(), std::vector<std::string>{});
    return frames;
}

// Whether the module at path is still in the process after its host let it go.
bool stillMapped(const char* path) {
#if defined(_WIN32)
    return GetModuleHandleA(path) != nullptr;
#else
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
#endif
}

}  // namespace

TEST(ModuleLifetime, UnloadedAfterRenderingThenLoadedAgainRendersTheSameFrames) {
    const std::vector<Frame> first = renderEveryKindAndUnload();
    EXPECT_TRUE(stillMapped(ZENTROLITH_PLUGIN_PATH)) << "the host's unload took the module's code";
    // The process goes on with the runtime's workers idle; they must still find their code.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<Frame> second = renderEveryKindAndUnload();
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(second[i] == first[i]) << "pattern kind " << i + 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
