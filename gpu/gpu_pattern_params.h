// The frame's block of values for the compute kernel: 304 bytes copied unchanged into a GPU buffer.
//
// Compiled both as C++ and as Metal Shading Language, so both sides see one declaration. Every field
// is 4 bytes and 4-byte aligned and there is no padding; three-component vectors are three
// consecutive floats (a Metal float3 would be 16-byte aligned and break the layout).
#pragma once

#include "../renderer/shade/portable.h"

// The field order is the layout. A field is added, removed or reordered only together with the
// kernel's reading of the block and with the offsets and total size asserted below.
struct GpuPatternParams {
    zl_i32 width;
    zl_i32 height;
    zl_i32 patternType;
    float spacing;
    float scale;
    zl_i32 depthSteps;
    float elemRadius;
    float tanHalfFov;
    float aspect;
    // Each three-float array takes 12 bytes, which is why camPos at 0x024 is followed by camAxisZ
    // at 0x030; indices 0, 1 and 2 carry x, y and z, as worldOffset is filled.
    float camPos[3];
    float camAxisZ[3];
    float camAxisX[3];
    float camAxisY[3];
    float worldOffset[3];
    // makeGpuPatternParams stores 1.0 and 0.0 here. kernelShadeContext copies neither of them into
    // the context.
    float constOne;
    float constZero;
    float colorR;
    float colorG;
    float colorB;
    float opacity;
    float invScaleX;
    float invScaleY;
    float invScaleZ;
    // Nine floats, 36 bytes, running from 0x084 through 0x0a7; both sides copy them in index
    // order.
    float rotation[9];
    float stepTolerance;
    zl_i32 seed;
    float randPosition;
    float randScale;
    float randRotation;
    float randVisibility;
    float randColor;
    float randOpacity;
    float randPhase;
    float depthFade;
    float invDepthSteps;
    // Flags are 4-byte ints rather than bool, so every field keeps 4 bytes. Nonzero means set:
    // kernelShadeContext and dispatchGpu both test the value against zero.
    zl_i32 cameraView;
    float cropMinX;
    float cropMaxX;
    float cropMinY;
    float cropMaxY;
    float cropMinZ;
    float cropMaxZ;
    float cropFadeX;
    float cropFadeY;
    float cropFadeZ;
    float cropAxisX[3];
    float cropAxisY[3];
    float cropAxisZ[3];
    zl_i32 compositeOnOriginal;
    float crossWidth;
    zl_i32 maxElements;
    float depth;
};

// There are 76 fields of 4 bytes each: the last one, depth, starts at 0x12c and ends at 0x130,
// which is 304.
static_assert(sizeof(GpuPatternParams) == 304, "the kernel reads a block of 304 bytes");

#if !defined(__METAL_VERSION__)
#include <cstddef>

// These checks run only in the C++ build, since they are skipped when __METAL_VERSION__ is
// defined; a failing check names the field that moved.
#define ZL_PARAMS_AT(field, offset) \
    static_assert(offsetof(GpuPatternParams, field) == (offset), #field " moved in the kernel's block")
ZL_PARAMS_AT(width, 0x000);
ZL_PARAMS_AT(height, 0x004);
ZL_PARAMS_AT(patternType, 0x008);
ZL_PARAMS_AT(spacing, 0x00c);
ZL_PARAMS_AT(scale, 0x010);
ZL_PARAMS_AT(depthSteps, 0x014);
ZL_PARAMS_AT(elemRadius, 0x018);
ZL_PARAMS_AT(tanHalfFov, 0x01c);
ZL_PARAMS_AT(aspect, 0x020);
ZL_PARAMS_AT(camPos, 0x024);
ZL_PARAMS_AT(camAxisZ, 0x030);
ZL_PARAMS_AT(camAxisX, 0x03c);
ZL_PARAMS_AT(camAxisY, 0x048);
ZL_PARAMS_AT(worldOffset, 0x054);
ZL_PARAMS_AT(constOne, 0x060);
ZL_PARAMS_AT(constZero, 0x064);
ZL_PARAMS_AT(colorR, 0x068);
ZL_PARAMS_AT(colorG, 0x06c);
ZL_PARAMS_AT(colorB, 0x070);
ZL_PARAMS_AT(opacity, 0x074);
ZL_PARAMS_AT(invScaleX, 0x078);
ZL_PARAMS_AT(invScaleY, 0x07c);
ZL_PARAMS_AT(invScaleZ, 0x080);
ZL_PARAMS_AT(rotation, 0x084);
ZL_PARAMS_AT(stepTolerance, 0x0a8);
ZL_PARAMS_AT(seed, 0x0ac);
ZL_PARAMS_AT(randPosition, 0x0b0);
ZL_PARAMS_AT(randScale, 0x0b4);
ZL_PARAMS_AT(randRotation, 0x0b8);
ZL_PARAMS_AT(randVisibility, 0x0bc);
ZL_PARAMS_AT(randColor, 0x0c0);
ZL_PARAMS_AT(randOpacity, 0x0c4);
ZL_PARAMS_AT(randPhase, 0x0c8);
ZL_PARAMS_AT(depthFade, 0x0cc);
ZL_PARAMS_AT(invDepthSteps, 0x0d0);
ZL_PARAMS_AT(cameraView, 0x0d4);
ZL_PARAMS_AT(cropMinX, 0x0d8);
ZL_PARAMS_AT(cropMaxX, 0x0dc);
ZL_PARAMS_AT(cropMinY, 0x0e0);
ZL_PARAMS_AT(cropMaxY, 0x0e4);
ZL_PARAMS_AT(cropMinZ, 0x0e8);
ZL_PARAMS_AT(cropMaxZ, 0x0ec);
ZL_PARAMS_AT(cropFadeX, 0x0f0);
ZL_PARAMS_AT(cropFadeY, 0x0f4);
ZL_PARAMS_AT(cropFadeZ, 0x0f8);
ZL_PARAMS_AT(cropAxisX, 0x0fc);
ZL_PARAMS_AT(cropAxisY, 0x108);
ZL_PARAMS_AT(cropAxisZ, 0x114);
ZL_PARAMS_AT(compositeOnOriginal, 0x120);
ZL_PARAMS_AT(crossWidth, 0x124);
ZL_PARAMS_AT(maxElements, 0x128);
ZL_PARAMS_AT(depth, 0x12c);
#undef ZL_PARAMS_AT
#endif
