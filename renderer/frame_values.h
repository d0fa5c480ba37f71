// The values that are the same for every pixel of a frame, derived once from its RenderSettings
// before any pixel is shaded, and the ShadeContext built from them.
#pragma once

#include "renderer/shade/records.h"

struct FrameValues {
    zl_i32 width, height;
    float tanHalfFov;
    float aspect;
    float rotation[9];  // world to pattern, row-major
    float invScaleX, invScaleY, invScaleZ;
    float worldOffsetX, worldOffsetY, worldOffsetZ;
    float cropMinX, cropMaxX, cropMinY, cropMaxY, cropMinZ, cropMaxZ;
    float cropFade;
    // Kernel-only values of the GPU block.
    float elemRadius;
    zl_i32 depthSteps;
};

// The row-major 3x3 matrix of three angles in degrees about x, y and z: the transpose of
// Rz(z) * Ry(y) * Rx(x). Applied as rows to a world vector it gives the pattern-space vector.
void rotationFromEuler(float degreesX, float degreesY, float degreesZ, float out[9]);

FrameValues deriveFrameValues(const RenderSettings& settings);

// The shader's read-only block; it refers to settings, which must outlive it.
ShadeContext makeShadeContext(const RenderSettings& settings, const FrameValues& frame);
