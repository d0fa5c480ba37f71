// The one-time set-up, its failures and its log lines, the per-frame failures, and the cycle from
// one global setdown to the next.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gpu_fixture.h"

using namespace gpu_test;

namespace {

constexpr int kWidth = 48, kHeight = 32;
// The one line a successful set-up logs.
const char* const kReadyLine = "[Zentrolith GPU] Metal initialized: Zentrolith Stand-in CPU Device";

// Dots with random colour over the default settings, so elements differ from one another.
RenderSettings sceneSettings() {
    RenderSettings s = defaultSettings(kWidth, kHeight);
    s.patternType = PatternDots;
    s.spacing = 200.0f;
    s.scale = 40.0f;
    s.randColor = 0.5f;
    return s;
}

// Renders one float frame with "Composite on Original" the way the frame render does (the GPU,
// then the CPU when it fails) and checks it against the CPU renderer. Answers whether the GPU drew it.
bool renderAndCompare(size_t outputOffset = 0) {
    const RenderSettings s = sceneSettings();
    // Float rows of exactly 48 * 16 = 768 bytes, with no padding.
    PixelImage input(kWidth, kHeight, kWidth * 16, 0);
    fillInput(input);
    PixelImage expected(kWidth, kHeight, kWidth * 16, 0);
    renderOnCpu(s, true, &input, expected);
    // The output starts as 0x5C rather than the expected image's zeros, so an unwritten pixel
    // fails the comparison; outputOffset moves it off the page start.
    PixelImage out(kWidth, kHeight, kWidth * 16, 0x5C, outputOffset);
    const bool onGpu = renderWithFallback(s, true, &input, out);
    // Checked on either path: the CPU fallback frame must match as well.
    EXPECT_TRUE(samePixels(out, expected)) << (onGpu ? "GPU" : "CPU");
    return onGpu;
}

// A fault that stops set-up, the one line it logs, and how many GPU objects stay alive after it.
struct SetupFailure {
    const char* name;
    void (*fault)(metal_standin::Machine& m);
    const char* line;
    // 1 for the failures shown, the device presumably; 2 when the queue fails, after the pipeline
    // exists.
    int64_t objectsHeld;  // what the failed set-up keeps until global setdown
};

const SetupFailure kSetupFailures[] = {
    {"no_library", [](metal_standin::Machine& m) { m.noDefaultLibrary = true; },
     "[Zentrolith GPU] Failed to load Metal library: (null)", 1},
    {"missing_function", [](metal_standin::Machine& m) { m.librariesLackKernel = true; },
     "[Zentrolith GPU] Kernel function 'zentrolithKernel' not found", 1},
    {"pipeline", [](metal_standin::Machine& m) { m.pipelineFails = true; },
     "[Zentrolith GPU] Failed to create pipeline: Error Domain=CompilerError Code=2 \"Compiler "
     "encountered an internal error\" UserInfo={NSLocalizedDescription=Compiler encountered an "
     "internal error}",
     1},
    {"queue", [](metal_standin::Machine& m) { m.queueFails = true; },
     "[Zentrolith GPU] Failed to create command queue", 2},
};

void PrintTo(const SetupFailure& f, std::ostream* os) { *os << f.name; }

}  // namespace

// Two frames and one set-up: one ready line, one pipeline, two dispatches, and three objects left
// between frames.
TEST_F(GpuCycle, SetUpOnceLogsOnceAndKeepsThreeObjects) {
    EXPECT_TRUE(renderAndCompare());
    EXPECT_TRUE(renderAndCompare());
    EXPECT_EQ(log.take(), std::vector<std::string>{kReadyLine});
    const metal_standin::Counters c = metal_standin::counters();
    EXPECT_EQ(c.pipelinesCreated, 1);
    EXPECT_EQ(c.dispatches, 2);
    EXPECT_EQ(c.liveObjects, 3) << "device, pipeline and queue; nothing of the frames";
}

