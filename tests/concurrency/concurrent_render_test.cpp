// Frames rendered at once on eight host threads, as a host that uses the plug-in's threaded
// rendering sends them: each through the loaded module, some on the CPU and some on the stand-in
// GPU, each with its own records, settings, size, depth and row pitch. Every frame, guard bytes and
// row padding included, must come out as it does when rendered alone. Built with ThreadSanitizer
// this is also the race check of the render path: the row loop's team, the GPU gate, the staging
// conversion and the host's suites all run side by side here.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "effect/effect_params.h"
#include "sim_host.h"
#include "sim_params.h"
#include "sim_worlds.h"
#include "support/render_paths.h"

using render_paths::Path;
using simhost::PixelDepth;

namespace {

constexpr int kHostThreads = 8;

struct Setting {
    ParamIndex index;
    double value;  // sliders as entered; angles in degrees; popups the item; checkboxes 0 or 1
};

struct FrameSpec {
    const char* name;
    Path path;
    PixelDepth depth;
    A_long width, height;
    A_long rowPadding;  // bytes after each row's pixels
    bool bottomUp;      // negative row pitch
    std::vector<Setting> settings;
};

// Distinct frames of every pattern kind, depth and path, the GPU's fall-back to the CPU among them;
// frames that differ only in their path show the same pattern.
const std::vector<FrameSpec>& frameSpecs() {
    static const std::vector<FrameSpec> specs = {
        {"grid_8bit_cpu", Path::Cpu, PixelDepth::Bits8, 24, 16, 0, false, {{ParamPatternType, 2}}},
        {"grid_8bit_gpu", Path::Gpu, PixelDepth::Bits8, 24, 16, 0, false, {{ParamPatternType, 2}}},
        {"lines_tilted_16bit_cpu", Path::Cpu, PixelDepth::Bits16, 21, 13, 24, false,
         {{ParamPatternType, 1}, {ParamSpacing, 180}, {ParamDepth, 1500}, {ParamRandRotation, 60}, {ParamRandPhase, 30},
          {ParamRandPosition, 40}}},
        {"lines_tilted_16bit_gpu_bottom_up", Path::Gpu, PixelDepth::Bits16, 21, 13, 8, true,
         {{ParamPatternType, 1}, {ParamSpacing, 180}, {ParamDepth, 1500}, {ParamRandRotation, 60}, {ParamRandPhase, 30},
          {ParamRandPosition, 40}}},
        {"dots_float_cpu_composite", Path::Cpu, PixelDepth::Float, 19, 11, 16, false,
         {{ParamPatternType, 3}, {ParamSpacing, 150}, {ParamDepth, 1500}, {ParamScale, 40}, {ParamRandPosition, 50},
          {ParamRandScale, 80}, {ParamRandColor, 70}, {ParamCompositeOnOriginal, 1}}},
        {"dots_float_gpu_composite", Path::Gpu, PixelDepth::Float, 19, 11, 16, false,
         {{ParamPatternType, 3}, {ParamSpacing, 150}, {ParamDepth, 1500}, {ParamScale, 40}, {ParamRandPosition, 50},
          {ParamRandScale, 80}, {ParamRandColor, 70}, {ParamCompositeOnOriginal, 1}}},
        {"cross_8bit_gpu_composite", Path::Gpu, PixelDepth::Bits8, 17, 13, 4, true,
         {{ParamPatternType, 4}, {ParamSpacing, 200}, {ParamDepth, 1500}, {ParamCrossWidth, 20}, {ParamScale, 60},
          {ParamRandRotation, 45}, {ParamCompositeOnOriginal, 1}}},
        {"cross_8bit_cpu_composite", Path::Cpu, PixelDepth::Bits8, 17, 13, 4, true,
         {{ParamPatternType, 4}, {ParamSpacing, 200}, {ParamDepth, 1500}, {ParamCrossWidth, 20}, {ParamScale, 60},
          {ParamRandRotation, 45}, {ParamCompositeOnOriginal, 1}}},
        {"cube_16bit_cpu", Path::Cpu, PixelDepth::Bits16, 19, 15, 0, false,
         {{ParamPatternType, 5}, {ParamSpacing, 160}, {ParamScale, 50}, {ParamRotationX, 20},
          {ParamRotationY, 35}, {ParamRotationZ, -10}, {ParamRandOpacity, 60}, {ParamSeed, 11}}},
        {"cube_16bit_gpu_composite", Path::Gpu, PixelDepth::Bits16, 19, 15, 0, false,
         {{ParamPatternType, 5}, {ParamSpacing, 160}, {ParamScale, 50}, {ParamRotationX, 20},
          {ParamRotationY, 35}, {ParamRotationZ, -10}, {ParamRandOpacity, 60}, {ParamSeed, 11},
          {ParamCompositeOnOriginal, 1}}},
        {"grid_cropped_float_cpu", Path::Cpu, PixelDepth::Float, 22, 14, 0, true,
         {{ParamPatternType, 2}, {ParamCameraView, 0}, {ParamCropPosXEnabled, 1}, {ParamCropPosX, 300},
          {ParamCropNegZEnabled, 1}, {ParamCropNegZ, 800}, {ParamCropFade, 200}}},
        // Bottom-up float rows cannot be handed to the GPU: this frame falls back to the CPU.
        {"grid_cropped_float_gpu_falls_back", Path::Gpu, PixelDepth::Float, 22, 14, 0, true,
         {{ParamPatternType, 2}, {ParamCameraView, 0}, {ParamCropPosXEnabled, 1}, {ParamCropPosX, 300},
          {ParamCropNegZEnabled, 1}, {ParamCropNegZ, 800}, {ParamCropFade, 200}}},
        {"grid_visibility_16bit_cpu_composite", Path::Cpu, PixelDepth::Bits16, 20, 12, 8, false,
         {{ParamPatternType, 2}, {ParamSeed, 7}, {ParamRandVisibility, 50}, {ParamRandOpacity, 30},
          {ParamDepthFade, 2000}, {ParamCompositeOnOriginal, 1}}},
        {"lines_scaled_8bit_gpu", Path::Gpu, PixelDepth::Bits8, 22, 14, 0, false,
         {{ParamPatternType, 1}, {ParamUniformScale, 0}, {ParamScaleX, 300}, {ParamScaleY, 50},
          {ParamOffsetZ, 250}, {ParamRandScale, 60}}},
        {"unknown_kind_8bit_gpu", Path::Gpu, PixelDepth::Bits8, 16, 9, 0, false, {{ParamPatternType, 9}}},
        {"grid_phase_float_cpu_composite", Path::Cpu, PixelDepth::Float, 18, 18, 32, false,
         {{ParamPatternType, 2}, {ParamRandPosition, 30}, {ParamRandPhase, 90}, {ParamRandColor, 100},
          {ParamCompositeOnOriginal, 1}}},
    };
    return specs;
}

A_long rowPitch(const FrameSpec& spec) {
    const A_long pitch = spec.width * static_cast<A_long>(simhost::bytesPerPixel(spec.depth)) + spec.rowPadding;
    return spec.bottomUp ? -pitch : pitch;
}

void apply(const std::vector<simhost::DeclaredParam>& declared, simhost::ParamArray& params,
           const Setting& s) {
    switch (declared.at(static_cast<size_t>(s.index) - 1).def.param_type) {
        case PF_Param_FLOAT_SLIDER:
            simhost::setFloatValue(params, s.index, s.value);
            break;
        case PF_Param_POPUP:
            simhost::setPopup(params, s.index, static_cast<A_long>(s.value));
            break;
        case PF_Param_CHECKBOX:
            simhost::setCheckbox(params, s.index, s.value != 0);
            break;
        case PF_Param_ANGLE:
            simhost::setAngle(params, s.index, static_cast<PF_Fixed>(s.value * 65536.0));
            break;
        default:
            FAIL() << "no setting for parameter " << s.index;
    }
}

// One frame's records and images, made on the thread that renders it.
struct Frame {
    std::unique_ptr<simhost::SimWorld> input, output;
    simhost::ParamArray params;
};

Frame makeFrame(const std::vector<simhost::DeclaredParam>& declared, const FrameSpec& spec) {
    Frame f;
    f.input = simhost::makeWorld(spec.depth, spec.width, spec.height, rowPitch(spec));
    // An input layer with something in every pixel, for the frames that composite over it.
    for (A_long y = 0; y < spec.height; ++y) {
        unsigned char* row = static_cast<unsigned char*>(f.input->def.data) +
                             static_cast<int64_t>(y) * f.input->def.rowbytes;
        const size_t bytes = static_cast<size_t>(spec.width) * simhost::bytesPerPixel(spec.depth);
        if (spec.depth == PixelDepth::Float) {
            float* px = reinterpret_cast<float*>(row);
            for (size_t i = 0; i < bytes / 4; ++i) px[i] = static_cast<float>((i * 7 + y * 3) % 11) / 10.0f;
        } else if (spec.depth == PixelDepth::Bits16) {
            uint16_t* px = reinterpret_cast<uint16_t*>(row);
            for (size_t i = 0; i < bytes / 2; ++i) px[i] = static_cast<uint16_t>((i * 2749 + y * 911) % 32769);
        } else {
            for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<unsigned char>(i * 37 + y * 11);
        }
    }
    f.output = simhost::makeWorld(spec.depth, spec.width, spec.height, rowPitch(spec));
    f.params = simhost::defaultParamArray(declared, f.input->def);
    for (const Setting& s : spec.settings) apply(declared, f.params, s);
    return f;
}

// True when some pixel differs from what an empty pattern leaves: the input when compositing,
// transparent black otherwise.
bool patternShows(const simhost::SimWorld& input, const simhost::SimWorld& output, bool composite) {
    const size_t bytes = static_cast<size_t>(output.def.width) * simhost::bytesPerPixel(output.depth);
    for (A_long y = 0; y < output.def.height; ++y) {
        const int64_t offset = static_cast<int64_t>(y) * output.def.rowbytes;
        const unsigned char* out = static_cast<const unsigned char*>(output.def.data) + offset;
        const unsigned char* in = static_cast<const unsigned char*>(input.def.data) + offset;
        for (size_t i = 0; i < bytes; ++i)
            if (out[i] != (composite ? in[i] : 0)) return true;
    }
    return false;
}

bool knownKind(const FrameSpec& spec) {
    for (const Setting& s : spec.settings)
        if (s.index == ParamPatternType) return s.value >= 1 && s.value <= 5;
    return true;
}

bool composites(const FrameSpec& spec) {
    for (const Setting& s : spec.settings)
        if (s.index == ParamCompositeOnOriginal) return s.value != 0;
    return false;
}

struct Rendered {
    PF_Err err = PF_Err_INTERNAL_STRUCT_DAMAGED;
    std::vector<unsigned char> memory;  // the output world's, guards included
    bool padding = false;
    bool visible = false;
};

}  // namespace

