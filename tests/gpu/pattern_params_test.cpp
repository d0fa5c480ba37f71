/*
 * Checks that the GPU parameter block is built to match the CPU renderer. makeGpuPatternParams
 * turns RenderSettings and the FrameValues from deriveFrameValues into a GpuPatternParams block.
 * kernelShadeContext rebuilds a ShadeContext from that block alone, and the first test compares
 * that context bit for bit with makeShadeContext's. The other tests pin down the values only the
 * kernel uses, the flags and the copied fields, and the byte offsets the kernel reads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gpu/kernels/kernel_context.h"
#include "gpu/pattern_params_fill.h"
#include "../renderer/shade_fixture.h"

namespace {

// A frame that sets every field of the settings to something of its own.
RenderSettings busySettings() {
    // Each field gets its own value, so a field copied into the wrong slot, or left at its
    // default, shows up as a mismatch.
    RenderSettings s = defaultSettings(40, 24);
    s.patternType = PatternCross;
    s.spacing = 321.0f;
    s.scale = 17.5f;
    s.colorR = 0.9f;
    s.colorG = 0.4f;
    s.colorB = 0.2f;
    s.opacity = 0.8f;
    s.depthFade = 750.0f;
    s.crossWidth = 3.5f;
    s.rotationX = 12.0f;
    s.rotationY = -33.0f;
    s.rotationZ = 71.0f;
    s.scaleX = 1.5f;
    s.scaleY = 0.25f;
    s.scaleZ = 2.0f;
    s.offsetX = 40.0f;
    s.offsetY = -25.0f;
    s.offsetZ = 120.0f;
    s.seed = -12345;
    s.randPosition = 0.3f;
    s.randScale = 0.6f;
    s.randRotation = 45.0f;
    s.randVisibility = 0.2f;
    s.randColor = 0.7f;
    s.randOpacity = 0.5f;
    s.randPhase = 90.0f;
    s.cameraView = false;
    // Only the negative X, positive Y and negative Z crop planes are enabled, so each axis has one
    // enabled plane and one disabled plane.
    s.cropNegXEnabled = s.cropPosYEnabled = s.cropNegZEnabled = true;
    s.cropNegX = 100.0f;
    s.cropPosX = 200.0f;
    s.cropNegY = 300.0f;
    s.cropPosY = 400.0f;
    s.cropNegZ = -500.0f;
    s.cropPosZ = 600.0f;
    s.cropFade = 33.0f;
    s.depth = 2500.0f;
    s.maxElements = 777;
    // The three camera axes are orthonormal: (0.8, 0.6, 0) dotted with (-0.6, 0.8, 0) is -0.48 +
    // 0.48 = 0, and both lie in the plane normal to (0, 0, 1).
    const float pos[3] = {10.0f, -20.0f, -900.0f};
    const float ax[3] = {0.8f, 0.6f, 0.0f}, ay[3] = {-0.6f, 0.8f, 0.0f}, az[3] = {0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        s.camPos[i] = pos[i];
        s.camAxisX[i] = ax[i];
        s.camAxisY[i] = ay[i];
        s.camAxisZ[i] = az[i];
    }
    s.fov = 0.8f;
    return s;
}

// memcmp compares the stored bits rather than the values. So +0 and -0 differ, and two identical
// NaNs still match. sizeof the field covers whole arrays such as camPos in one comparison.
#define EXPECT_SAME_BITS(a, b, field) \
    EXPECT_EQ(std::memcmp(&(a).field, &(b).field, sizeof((a).field)), 0) << #field

}  // namespace

// The kernel's context must be the CPU path's, bit for bit, or the images part.
TEST(KernelContext, EqualsTheCpuPathsContext) {
    // Both camera modes are run, because the context's fields can be derived differently for each.
    for (bool cameraView : {false, true}) {
        RenderSettings s = busySettings();
        s.cameraView = cameraView;
        const FrameValues f = deriveFrameValues(s);
        const ShadeContext cpu = makeShadeContext(s, f);
        const GpuPatternParams p = makeGpuPatternParams(s, f, true);
        // kernelShadeContext fills this caller-owned settings object and points the context at it,
        // which the next check confirms.
        RenderSettings kernelSettings;
        ShadeContext gpu;
        kernelShadeContext(p, kernelSettings, gpu);

        EXPECT_EQ(gpu.settings, &kernelSettings);
        // Of the settings behind the context, only depth is compared.
        EXPECT_SAME_BITS(*gpu.settings, *cpu.settings, depth);
        EXPECT_SAME_BITS(gpu, cpu, width);
        EXPECT_SAME_BITS(gpu, cpu, height);
        EXPECT_SAME_BITS(gpu, cpu, aspect);
        EXPECT_SAME_BITS(gpu, cpu, tanHalfFov);
        EXPECT_SAME_BITS(gpu, cpu, camAxisZ);
        EXPECT_SAME_BITS(gpu, cpu, camAxisX);
        EXPECT_SAME_BITS(gpu, cpu, camAxisY);
        EXPECT_SAME_BITS(gpu, cpu, randRotation);
        EXPECT_SAME_BITS(gpu, cpu, camPos);
        EXPECT_SAME_BITS(gpu, cpu, worldOffsetX);
        EXPECT_SAME_BITS(gpu, cpu, worldOffsetY);
        EXPECT_SAME_BITS(gpu, cpu, worldOffsetZ);
        EXPECT_SAME_BITS(gpu, cpu, rotation);
        EXPECT_SAME_BITS(gpu, cpu, invScaleX);
        EXPECT_SAME_BITS(gpu, cpu, invScaleY);
        EXPECT_SAME_BITS(gpu, cpu, invScaleZ);
        EXPECT_SAME_BITS(gpu, cpu, spacing);
        EXPECT_SAME_BITS(gpu, cpu, scale);
        EXPECT_SAME_BITS(gpu, cpu, randPhase);
        EXPECT_SAME_BITS(gpu, cpu, randColor);
        EXPECT_SAME_BITS(gpu, cpu, colorR);
        EXPECT_SAME_BITS(gpu, cpu, colorG);
        EXPECT_SAME_BITS(gpu, cpu, colorB);
        EXPECT_SAME_BITS(gpu, cpu, randOpacity);
        EXPECT_SAME_BITS(gpu, cpu, patternType);
        EXPECT_SAME_BITS(gpu, cpu, maxElements);
        EXPECT_SAME_BITS(gpu, cpu, randVisibility);
        EXPECT_SAME_BITS(gpu, cpu, seed);
        EXPECT_SAME_BITS(gpu, cpu, randPosition);
        EXPECT_SAME_BITS(gpu, cpu, randScale);
        EXPECT_SAME_BITS(gpu, cpu, opacity);
        EXPECT_SAME_BITS(gpu, cpu, depthFade);
        EXPECT_SAME_BITS(gpu, cpu, cameraView);
        EXPECT_SAME_BITS(gpu, cpu, cropAxisX);
        EXPECT_SAME_BITS(gpu, cpu, cropAxisY);
        EXPECT_SAME_BITS(gpu, cpu, cropAxisZ);
        EXPECT_SAME_BITS(gpu, cpu, cropMinX);
        EXPECT_SAME_BITS(gpu, cpu, cropMaxX);
        EXPECT_SAME_BITS(gpu, cpu, cropMinY);
        EXPECT_SAME_BITS(gpu, cpu, cropMaxY);
        EXPECT_SAME_BITS(gpu, cpu, cropMinZ);
        EXPECT_SAME_BITS(gpu, cpu, cropMaxZ);
        EXPECT_SAME_BITS(gpu, cpu, cropFadeX);
        EXPECT_SAME_BITS(gpu, cpu, cropFadeY);
        EXPECT_SAME_BITS(gpu, cpu, cropFadeZ);
        EXPECT_SAME_BITS(gpu, cpu, patternViewLenSq);
        EXPECT_SAME_BITS(gpu, cpu, patternViewX);
        EXPECT_SAME_BITS(gpu, cpu, patternViewY);
        EXPECT_SAME_BITS(gpu, cpu, patternViewZ);
        EXPECT_SAME_BITS(gpu, cpu, crossWidth);
    }
}

TEST(GpuPatternParamsFill, KernelOnlyValues) {
    struct Case {
        float scale, scaleX, scaleY, scaleZ, depth;
        float elemRadius;
        int depthSteps;
        float stepTolerance;
    };
    const Case cases[] = {
        // 0.5 * 10 * 1 = 5; ceil(3000 / 5) = 600; min(1 * 5 * 0.5, 10 * 0.1) = 1.
        {10.0f, 1.0f, 1.0f, 1.0f, 3000.0f, 5.0f, 600, 1.0f},
        // 0.5 * 100 * 0.5 = 25; ceil(1010 / 25) = 41; min(2 * 25 * 0.5, 10) = 10.
        {100.0f, 0.5f, 2.0f, 1.0f, 1010.0f, 25.0f, 41, 10.0f},
        // A radius below 1 counts as 1, from the unfloored factors; the inverse scale floors at 0.01.
        {10.0f, 0.0f, 1.0f, 1.0f, 50.0f, 1.0f, 50, 1.0f},
        {1.0f, 1.0f, 1.0f, 1.0f, 9999.0f, 1.0f, 4096, 0.1f},  // steps capped at 4096
        // Radius 0.5 * 200 * 1 = 100; min(1 * 100 * 0.5, 200 * 0.1) = 20.
        {200.0f, 1.0f, 1.0f, 1.0f, 1000.0f, 100.0f, 10, 20.0f},
    };
    // defaultSettings() is used with only the scale factors and depth changed. The expected values
    // therefore depend on those five inputs alone.
    for (const Case& k : cases) {
        RenderSettings s = defaultSettings();
        s.scale = k.scale;
        s.scaleX = k.scaleX;
        s.scaleY = k.scaleY;
        s.scaleZ = k.scaleZ;
        s.depth = k.depth;
        const GpuPatternParams p = makeGpuPatternParams(s, deriveFrameValues(s), false);
        EXPECT_EQ(p.elemRadius, k.elemRadius) << k.scale << " " << k.depth;
        EXPECT_EQ(p.depthSteps, k.depthSteps) << k.scale << " " << k.depth;
        // This is an exact comparison, so the block's inverse must be the same single-precision
        // division. In the capped case that is 1.0f / 4096.
        EXPECT_EQ(p.invDepthSteps, 1.0f / (float)k.depthSteps) << k.scale << " " << k.depth;
        // The tolerance is compared with float ulp slack, unlike the exact radius and step checks
        // above.
        EXPECT_FLOAT_EQ(p.stepTolerance, k.stepTolerance) << k.scale << " " << k.depth;
        // These two constants are checked in the block on every case.
        EXPECT_EQ(p.constOne, 1.0f);
        EXPECT_EQ(p.constZero, 0.0f);
    }
}

// The flag drives both cameraView and the compositing argument. Each is stored as 1 or 0 in the
// block.
TEST(GpuPatternParamsFill, FlagsAndCopies) {
    for (bool flag : {false, true}) {
        RenderSettings s = busySettings();
        s.cameraView = flag;
        const FrameValues f = deriveFrameValues(s);
        const GpuPatternParams p = makeGpuPatternParams(s, f, flag);
        EXPECT_EQ(p.cameraView, flag ? 1 : 0);
        EXPECT_EQ(p.compositeOnOriginal, flag ? 1 : 0);
        EXPECT_EQ(p.width, 40);
        EXPECT_EQ(p.height, 24);
        EXPECT_EQ(p.depth, 2500.0f);
        // The single cropFade setting of 33 appears in all three per-axis fade fields.
        EXPECT_EQ(p.cropFadeX, 33.0f);
        EXPECT_EQ(p.cropFadeY, 33.0f);
        EXPECT_EQ(p.cropFadeZ, 33.0f);
        // The crop axes are the camera axes in both camera modes, as this loop checks for each
        // flag value.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(p.cropAxisX[i], s.camAxisX[i]);
            EXPECT_EQ(p.cropAxisY[i], s.camAxisY[i]);
            EXPECT_EQ(p.cropAxisZ[i], s.camAxisZ[i]);
        }
        // worldOffset[2] comes from the derived frame values, not from offsetZ in the settings.
        EXPECT_EQ(p.worldOffset[2], f.worldOffsetZ);
        // The negative seed must come through unchanged.
        EXPECT_EQ(p.seed, -12345);
    }
}

// The block's bytes as the kernel reads them: little-endian fields at fixed offsets.
TEST(GpuPatternParamsLayout, BytesAtTheirOffsets) {
    // A zero-initialised block, so every byte that is not set here is known.
    GpuPatternParams p{};
    // Distinct bytes make the order visible. A little-endian store puts 0x04 at offset 0 and 0x01
    // at offset 3.
    p.width = 0x01020304;
    p.compositeOnOriginal = 1;
    p.depth = 1.5f;
    p.cropAxisZ[2] = -2.0f;
    unsigned char bytes[304];
    // The test fails to compile if the block's size is not 304 bytes, so a layout change cannot go
    // unnoticed.
    static_assert(sizeof p == sizeof bytes, "304 bytes");
    std::memcpy(bytes, &p, sizeof bytes);
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[3], 0x01);
    // compositeOnOriginal starts at 0x120 and depth at 0x12c.
    EXPECT_EQ(bytes[0x120], 1);
    float v;
    std::memcpy(&v, bytes + 0x12c, 4);
    EXPECT_EQ(v, 1.5f);
    // cropAxisZ[2] sits at 0x11c, so the cropAxisZ array spans 0x114 to 0x11f and ends right where
    // compositeOnOriginal begins.
    std::memcpy(&v, bytes + 0x11c, 4);
    EXPECT_EQ(v, -2.0f);
}