// Before set-up, each gate call creates a device and lets it go again, so two calls give two
// devices and nothing live.
TEST_F(GpuCycle, BeforeSetUpTheGateProbesAndKeepsNothing) {
    EXPECT_TRUE(gpuAvailable());
    EXPECT_TRUE(gpuAvailable());
    metal_standin::Counters c = metal_standin::counters();
    EXPECT_EQ(c.devicesCreated, 2);
    EXPECT_EQ(c.pipelinesCreated, 0);
    EXPECT_EQ(c.liveObjects, 0);
    EXPECT_TRUE(log.take().empty());

    ASSERT_TRUE(initGpu());
    EXPECT_TRUE(gpuAvailable());
    c = metal_standin::counters();
    // initGpu creates the third device, and after it the gate creates none.
    EXPECT_EQ(c.devicesCreated, 3) << "once set up, the gate answers from the flags";
}

// A machine without a device: every frame goes to the CPU, set-up never runs, nothing is logged.
TEST_F(GpuCycle, NoDeviceMeansTheCpuSilently) {
    configure(metal_standin::Machine{});
    EXPECT_FALSE(renderAndCompare());
    EXPECT_FALSE(renderAndCompare());
    EXPECT_TRUE(log.take().empty());
    // The gate refused, so set-up never ran and no pipeline was made.
    EXPECT_EQ(metal_standin::counters().pipelinesCreated, 0);
    // A dispatch that reaches set-up all the same says why, once.
    const RenderSettings s = sceneSettings();
    PixelImage out(kWidth, kHeight, kWidth * 16, 0);
    // dispatchFrame skips the gate and reaches set-up, which logs the missing device; the second
    // call logs nothing new because the failure is remembered.
    EXPECT_FALSE(dispatchFrame(s, false, nullptr, out));
    EXPECT_FALSE(dispatchFrame(s, false, nullptr, out));
    EXPECT_EQ(log.take(), std::vector<std::string>{"[Zentrolith GPU] No Metal device available"});
}

class SetupFailures : public GpuCycle, public ::testing::WithParamInterface<SetupFailure> {};

TEST_P(SetupFailures, OneLinePerCycleAndTheCpuFrame) {
    const SetupFailure f = GetParam();
    metal_standin::Machine m = machineWithDevice();
    f.fault(m);
    configure(m);
    EXPECT_FALSE(renderAndCompare());
    EXPECT_FALSE(renderAndCompare());
    // After a failed set-up the gate answers false without probing again.
    EXPECT_FALSE(gpuAvailable());
    // One line for two frames: the failure is logged once per cycle.
    EXPECT_EQ(log.take(), std::vector<std::string>{f.line});
    const metal_standin::Counters c = metal_standin::counters();
    // configure restarts the counts, so these are the first gate's probe and the set-up's device.
    EXPECT_EQ(c.devicesCreated, 2) << "the first gate's probe and the set-up; no probe after";
    EXPECT_EQ(c.liveObjects, f.objectsHeld);

    // The failure stands until global setdown; then, on a machine that works, all is tried afresh.
    configure(machineWithDevice());
    EXPECT_FALSE(renderAndCompare());
    releaseGpu();
    EXPECT_EQ(metal_standin::counters().liveObjects, 0);
    // After releaseGpu a fresh set-up succeeds and logs its ready line.
    EXPECT_TRUE(renderAndCompare());
    EXPECT_EQ(log.take(), std::vector<std::string>{kReadyLine});
}

