// The effect's default settings seen through the default camera (at the origin, looking along +z,
// 60 degrees of view): the frame the benchmark times and the renderer tests start from before they
// change what they look at.
#pragma once

#include "renderer/shade/records.h"

inline RenderSettings defaultRenderSettings(int width, int height) {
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
    s.pixelAspect = 1.0f;
    s.camAxisX[0] = 1.0f;
    s.camAxisY[1] = 1.0f;
    s.camAxisZ[2] = 1.0f;
    s.fov = 1.0471976f;
    return s;
}
