/*
 * Copies the render settings and the frame's derived values into the kernel's block field by
 * field, starting from a zeroed block. Two values are computed here ready-made: the step tolerance
 * and the reciprocal of the depth steps. The crop axes are set equal to the camera axes, and all
 * three crop fades share the one frame value.
 */
#include "gpu/pattern_params_fill.h"

GpuPatternParams makeGpuPatternParams(const RenderSettings& s, const FrameValues& f,
                                      bool compositeOnOriginal) {
    GpuPatternParams p{};
    p.width = f.width;
    p.height = f.height;
    p.patternType = s.patternType;
    p.spacing = s.spacing;
    p.scale = s.scale;
    p.depthSteps = f.depthSteps;
    p.elemRadius = f.elemRadius;
    p.tanHalfFov = f.tanHalfFov;
    p.aspect = f.aspect;
    for (int i = 0; i < 3; ++i) {
        p.camPos[i] = s.camPos[i];
        p.camAxisZ[i] = p.cropAxisZ[i] = s.camAxisZ[i];
        p.camAxisX[i] = p.cropAxisX[i] = s.camAxisX[i];
        p.camAxisY[i] = p.cropAxisY[i] = s.camAxisY[i];
    }
    p.worldOffset[0] = f.worldOffsetX;
    p.worldOffset[1] = f.worldOffsetY;
    p.worldOffset[2] = f.worldOffsetZ;
    p.constOne = 1.0f;
    p.constZero = 0.0f;
    p.colorR = s.colorR;
    p.colorG = s.colorG;
    p.colorB = s.colorB;
    p.opacity = s.opacity;
    p.invScaleX = f.invScaleX;
    p.invScaleY = f.invScaleY;
    p.invScaleZ = f.invScaleZ;
    for (int i = 0; i < 9; ++i) p.rotation[i] = f.rotation[i];
    const float maxInvScale = zl::maxf(zl::maxf(f.invScaleX, f.invScaleY), f.invScaleZ);
    // The smaller of half the element radius under the largest inverse scale and a tenth of the
    // scale. Example: inverse scales 1, 2 and 0.5, elemRadius 4 and scale 10 give min(2·4·0.5,
    // 10·0.1) = min(4, 1) = 1.
    p.stepTolerance = zl::minf(maxInvScale * f.elemRadius * 0.5f, s.scale * 0.1f);
    p.seed = s.seed;
    p.randPosition = s.randPosition;
    p.randScale = s.randScale;
    p.randRotation = s.randRotation;
    p.randVisibility = s.randVisibility;
    p.randColor = s.randColor;
    p.randOpacity = s.randOpacity;
    p.randPhase = s.randPhase;
    p.depthFade = s.depthFade;
    // Example: depthSteps 4 stores 0.25.
    p.invDepthSteps = 1.0f / (float)f.depthSteps;
    p.cameraView = s.cameraView ? 1 : 0;
    p.cropMinX = f.cropMinX;
    p.cropMaxX = f.cropMaxX;
    p.cropMinY = f.cropMinY;
    p.cropMaxY = f.cropMaxY;
    p.cropMinZ = f.cropMinZ;
    p.cropMaxZ = f.cropMaxZ;
    p.cropFadeX = p.cropFadeY = p.cropFadeZ = f.cropFade;
    p.compositeOnOriginal = compositeOnOriginal ? 1 : 0;
    p.crossWidth = s.crossWidth;
    p.maxElements = s.maxElements;
    p.depth = s.depth;
    return p;
}