INSTANTIATE_TEST_SUITE_P(Steps, SetupFailures, ::testing::ValuesIn(kSetupFailures),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct FrameFailure {
    const char* name;
    void (*fault)(metal_standin::Machine& m);
    // With 0 the output stays page-aligned; 16 sends it down the path for memory that is not
    // wrapped, where output_buffer's newBuffersFail fault applies.
    size_t outputOffset;  // 16: memory the platform will not wrap
    bool logsComputeError;
};

void PrintTo(const FrameFailure& f, std::ostream* os) { *os << f.name; }

// With compositing on, the first copied buffer is the input and the second the parameter block, so
// copiedBufferFailsAt selects which one fails; compute errors are tried with both output offsets.
const FrameFailure kFrameFailures[] = {
    {"output_buffer", [](metal_standin::Machine& m) { m.newBuffersFail = true; }, 16, false},
    {"input_buffer", [](metal_standin::Machine& m) { m.copiedBufferFailsAt = 1; }, 0, false},
    {"params_buffer", [](metal_standin::Machine& m) { m.copiedBufferFailsAt = 2; }, 0, false},
    {"no_command_buffer", [](metal_standin::Machine& m) { m.noCommandBuffer = true; }, 0, false},
    {"compute_error_wrapped", [](metal_standin::Machine& m) { m.commandBuffersFail = true; }, 0, true},
    {"compute_error_copied", [](metal_standin::Machine& m) { m.commandBuffersFail = true; }, 16, true},
};

}  // namespace

class FrameFailures : public GpuCycle, public ::testing::WithParamInterface<FrameFailure> {};

TEST_P(FrameFailures, TheCpuDrawsTheFrameAndTheNextFrameTriesTheGpuAgain) {
    const FrameFailure f = GetParam();
    // A first good frame makes sure set-up has already happened, so the fault below hits only
    // per-frame steps.
    ASSERT_TRUE(renderAndCompare(f.outputOffset));
    EXPECT_EQ(log.take(), std::vector<std::string>{kReadyLine});

    metal_standin::Machine m = machineWithDevice();
    f.fault(m);
    configure(m);
    EXPECT_FALSE(renderAndCompare(f.outputOffset));
    const std::string computeError =
        "[Zentrolith GPU] Compute error: Error Domain=MTLCommandBufferErrorDomain Code=1 \"Internal "
        "Error (stand-in fault)\" UserInfo={NSLocalizedDescription=Internal Error (stand-in fault)}";
    // Only a failed command buffer logs; the other frame failures fall back to the CPU silently.
    EXPECT_EQ(log.take(), f.logsComputeError ? std::vector<std::string>{computeError}
                                             : std::vector<std::string>{});
    // Device, pipeline and queue stay; every buffer of the failed frame has been released.
    EXPECT_EQ(metal_standin::counters().liveObjects, 3) << "the frame's objects are given back";

    configure(machineWithDevice());
    EXPECT_TRUE(renderAndCompare(f.outputOffset));
    EXPECT_TRUE(log.take().empty());
    // configure restarted the counts, so 0 means the recovered frame reused the first set-up.
    EXPECT_EQ(metal_standin::counters().pipelinesCreated, 0) << "no second set-up";
}

