// A frame for renderer tests: the effect's default settings seen through the default camera. Tests
// change the settings, then build the context with the frame render's own derivation.
#pragma once

#include "renderer/frame_values.h"
#include "renderer/shade/records.h"

inline RenderSettings defaultSettings(int width = 64, int height = 48) {
    RenderSettings s{};
    s.patternType = PatternGrid;
    s.spacing = 500.0f;
    s.scale = 10.0f;
    s.colorR = s.colorG = s.colorB = 1.0f;
    s.opacity = 1.0f;
    s.depthFade = 500.0f;
    s.scaleX = s.scaleY = s.scaleZ = 1.0f;
    s.cameraView = true;
    s.depth = 3000.0f;
    s.maxElements = 65536;
    s.outputWidth = width;
    s.outputHeight = height;
    s.camAxisX[0] = 1.0f;
    s.camAxisY[1] = 1.0f;
    s.camAxisZ[2] = 1.0f;
    s.fov = 1.0471976f;
    return s;
}

// The settings must outlive the context, which refers to them.
inline ShadeContext contextFor(const RenderSettings& s) { return makeShadeContext(s, deriveFrameValues(s)); }
