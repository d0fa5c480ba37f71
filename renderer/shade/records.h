// The records that carry one frame from the host interface to the shader.
#pragma once

#include "portable.h"

// The "Pattern Type" popup's 1-based item number, stored as delivered. Any other value draws nothing.
enum PatternType : zl_i32 {
    PatternLines = 1,
    PatternGrid = 2,
    PatternDots = 3,
    PatternCross = 4,
    PatternCube = 5,
};

// Everything one frame takes from the parameters, the output size and the camera. Distances are in
// composition pixels, angles in degrees, fractions are percent / 100.
struct RenderSettings {
    zl_i32 patternType;
    float spacing;
    float scale;
    float colorR, colorG, colorB;
    float opacity;
    float depthFade;
    float crossWidth;
    float rotationX, rotationY, rotationZ;
    float scaleX, scaleY, scaleZ;
    float offsetX, offsetY;
    float offsetZ;
    zl_i32 seed;
    float randPosition;
    float randScale;
    float randRotation;
    float randVisibility;
    float randColor;
    float randOpacity;
    float randPhase;
    bool cameraView;
    bool cropNegXEnabled, cropPosXEnabled, cropNegYEnabled, cropPosYEnabled, cropNegZEnabled,
        cropPosZEnabled;
    float cropNegX, cropPosX, cropNegY, cropPosY, cropNegZ, cropPosZ;
    float cropFade;
    float depth;
    zl_i32 maxElements;
    bool compositeOnOriginal;
    zl_i32 outputWidth, outputHeight;
    // The width of one output pixel over its height, in composition pixels: 1, except in a preview
    // reduced by different factors across and down, whose pixels stand for that many of the
    // composition's each way. Anything but a positive finite number counts as 1.
    float pixelAspect;
    float camPos[3];
    float camAxisZ[3];
    float camAxisX[3];
    float camAxisY[3];
    float fov;  // radians, spanned over the image height
};

// The read-only per-frame block every shaded pixel reads. Derived values are formed once per frame by
// the frame render; the rest are copies of the RenderSettings fields of the same name.
struct ShadeContext {
    zl_i32 width;
    zl_i32 height;
    float aspect;
    float tanHalfFov;
    float camAxisZ[3];
    float camAxisX[3];
    float camAxisY[3];
    const ZL_THREAD RenderSettings* settings;  // the shader reads only its depth
    float randRotation;
    float camPos[3];
    float worldOffsetX;
    float worldOffsetY;
    float worldOffsetZ;
    float rotation[9];  // row-major, world to pattern
    float invScaleX;
    float invScaleY;
    float invScaleZ;
    float spacing;
    float scale;
    float randPhase;
    float randColor;
    float colorR;
    float colorG;
    float colorB;
    float randOpacity;
    zl_i32 patternType;
    zl_i32 maxElements;
    float randVisibility;
    zl_i32 seed;
    float randPosition;
    float randScale;
    float opacity;
    float depthFade;
    bool cameraView;
    float cropAxisX[3];
    float cropAxisY[3];
    float cropAxisZ[3];
    float cropMinX;
    float cropMaxX;
    float cropMinY;
    float cropMaxY;
    float cropMinZ;
    float cropMaxZ;
    float cropFadeX;
    float cropFadeY;
    float cropFadeZ;
    float patternViewLenSq;
    float patternViewX;
    float patternViewY;
    float patternViewZ;
    float crossWidth;
};

// One shaded pixel: premultiplied alpha, red, green, blue.
struct ShadedPixel {
    float alpha, red, green, blue;
};
