// Frames for comparing the GPU path with the CPU renderer: every pattern kind, random attributes,
// crop in camera and world axes, fades, offsets, a turned camera, the element cap and a kind that
// draws nothing. Each applies its changes to the default settings.
#pragma once

#include <ostream>

#include "renderer/shade/records.h"

namespace gpu_test {

struct Scene {
    const char* name;
    void (*apply)(RenderSettings& s);
    bool drawsNothing = false;  // the others must draw, or comparing their images proves nothing
};

inline void turnCamera(RenderSettings& s) {
    // A camera turned 30 degrees about y and moved off the origin.
    const float c = 0.8660254f, n = 0.5f;
    const float ax[3] = {c, 0.0f, -n}, ay[3] = {0.0f, 1.0f, 0.0f}, az[3] = {n, 0.0f, c};
    for (int i = 0; i < 3; ++i) {
        s.camAxisX[i] = ax[i];
        s.camAxisY[i] = ay[i];
        s.camAxisZ[i] = az[i];
    }
    s.camPos[0] = 130.0f;
    s.camPos[1] = -70.0f;
    s.camPos[2] = -400.0f;
}

inline const Scene kScenes[] = {
    {"lines", [](RenderSettings& s) { s.patternType = PatternLines; }},
    {"grid_rotated_scaled",
     [](RenderSettings& s) {
         s.patternType = PatternGrid;
         s.rotationX = 30.0f;
         s.rotationY = 20.0f;
         s.rotationZ = -10.0f;
         s.scaleX = 1.5f;
         s.scaleZ = 0.5f;
         s.spacing = 300.0f;
     }},
    {"dots_random",
     [](RenderSettings& s) {
         s.patternType = PatternDots;
         s.spacing = 200.0f;
         s.scale = 40.0f;
         s.randPosition = 0.5f;
         s.randScale = 0.5f;
         s.randVisibility = 0.3f;
         s.randColor = 0.6f;
         s.randOpacity = 0.4f;
         s.randPhase = 45.0f;
         s.seed = 7;
     }},
    {"cross_camera_crop",
     [](RenderSettings& s) {
         s.patternType = PatternCross;
         s.spacing = 150.0f;
         s.scale = 60.0f;
         s.crossWidth = 4.0f;
         s.cropNegXEnabled = s.cropPosYEnabled = s.cropPosZEnabled = true;
         s.cropNegX = 200.0f;
         s.cropPosY = 100.0f;
         s.cropPosZ = 1200.0f;
         s.cropFade = 80.0f;
     }},
    {"cube_world_crop",
     [](RenderSettings& s) {
         s.patternType = PatternCube;
         s.cameraView = false;
         s.depth = 1200.0f;
         s.spacing = 180.0f;
         s.scale = 70.0f;
         s.randRotation = 90.0f;
         s.cropNegZEnabled = s.cropPosXEnabled = true;
         s.cropNegZ = 300.0f;
         s.cropPosX = 250.0f;
         s.cropFade = 40.0f;
         turnCamera(s);
     }},
    {"grid_fades",
     [](RenderSettings& s) {
         s.patternType = PatternGrid;
         s.depth = 1500.0f;
         s.depthFade = 1000.0f;
         s.opacity = 0.7f;
         s.colorR = 0.2f;
         s.colorG = 0.9f;
         s.colorB = 0.5f;
     }},
    {"dots_offset_turned",
     [](RenderSettings& s) {
         s.patternType = PatternDots;
         s.spacing = 250.0f;
         s.scale = 50.0f;
         s.offsetX = 60.0f;
         s.offsetY = -35.0f;
         s.offsetZ = 90.0f;
         s.randRotation = 200.0f;
         turnCamera(s);
     }},
    // More cells around each ray than the cap allows: no element is drawn.
    {"cube_element_cap",
     [](RenderSettings& s) {
         s.patternType = PatternCube;
         s.spacing = 120.0f;
         s.scale = 50.0f;
         s.maxElements = 3;
     },
     true},
    {"unknown_kind", [](RenderSettings& s) { s.patternType = 9; }, true},
};

inline void PrintTo(const Scene& s, std::ostream* os) { *os << s.name; }

}  // namespace gpu_test
