// One render command made from arbitrary bytes, sent through the loaded plug-in, and what must hold
// whatever the bytes said: the command answers PF_Err_NONE, nothing outside the output's pixels is
// written, the input is not touched, every suite taken is given back, and without compositing each
// pixel is a shaded pixel: alpha in 0..1, each colour channel in 0..alpha. The fuzzer and the replay
// of its findings share this code.
//
// The bytes start from a freshly applied effect and change what they name, so that most commands
// stay near a plausible frame while any single value can be hostile: slider values are any double
// (NaN and the infinities included), angles and points any 16.16 number, popups any item number;
// the camera's transform and zoom any doubles; the frame tiny, its rows padded or stored bottom-up;
// the pixel format any code; the downsample factors and the time any numbers; host suites missing
// and host calls failing. Only Max Elements is held at its control's maximum: it bounds what a render
// costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim_host.h"
#include "sim_worlds.h"
#include "support/render_paths.h"

namespace render_fuzz {

// The largest frame side a command asks for: every render must stay cheap.
constexpr A_long kMaxSide = 8;

// One parameter's value as the host hands it over, by the parameter's kind.
struct ParamValue {
    A_long index = 0;
    double slider = 0.0;  // float sliders
    A_long whole = 0;     // popups, checkboxes, angles (16.16)
    PF_Pixel color{};
    PF_Fixed x = 0, y = 0;  // points (16.16)
};

struct RenderCommand {
    render_paths::Path path = render_paths::Path::Cpu;
    PF_PixelFormat formatCode = PF_PixelFormat_ARGB32;  // what the host says of the input layer
    A_long width = 1, height = 1;
    A_long rowPadding = 0;  // bytes after each row's pixels
    bool bottomUp = false;
    uint8_t inputFill = 0;  // seeds the input layer's bytes

    enum class Camera { None, EffectCamera, CameraLayer, UnreadableCamera } camera = Camera::None;
    A_Matrix4 cameraMatrix{};
    double zoom = 1866.6667;
    bool zoomReadable = true;
    A_long compWidth = 1920, compHeight = 1080;

    PF_RationalScale downsampleX{1, 1}, downsampleY{1, 1};
    A_long currentTime = 0;
    A_u_long timeScale = 24;

    uint8_t missingSuites = 0;  // bit i: render suite i is missing
    uint8_t nullSuites = 0;     // bit i: render suite i is handed out as a null table
    uint8_t failingCalls = 0;   // bit i: host call i fails

    std::vector<ParamValue> params;  // in the order read; a later value for the same index wins
};

RenderCommand decodeRenderCommand(const uint8_t* data, size_t size);

// The host with the plug-in loaded on both render paths, made once per process.
struct Harness {
    simhost::SimHost host;
    render_paths::RenderPaths paths;
    std::vector<simhost::DeclaredParam> declared;
};

// Answers "" or what failed.
std::string openHarness(Harness& harness, const std::string& pluginPath);
void closeHarness(Harness& harness);

// Sends the command; answers "" when everything held, otherwise what did not.
std::string runRenderCommand(Harness& harness, const RenderCommand& command);

}  // namespace render_fuzz
