// A hand-filled frame for renderer tests: the effect's default settings seen through the default
// camera, with the per-frame values formed the simple way (no lattice rotation unless a test sets one).
#pragma once

#include <cmath>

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

// Copies and simple derived values; rotation is the identity. The settings must outlive the context.
inline ShadeContext contextFor(const RenderSettings& s) {
    ShadeContext c{};
    c.width = s.outputWidth;
    c.height = s.outputHeight;
    c.aspect = (float)s.outputWidth / (float)(s.outputHeight > 1 ? s.outputHeight : 1);
    c.tanHalfFov = std::tan(0.5f * s.fov);
    for (int i = 0; i < 3; ++i) {
        c.camAxisX[i] = c.cropAxisX[i] = s.camAxisX[i];
        c.camAxisY[i] = c.cropAxisY[i] = s.camAxisY[i];
        c.camAxisZ[i] = c.cropAxisZ[i] = s.camAxisZ[i];
        c.camPos[i] = s.camPos[i];
    }
    c.settings = &s;
    c.randRotation = s.randRotation;
    c.rotation[0] = c.rotation[4] = c.rotation[8] = 1.0f;
    c.invScaleX = 1.0f / std::fmax(s.scaleX, 0.01f);
    c.invScaleY = 1.0f / std::fmax(s.scaleY, 0.01f);
    c.invScaleZ = 1.0f / std::fmax(s.scaleZ, 0.01f);
    c.worldOffsetX = s.offsetX * s.camAxisX[0] + s.offsetY * s.camAxisY[0];
    c.worldOffsetY = s.offsetX * s.camAxisX[1] + s.offsetY * s.camAxisY[1];
    c.worldOffsetZ = s.offsetX * s.camAxisX[2] + s.offsetY * s.camAxisY[2] + s.offsetZ;
    c.spacing = s.spacing;
    c.scale = s.scale;
    c.randPhase = s.randPhase;
    c.randColor = s.randColor;
    c.colorR = s.colorR;
    c.colorG = s.colorG;
    c.colorB = s.colorB;
    c.randOpacity = s.randOpacity;
    c.patternType = s.patternType;
    c.maxElements = s.maxElements;
    c.randVisibility = s.randVisibility;
    c.seed = s.seed;
    c.randPosition = s.randPosition;
    c.randScale = s.randScale;
    c.opacity = s.opacity;
    c.depthFade = s.depthFade;
    c.cameraView = s.cameraView;
    c.cropMinX = c.cropMinY = c.cropMinZ = -1e30f;
    c.cropMaxX = c.cropMaxY = c.cropMaxZ = 1e30f;
    c.cropFadeX = c.cropFadeY = c.cropFadeZ = s.cropFade;
    c.patternViewX = c.camAxisZ[0] * c.invScaleX;
    c.patternViewY = c.camAxisZ[1] * c.invScaleY;
    c.patternViewZ = c.camAxisZ[2] * c.invScaleZ;
    c.patternViewLenSq = c.patternViewX * c.patternViewX + c.patternViewY * c.patternViewY +
                         c.patternViewZ * c.patternViewZ;
    c.crossWidth = s.crossWidth;
    return c;
}