class ConcurrentRender : public ::testing::Test {
protected:
    simhost::SimHost host;
    render_paths::RenderPaths paths;
    std::vector<simhost::DeclaredParam> declared;

    void SetUp() override {
        // A camera layer a little off the lattice's axes, so that every kind shows its elements.
        A_Matrix4 m = simhost::identityMatrix();
        m.mat[3][0] = 120.0;
        m.mat[3][1] = -80.0;
        m.mat[3][2] = -400.0;
        host.comp.layers = {simhost::cameraLayer(m, 1200.0), simhost::SimLayer{}};
        host.comp.effectLayer = 1;

        ::testing::internal::CaptureStderr();
        const std::string error = render_paths::openRenderPaths(host, ZENTROLITH_PLUGIN_PATH, paths);
        const std::string setupLog = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(error, "");
        ASSERT_NE(setupLog.find("[Zentrolith GPU] Metal initialized: Zentrolith Stand-in CPU Device\n"),
                  std::string::npos)
            << "the copy must render on the stand-in device; it logged: " << setupLog;
        declared = host.record.declaredParams();
    }
    void TearDown() override {
        render_paths::closeRenderPaths(host, paths);
        EXPECT_EQ(host.suites().imbalance(), "");
        EXPECT_EQ(host.record.trapHits(), std::vector<std::string>{});
    }

