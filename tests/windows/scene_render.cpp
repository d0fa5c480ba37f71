#include "scene_render.h"

#include <cmath>
#include <cstring>

#include "effect/effect_params.h"
#include "sim_params.h"
#include "sim_worlds.h"

using simhost::toFixed;

namespace {

simhost::PixelDepth worldDepth(FrameDepth d) {
    return d == FrameDepth::Bits8 ? simhost::PixelDepth::Bits8
           : d == FrameDepth::Bits16 ? simhost::PixelDepth::Bits16
                                     : simhost::PixelDepth::Float;
}

// A camera above and to the left of the lattice's origin, turned 35 degrees about y and pitched 20
// degrees down, so that no lattice axis lines up with the view. Axes: x right, y down, z forward.
simhost::SimLayer sceneCamera() {
    const double yaw = 35.0 * 3.14159265358979 / 180.0, pitch = 20.0 * 3.14159265358979 / 180.0;
    const double x[3] = {std::cos(yaw), 0.0, -std::sin(yaw)};
    const double z[3] = {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    A_Matrix4 m{};
    for (int c = 0; c < 3; ++c) {
        m.mat[0][c] = x[c];
        m.mat[1][c] = y[c];
        m.mat[2][c] = z[c];
    }
    m.mat[3][0] = -130.0;
    m.mat[3][1] = -85.0;
    m.mat[3][2] = -420.0;
    m.mat[3][3] = 1.0;
    return simhost::cameraLayer(m, 75.0);
}

// A premultiplied gradient with partial alpha, different in every channel.
void paintLayer(simhost::SimWorld& w) {
    for (A_long y = 0; y < w.def.height; ++y) {
        for (A_long x = 0; x < w.def.width; ++x) {
            const float a = 0.35f + 0.6f * static_cast<float>(x) / static_cast<float>(w.def.width);
            const float r = a * static_cast<float>(y) / static_cast<float>(w.def.height);
            const float g = a * 0.5f;
            const float b = a * static_cast<float>((x * 7 + y * 3) % 16) / 15.0f;
            const float argb[4] = {a, r, g, b};
            for (int c = 0; c < 4; ++c) {
                switch (w.depth) {
                    case simhost::PixelDepth::Bits8:
                        reinterpret_cast<A_u_char*>(w.pixel<PF_Pixel8>(x, y))[c] =
                            static_cast<A_u_char>(argb[c] * 255.0f);
                        break;
                    case simhost::PixelDepth::Bits16:
                        reinterpret_cast<A_u_short*>(w.pixel<PF_Pixel16>(x, y))[c] =
                            static_cast<A_u_short>(argb[c] * 32768.0f);
                        break;
                    case simhost::PixelDepth::Float:
                        reinterpret_cast<PF_FpShort*>(w.pixel<PF_PixelFloat>(x, y))[c] = argb[c];
                        break;
                }
            }
        }
    }
}

// Every variation on that the two builds compute alike: random position, size, rotation,
// visibility, colour and opacity, an animated phase, the depth fade, partial opacity, a soft crop
// plane and a turned camera. The lattice itself is not rotated: Windows converts its degrees with a
// constant of its own, which moves edges and reorders nearly equal hits by more than the pixel
// writers' one step. Each build's own tests cover that path.
void setSceneParams(simhost::ParamArray& p, const Scene& scene) {
    simhost::setPopup(p, ParamPatternType, scene.patternType);
    simhost::setFloatValue(p, ParamSpacing, 70.0);
    simhost::setFloatValue(p, ParamScale, 9.0);
    simhost::setFloatValue(p, ParamDepth, 650.0);
    simhost::setColor(p, ParamColor, PF_Pixel{255, 250, 170, 60});
    simhost::setFloatValue(p, ParamOpacity, 85.0);
    simhost::setFloatValue(p, ParamDepthFade, 250.0);
    simhost::setFloatValue(p, ParamCrossWidth, 3.0);
    simhost::setFloatValue(p, ParamOffsetZ, 25.0);
    simhost::setFloatValue(p, ParamSeed, 7.0);
    simhost::setFloatValue(p, ParamRandPosition, 20.0);
    simhost::setFloatValue(p, ParamRandScale, 30.0);
    simhost::setFloatValue(p, ParamRandVisibility, 10.0);
    simhost::setFloatValue(p, ParamRandColor, 40.0);
    simhost::setFloatValue(p, ParamRandOpacity, 30.0);
    simhost::setAngle(p, ParamRandRotation, simhost::toFixed(60));
    simhost::setAngle(p, ParamRandPhase, simhost::toFixed(30));
    simhost::setCheckbox(p, ParamCropPosZEnabled, true);
    simhost::setFloatValue(p, ParamCropPosZ, 500.0);
    simhost::setFloatValue(p, ParamCropFade, 120.0);
    simhost::setCheckbox(p, ParamCompositeOnOriginal, scene.composite);
}

}  // namespace

PF_Err prepareSceneHost(simhost::SimHost& host) {
    host.comp.width = kSceneWidth;
    host.comp.height = kSceneHeight;
    host.comp.layers = {sceneCamera(), simhost::SimLayer{}};
    host.comp.effectLayer = 1;
    simhost::CommandRecords setup = host.newRecords();
    PF_Err err = host.send(PF_Cmd_GLOBAL_SETUP, setup);
    if (err != PF_Err_NONE) return err;
    simhost::CommandRecords params = host.newRecords();
    return host.send(PF_Cmd_PARAMS_SETUP, params);
}

SceneFrame renderScene(simhost::SimHost& host, const Scene& scene) {
    const simhost::PixelDepth depth = worldDepth(scene.depth);
    auto input = simhost::makeWorld(depth, kSceneWidth, kSceneHeight);
    // Rows of the output padded, as hosts hand them out: bytes between rows are not the frame's.
    const A_long padded = static_cast<A_long>(kSceneWidth * simhost::bytesPerPixel(depth) + 48);
    auto output = simhost::makeWorld(depth, kSceneWidth, kSceneHeight, padded);
    paintLayer(*input);

    simhost::ParamArray params = simhost::defaultParamArray(host.record.declaredParams(), input->def);
    setSceneParams(params, scene);
    simhost::CommandRecords records = host.newRecords();

    SceneFrame frame;
    frame.err = host.send(PF_Cmd_RENDER, records, params.data(), &output->def);
    frame.paddingIntact = simhost::paddingIntact(*output);
    const size_t rowBytes = static_cast<size_t>(kSceneWidth) * simhost::bytesPerPixel(depth);
    frame.pixels.resize(rowBytes * kSceneHeight);
    for (A_long y = 0; y < kSceneHeight; ++y)
        std::memcpy(frame.pixels.data() + rowBytes * static_cast<size_t>(y), output->pixel<char>(0, y), rowBytes);
    return frame;
}