INSTANTIATE_TEST_SUITE_P(Kinds, FrameFailures, ::testing::ValuesIn(kFrameFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Each frame whose command buffer fails logs the same compute error again, after the single ready
// line.
TEST_F(GpuCycle, EveryFailedRunLogsItsOwnLine) {
    metal_standin::Machine m = machineWithDevice();
    m.commandBuffersFail = true;
    configure(m);
    EXPECT_FALSE(renderAndCompare());
    EXPECT_FALSE(renderAndCompare());
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], kReadyLine);
    EXPECT_EQ(lines[1].rfind("[Zentrolith GPU] Compute error: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], lines[1]);
}

// releaseGpu acts as global setdown: it frees everything, and then the gate probes again and a
// second set-up logs a second ready line.
TEST_F(GpuCycle, SetdownThenSetupProbesAndSetsUpAgain) {
    EXPECT_TRUE(renderAndCompare());
    releaseGpu();
    EXPECT_EQ(metal_standin::counters().liveObjects, 0);
    configure(machineWithDevice());
    EXPECT_TRUE(gpuAvailable());
    EXPECT_EQ(metal_standin::counters().devicesCreated, 1) << "the gate probes again";
    EXPECT_TRUE(renderAndCompare());
    EXPECT_EQ(metal_standin::counters().pipelinesCreated, 1);
    EXPECT_EQ(log.take(), (std::vector<std::string>{kReadyLine, kReadyLine}));
}

// Frames that cannot be shaded into the memory given, or whose input is missing, are left to the CPU.
TEST_F(GpuCycle, MemoryTooSmallForTheFrameIsNotTouched) {
    const RenderSettings s = sceneSettings();
    PixelImage out(kWidth, kHeight, kWidth * 16, 0x5C);
    // Parameters with compositing on; the ones below have it off.
    const GpuPatternParams p = makeGpuPatternParams(s, deriveFrameValues(s), true);
    const GpuPatternParams plain = makeGpuPatternParams(s, deriveFrameValues(s), false);
    // Compositing with a null input is refused.
    EXPECT_FALSE(dispatchGpu(out.bytes, nullptr, out.rowBytes, 0, p)) << "compositing without input";
    // Input rows 4 bytes shorter than a 768-byte row of pixels are refused.
    EXPECT_FALSE(dispatchGpu(out.bytes, out.bytes, out.rowBytes, kWidth * 16 - 4, p)) << "short input rows";
    // Output rows one 16-byte pixel short are refused.
    EXPECT_FALSE(dispatchGpu(out.bytes, nullptr, kWidth * 16 - 16, 0, plain)) << "short output rows";
    EXPECT_FALSE(dispatchGpu(out.bytes, nullptr, -out.rowBytes, 0, plain)) << "negative pitch";
    // None of the refused calls wrote a byte.
    for (int b = 0; b < out.rowBytes * kHeight; ++b) ASSERT_EQ(out.bytes[b], 0x5C) << b;
    GpuPatternParams empty = plain;
    empty.height = 0;
    // A frame of zero rows is refused as well.
    EXPECT_FALSE(dispatchGpu(out.bytes, nullptr, out.rowBytes, 0, empty)) << "no rows";
    // No call here got as far as a dispatch.
    EXPECT_EQ(metal_standin::counters().dispatches, 0);
}

// Two renders starting at once in a fresh cycle: one set-up, one line, both frames right.
TEST_F(GpuCycle, TwoRendersAtOnceShareOneSetUp) {
    // Both threads count down and spin until both have, so they enter the first set-up together.
    std::atomic<int> waiting{2};
    std::atomic<int> onGpu{0};
    auto render = [&] {
        --waiting;
        while (waiting.load() > 0) std::this_thread::yield();
        if (renderAndCompare()) ++onGpu;
    };
    std::thread first(render), second(render);
    first.join();
    second.join();
    // Both frames came from the GPU, after one set-up and one pipeline.
    EXPECT_EQ(onGpu.load(), 2);
    EXPECT_EQ(log.take(), std::vector<std::string>{kReadyLine});
    EXPECT_EQ(metal_standin::counters().pipelinesCreated, 1);
}

// Outside tests, the environment says whether the stand-in machine has a device: by default it has
// none and every frame stays on the CPU.
TEST_F(GpuCycle, TheEnvironmentSwitchesTheStandInDeviceOn) {
    struct Case {
        const char* value;  // null: unset
        bool device;
    };
    // Unset, "0" and "" leave the machine without a device; only "1" gives it one.
    for (const Case& c : {Case{nullptr, false}, Case{"0", false}, Case{"", false}, Case{"1", true}}) {
        if (c.value) setenv(metal_standin::kDeviceSwitch, c.value, 1);
        else unsetenv(metal_standin::kDeviceSwitch);
        // Makes the machine take up the switch value just set.
        metal_standin::followEnvironment();
        EXPECT_EQ(gpuAvailable(), c.device) << (c.value ? c.value : "unset");
        EXPECT_EQ(renderAndCompare(), c.device) << (c.value ? c.value : "unset");
        // Each case ends its cycle, so the next one starts from a fresh gate.
        releaseGpu();
    }
    unsetenv(metal_standin::kDeviceSwitch);
    // Only the "1" case set up, so a single ready line was logged.
    EXPECT_EQ(log.take(), std::vector<std::string>{kReadyLine}) << "the one set-up with a device";
}
