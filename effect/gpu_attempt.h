// The frame's offer to the GPU. Answers true when the GPU wrote every pixel of the output (converted
// and composited as the CPU renderer would); false sends the frame to the CPU renderer.
#pragma once

#include "effect/ae_sdk.h"
#include "effect/pixel_layout.h"
#include "renderer/frame_values.h"

bool renderFrameOnGpu(const RenderSettings& settings, const FrameValues& frame, PixelLayout layout,
                      const PF_LayerDef& inputWorld, PF_LayerDef& outputWorld);