    Rendered render(const FrameSpec& spec) {
        Frame f = makeFrame(declared, spec);
        simhost::CommandRecords records = host.newRecords();
        Rendered r;
        r.err = render_paths::sendRender(host, paths, spec.path, records, f.params.data(), &f.output->def);
        r.memory = f.output->memory;
        r.padding = simhost::paddingIntact(*f.output);
        r.visible = patternShows(*f.input, *f.output, composites(spec));
        return r;
    }
};

TEST_F(ConcurrentRender, EightHostThreadsRenderEveryFrameAsItRendersAlone) {
    const std::vector<FrameSpec>& specs = frameSpecs();
    std::vector<Rendered> alone;
    for (const FrameSpec& spec : specs) alone.push_back(render(spec));
    for (size_t i = 0; i < specs.size(); ++i) {
        EXPECT_EQ(alone[i].err, PF_Err_NONE) << specs[i].name;
        EXPECT_TRUE(alone[i].padding) << specs[i].name;
    }

    // Each thread renders its share of the frames; all of them start together, twice over.
    for (int round = 0; round < 2; ++round) {
        std::vector<Rendered> together(specs.size());
        std::atomic<int> waiting{kHostThreads};
        std::vector<std::thread> threads;
        for (int t = 0; t < kHostThreads; ++t) {
            threads.emplace_back([&, t] {
                --waiting;
                while (waiting.load() > 0) std::this_thread::yield();
                for (size_t i = static_cast<size_t>(t); i < specs.size(); i += kHostThreads)
                    together[i] = render(specs[i]);
            });
        }
        for (std::thread& t : threads) t.join();
        for (size_t i = 0; i < specs.size(); ++i) {
            EXPECT_EQ(together[i].err, PF_Err_NONE) << specs[i].name;
            EXPECT_TRUE(together[i].memory == alone[i].memory) << specs[i].name << " in round " << round;
        }
    }
}

// The two roads give the same pixels, so frames that differ only in their path match byte for byte;
// and frames of the known kinds are not empty, or the comparison above would prove little.
TEST_F(ConcurrentRender, TheFramesShowThePatternAndBothPathsAgree) {
    const std::vector<FrameSpec>& specs = frameSpecs();
    std::vector<Rendered> frames;
    for (const FrameSpec& spec : specs) frames.push_back(render(spec));
    for (size_t i = 0; i < specs.size(); ++i)
        EXPECT_EQ(frames[i].visible, knownKind(specs[i])) << specs[i].name;
    EXPECT_TRUE(frames[0].memory == frames[1].memory);
    EXPECT_TRUE(frames[4].memory == frames[5].memory);
    EXPECT_TRUE(frames[6].memory == frames[7].memory);
    EXPECT_TRUE(frames[10].memory == frames[11].memory);
}
