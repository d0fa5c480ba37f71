#include "renderer/frame_values.h"

#include <cmath>

#include "renderer/shade/euler_rotation.h"
#include "renderer/shade/view_axis.h"

namespace {

float degreesToRadians(float degrees) {
#if defined(_WIN32)
    return zl::radiansByWindowsFactor(degrees);
#else
    return zl::radiansPiThenDivide(degrees);
#endif
}

// Bound of a crop plane: a side that is switched off carries a bound no point reaches. With
// "Camera View" off the lower distances are world coordinates as entered; on, they count away from
// the camera's axis and so are negated.
float lowerCropBound(bool enabled, float distance, bool cameraView) {
    if (!enabled) return -1e30f;
    return cameraView ? -distance : distance;
}

float upperCropBound(bool enabled, float distance) { return enabled ? distance : 1e30f; }

}  // namespace

void rotationFromEuler(float degreesX, float degreesY, float degreesZ, float out[9]) {
    const float rx = degreesToRadians(degreesX), ry = degreesToRadians(degreesY),
                rz = degreesToRadians(degreesZ);
    const float sx = zl::sin(rx), cx = zl::cos(rx);
    const float sy = zl::sin(ry), cy = zl::cos(ry);
    const float sz = zl::sin(rz), cz = zl::cos(rz);
    eulerRotationRows(sx, cx, sy, cy, sz, cz, out);
}

FrameValues deriveFrameValues(const RenderSettings& s) {
    FrameValues f{};
    f.width = s.outputWidth;
    f.height = s.outputHeight;
    f.tanHalfFov = std::tan(0.5f * s.fov);
    // The frame spans the composition's view whatever its resolution: an unevenly reduced preview
    // keeps the composition's aspect, not its own.
    const bool square = !(s.pixelAspect > 0.0f && std::isfinite(s.pixelAspect));
    f.aspect = (float)f.width / (float)(f.height > 1 ? f.height : 1) * (square ? 1.0f : s.pixelAspect);
    rotationFromEuler(s.rotationX, s.rotationY, s.rotationZ, f.rotation);
    f.invScaleX = 1.0f / zl::maxf(s.scaleX, 0.01f);
    f.invScaleY = 1.0f / zl::maxf(s.scaleY, 0.01f);
    f.invScaleZ = 1.0f / zl::maxf(s.scaleZ, 0.01f);

    // X and Y offsets move the lattice across the view; Z moves it along the world z axis.
    f.worldOffsetX = s.offsetX * s.camAxisX[0] + s.offsetY * s.camAxisY[0];
    f.worldOffsetY = s.offsetX * s.camAxisX[1] + s.offsetY * s.camAxisY[1];
    f.worldOffsetZ = s.offsetX * s.camAxisX[2] + s.offsetY * s.camAxisY[2] + s.offsetZ;

    f.cropMinX = lowerCropBound(s.cropNegXEnabled, s.cropNegX, s.cameraView);
    f.cropMaxX = upperCropBound(s.cropPosXEnabled, s.cropPosX);
    f.cropMinY = lowerCropBound(s.cropNegYEnabled, s.cropNegY, s.cameraView);
    f.cropMaxY = upperCropBound(s.cropPosYEnabled, s.cropPosY);
    f.cropMinZ = lowerCropBound(s.cropNegZEnabled, s.cropNegZ, s.cameraView);
    f.cropMaxZ = upperCropBound(s.cropPosZEnabled, s.cropPosZ);
    f.cropFade = s.cropFade;

    // The unfloored scale factors: the 0.01 floor belongs to the inverse scales alone.
    const float minScale = zl::minf(zl::minf(s.scaleX, s.scaleY), s.scaleZ);
    const float radius = minScale * s.scale * 0.5f;
    f.elemRadius = radius < 1.0f ? 1.0f : radius;
    const zl_i32 steps = zl::saturateToInt32(std::ceil(s.depth / f.elemRadius));
    f.depthSteps = steps < 4096 ? steps : 4096;
    return f;
}

ShadeContext makeShadeContext(const RenderSettings& s, const FrameValues& f) {
    ShadeContext c{};
    c.width = f.width;
    c.height = f.height;
    c.aspect = f.aspect;
    c.tanHalfFov = f.tanHalfFov;
    for (int i = 0; i < 3; ++i) {
        c.camAxisZ[i] = c.cropAxisZ[i] = s.camAxisZ[i];
        c.camAxisX[i] = c.cropAxisX[i] = s.camAxisX[i];
        c.camAxisY[i] = c.cropAxisY[i] = s.camAxisY[i];
        c.camPos[i] = s.camPos[i];
    }
    c.settings = &s;
    c.randRotation = s.randRotation;
    c.worldOffsetX = f.worldOffsetX;
    c.worldOffsetY = f.worldOffsetY;
    c.worldOffsetZ = f.worldOffsetZ;
    for (int i = 0; i < 9; ++i) c.rotation[i] = f.rotation[i];
    c.invScaleX = f.invScaleX;
    c.invScaleY = f.invScaleY;
    c.invScaleZ = f.invScaleZ;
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
    c.cropMinX = f.cropMinX;
    c.cropMaxX = f.cropMaxX;
    c.cropMinY = f.cropMinY;
    c.cropMaxY = f.cropMaxY;
    c.cropMinZ = f.cropMinZ;
    c.cropMaxZ = f.cropMaxZ;
    c.cropFadeX = c.cropFadeY = c.cropFadeZ = f.cropFade;
    c.crossWidth = s.crossWidth;
    derivePatternViewAxis(c);
    return c;
}
