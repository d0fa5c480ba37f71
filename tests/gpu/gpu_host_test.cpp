// The GPU path of the built plug-in module, driven by the simulated host: the stand-in device is
// there only when the environment asks for it, frames come out as the CPU renders them in every
// depth, and global setdown makes the next render set the GPU up again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "effect/effect_params.h"
#include "platform/metal_standin/metal_standin.h"
#include "sim_host.h"
#include "sim_params.h"
#include "sim_worlds.h"

using simhost::PixelDepth;

namespace {

// The size of every world these tests render.
constexpr A_long kWidth = 48, kHeight = 32;
// The line the module writes to stderr on each successful GPU set-up; the tests count it to learn
// how many set-ups ran.
const std::string kReadyLine =
    "[Zentrolith GPU] Metal initialized: Zentrolith Stand-in CPU Device\n";

// Counts the occurrences of line in text; each search restarts one character after the last hit.
size_t count(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

}  // namespace

namespace simhost {
// Gives gtest readable names for the PixelDepth parameter, also used to build the case names
// below.
void PrintTo(PixelDepth d, std::ostream* os) {
    *os << (d == PixelDepth::Bits8 ? "8bit" : d == PixelDepth::Bits16 ? "16bit" : "float");
}
}  // namespace simhost

// Each test loads the built module into a simulated host and runs global and parameter set-up;
// TearDown sends global setdown before checking that no suite imbalance or trap hit was recorded.
class GpuHost : public ::testing::Test {
protected:
    simhost::SimHost host;

    void SetUp() override {
        // Cleared before the module loads, so each test starts with no device whatever environment
        // the test process inherited.
        unsetenv(metal_standin::kDeviceSwitch);
        host.loadPlugin(ZENTROLITH_PLUGIN_PATH);
        command(PF_Cmd_GLOBAL_SETUP);
        command(PF_Cmd_PARAMS_SETUP);
    }
    void TearDown() override {
        command(PF_Cmd_GLOBAL_SETDOWN);
        unsetenv(metal_standin::kDeviceSwitch);
        EXPECT_EQ(host.suites().imbalance(), "");
        EXPECT_EQ(host.record.trapHits(), std::vector<std::string>{});
    }

    void command(PF_Cmd cmd) {
        simhost::CommandRecords records = host.newRecords();
        // ASSERT in a void helper leaves only this helper on failure; the test still records the
        // failure.
        ASSERT_EQ(host.send(cmd, records), PF_Err_NONE);
    }

    // One frame of Grid over a patterned input; the output world's whole memory, guards included.
    std::vector<unsigned char> render(PixelDepth depth, bool composite) {
        auto input = simhost::makeWorld(depth, kWidth, kHeight);
        // Every byte of the input memory, guards included, gets i * 37 % 251; byte 7 becomes 259 %
        // 251 = 8.
        for (size_t i = 0; i < input->memory.size(); ++i) input->memory[i] = (unsigned char)(i * 37 % 251);
        auto output = simhost::makeWorld(depth, kWidth, kHeight);
        // Starts from the defaults of the parameters the module declared during parameter set-up,
        // with this input as the layer.
        simhost::ParamArray params = simhost::defaultParamArray(host.record.declaredParams(), input->def);
        simhost::setPopup(params, ParamPatternType, 2);
        simhost::setCheckbox(params, ParamCompositeOnOriginal, composite);
        simhost::CommandRecords records = host.newRecords();
        // EXPECT rather than ASSERT, because this helper returns a value.
        EXPECT_EQ(host.send(PF_Cmd_RENDER, records, params.data(), &output->def), PF_Err_NONE);
        // The whole memory is returned, so the comparisons also cover the guard bytes around the
        // pixels.
        return output->memory;
    }
};

class GpuHostDepths : public GpuHost,
                      public ::testing::WithParamInterface<std::tuple<PixelDepth, bool>> {};

TEST_P(GpuHostDepths, TheStandInDeviceRendersOnlyWhenAskedAndAsTheCpuDoes) {
    const auto [depth, composite] = GetParam();
    ::testing::internal::CaptureStderr();
    // The first render runs before the switch is set, so it is the CPU frame and must log nothing.
    const std::vector<unsigned char> onCpu = render(depth, composite);
    const std::string cpuLog = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(cpuLog, "") << "without the switch the machine has no device";

    // Set after the module has loaded; the single ready line expected below shows the next render
    // finds the device.
    setenv(metal_standin::kDeviceSwitch, "1", 1);
    ::testing::internal::CaptureStderr();
    const std::vector<unsigned char> first = render(depth, composite);
    // The second render reuses the first set-up, so the log still holds exactly one ready line.
    const std::vector<unsigned char> second = render(depth, composite);
    const std::string gpuLog = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(gpuLog, kReadyLine);
    // Whole memories are compared, so the GPU frames must match the CPU frame byte for byte,
    // guards included.
    EXPECT_TRUE(first == onCpu);
    EXPECT_TRUE(second == onCpu);
}

// Three depths, each with compositing off and on; names such as 16bit_composite.
INSTANTIATE_TEST_SUITE_P(Depths, GpuHostDepths,
                         ::testing::Combine(::testing::Values(PixelDepth::Bits8, PixelDepth::Bits16,
                                                              PixelDepth::Float),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             std::ostringstream name;
                             simhost::PrintTo(std::get<0>(info.param), &name);
                             return name.str() + (std::get<1>(info.param) ? "_composite" : "");
                         });

TEST_F(GpuHost, GlobalSetdownThenSetupSetsUpAgain) {
    setenv(metal_standin::kDeviceSwitch, "1", 1);
    ::testing::internal::CaptureStderr();
    const std::vector<unsigned char> before = render(PixelDepth::Float, false);
    // Setdown and setup within one load; the next render must set the GPU up again, giving two
    // ready lines and the same frame.
    command(PF_Cmd_GLOBAL_SETDOWN);
    command(PF_Cmd_GLOBAL_SETUP);
    const std::vector<unsigned char> after = render(PixelDepth::Float, false);
    EXPECT_EQ(count(::testing::internal::GetCapturedStderr(), kReadyLine), 2u);
    EXPECT_TRUE(before == after);
}

// In a fresh cycle, as in a fresh process: the first two renders reach set-up together.
TEST_F(GpuHost, TwoRendersAtOnceShareOneSetUp) {
    const PixelDepth depth = PixelDepth::Bits16;
    // Rendered before the switch is set, so this reference comes from the CPU.
    const std::vector<unsigned char> onCpu = render(depth, false);
    setenv(metal_standin::kDeviceSwitch, "1", 1);
    ::testing::internal::CaptureStderr();
    // Each thread counts down and then spins until both have, so the two renders start at nearly
    // the same moment and reach the first set-up together.
    std::atomic<int> waiting{2};
    std::vector<unsigned char> frames[2];
    auto renderOne = [&](int i) {
        --waiting;
        while (waiting.load() > 0) std::this_thread::yield();
        frames[i] = render(depth, false);
    };
    std::thread a(renderOne, 0), b(renderOne, 1);
    a.join();
    b.join();
    // One ready line for two concurrent first renders: they shared a single set-up.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), kReadyLine);
    EXPECT_TRUE(frames[0] == onCpu);
    EXPECT_TRUE(frames[1] == onCpu);
}
