/*
 * Renders one frame. It reads the parameters into settings, puts the composition's camera into
 * them, asks the host for the input's pixel format and derives the per-frame values. It then
 * offers the frame to the GPU and falls back to the CPU row loops when that attempt declines. The
 * output is written in the input's pixel layout.
 */
#include "effect/frame_render.h"

#include "effect/comp_camera.h"
#include "effect/gpu_attempt.h"
#include "effect/pixel_layout.h"
#include "effect/render_settings.h"
#include "renderer/frame_values.h"
#include "renderer/row_loops.h"

namespace {

// The input layer's pixel format, which the output shares. 'argb' when the host cannot be asked;
// an error from the query is not looked at.
PF_PixelFormat queryPixelFormat(PF_InData* in_data, const PF_LayerDef& inputWorld) {
    PF_PixelFormat code = PF_PixelFormat_ARGB32;
    SPBasicSuite* basic = in_data->pica_basicP;
    if (!basic) return code;
    const PF_WorldSuite2* worlds = nullptr;
    basic->AcquireSuite(kPFWorldSuite, kPFWorldSuiteVersion2, reinterpret_cast<const void**>(&worlds));
    if (worlds) {
        worlds->PF_GetPixelFormat(&inputWorld, &code);
        basic->ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
    }
    return code;
}

// Builds the shading context once for the frame and hands it to the row loop that matches the
// layout.
void renderOnCpu(const RenderSettings& settings, const FrameValues& frame, PixelLayout layout,
                 const PF_LayerDef& inputWorld, PF_LayerDef& outputWorld) {
    const ShadeContext context = makeShadeContext(settings, frame);
    const bool composite = settings.compositeOnOriginal;
    switch (layout) {
        case PixelLayout::ArgbFloat:
            renderRowsFloat(context, composite, frame.width, frame.height, inputWorld, outputWorld);
            break;
        case PixelLayout::Argb16:
            renderRows16(context, composite, frame.width, frame.height, inputWorld, outputWorld);
            break;
        case PixelLayout::Argb8:
            renderRows8(context, composite, frame.width, frame.height, inputWorld, outputWorld);
            break;
    }
}

}  // namespace

PF_Err renderFrame(PF_InData* in_data, PF_ParamDef* params[], PF_LayerDef* output) {
    RenderSettings settings = readRenderSettings(params, in_data, output);
    // fetchCompCamera resets and rewrites the camera fields, so it must run after
    // readRenderSettings.
    fetchCompCamera(in_data, pluginId, settings);
    const PF_LayerDef& inputWorld = params[0]->u.ld;
    const PixelLayout layout = classifyPixelFormat(queryPixelFormat(in_data, inputWorld));
    // Derived once the camera is in place, so these values see the frame's camera.
    const FrameValues frame = deriveFrameValues(settings);
    // A false answer, which includes having no GPU at all, sends the frame to the CPU.
    if (!renderFrameOnGpu(settings, frame, layout, inputWorld, *output))
        renderOnCpu(settings, frame, layout, inputWorld, *output);
    return PF_Err_NONE;
}
