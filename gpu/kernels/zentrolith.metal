// The compute kernel: one thread per output pixel shades it with the shading core the CPU renderer
// uses, composites it over the input when the block asks for it, and stores it at the row pitch.
//
// Built into default.metallib on macOS. Every other build compiles this same file as C++ (through
// the compatibility header that stands in for <metal_stdlib>) and runs it on the stand-in device.
#include <metal_stdlib>

#include "../../renderer/shade/portable.h"
#include "../../renderer/shade/shade_pixel.h"
#include "../gpu_pattern_params.h"
#include "kernel_context.h"

using namespace metal;

kernel void zentrolithKernel(device float* dst [[buffer(0)]],
                             const device float* src [[buffer(1)]],
                             constant GpuPatternParams& params [[buffer(2)]],
                             constant int& dstPitch [[buffer(3)]],
                             constant int& srcPitch [[buffer(4)]],
                             uint2 gid [[thread_position_in_grid]]) {
    const zl_i32 x = (zl_i32)gid.x;
    const zl_i32 y = (zl_i32)gid.y;
    if (x >= params.width || y >= params.height) return;

    RenderSettings settings;
    ShadeContext context;
    kernelShadeContext(params, settings, context);
    const ShadedPixel s = shadePixel(context, x, y);

    float out[4] = {s.alpha, s.red, s.green, s.blue};
    if (params.compositeOnOriginal != 0) {
        const device float* in = src + (zl_i64)y * (zl_i64)srcPitch + 4 * (zl_i64)x;
        const float oneMinusAlpha = 1.0f - s.alpha;
        for (int c = 0; c < 4; ++c) out[c] = zl::overChannel(out[c], in[c], oneMinusAlpha);
    }
    device float* pixel = dst + (zl_i64)y * (zl_i64)dstPitch + 4 * (zl_i64)x;
    for (int c = 0; c < 4; ++c) pixel[c] = out[c];
}
