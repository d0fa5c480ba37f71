// The kernel's one conversion of the frame's block back into the shader's context.
//
// Compiled as Metal Shading Language by the kernel and as C++ by the stand-in device and the tests,
// which hold it against the CPU path's context. Includes are relative so that the Metal compiler
// needs no include path.
#pragma once

#include "../../renderer/shade/portable.h"
#include "../../renderer/shade/records.h"
#include "../../renderer/shade/view_axis.h"
#include "../gpu_pattern_params.h"

// Fills settings (only its depth is read by the shader) and a context that refers to it. The block
// carries every context value but the camera's viewing axis in pattern space, which is formed here
// from the rotation, the camera's z axis and the inverse scales, as the CPU path forms it.
ZL_INLINE void kernelShadeContext(const ZL_CONSTANT GpuPatternParams& p,
                                  ZL_THREAD RenderSettings& settings, ZL_THREAD ShadeContext& c) {
    settings = RenderSettings{};
    settings.depth = p.depth;

    c = ShadeContext{};
    c.width = p.width;
    c.height = p.height;
    c.aspect = p.aspect;
    c.tanHalfFov = p.tanHalfFov;
    for (int i = 0; i < 3; ++i) {
        c.camAxisZ[i] = p.camAxisZ[i];
        c.camAxisX[i] = p.camAxisX[i];
        c.camAxisY[i] = p.camAxisY[i];
        c.camPos[i] = p.camPos[i];
        c.cropAxisX[i] = p.cropAxisX[i];
        c.cropAxisY[i] = p.cropAxisY[i];
        c.cropAxisZ[i] = p.cropAxisZ[i];
    }
    c.settings = &settings;
    c.randRotation = p.randRotation;
    c.worldOffsetX = p.worldOffset[0];
    c.worldOffsetY = p.worldOffset[1];
    c.worldOffsetZ = p.worldOffset[2];
    for (int i = 0; i < 9; ++i) c.rotation[i] = p.rotation[i];
    c.invScaleX = p.invScaleX;
    c.invScaleY = p.invScaleY;
    c.invScaleZ = p.invScaleZ;
    c.spacing = p.spacing;
    c.scale = p.scale;
    c.randPhase = p.randPhase;
    c.randColor = p.randColor;
    c.colorR = p.colorR;
    c.colorG = p.colorG;
    c.colorB = p.colorB;
    c.randOpacity = p.randOpacity;
    c.patternType = p.patternType;
    c.maxElements = p.maxElements;
    c.randVisibility = p.randVisibility;
    c.seed = p.seed;
    c.randPosition = p.randPosition;
    c.randScale = p.randScale;
    c.opacity = p.opacity;
    c.depthFade = p.depthFade;
    c.cameraView = p.cameraView != 0;
    c.cropMinX = p.cropMinX;
    c.cropMaxX = p.cropMaxX;
    c.cropMinY = p.cropMinY;
    c.cropMaxY = p.cropMaxY;
    c.cropMinZ = p.cropMinZ;
    c.cropMaxZ = p.cropMaxZ;
    c.cropFadeX = p.cropFadeX;
    c.cropFadeY = p.cropFadeY;
    c.cropFadeZ = p.cropFadeZ;
    c.crossWidth = p.crossWidth;

    derivePatternViewAxis(c);
}
