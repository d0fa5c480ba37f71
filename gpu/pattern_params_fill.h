// Filling the kernel's block from the frame's settings and the values derived from them.
#pragma once

#include "gpu/gpu_pattern_params.h"
#include "renderer/frame_values.h"

// compositeOnOriginal is the block's own flag: the checkbox for float output, where the kernel
// composites, and false for 8- and 16-bit output, which is composited while it is converted.
GpuPatternParams makeGpuPatternParams(const RenderSettings& settings, const FrameValues& frame,
                                      bool compositeOnOriginal);
