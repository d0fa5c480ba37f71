// One frame on the GPU: the compute kernel over the whole frame, on the calling thread.
#pragma once

#include <cstdint>

#include "gpu/gpu_pattern_params.h"

// Shades every pixel of the patternParams.width x patternParams.height frame into dst (premultiplied
// float ARGB, rows dstRowBytes apart), composited over src (same form, rows srcRowBytes apart) when
// the block's compositeOnOriginal is set. Sets up the GPU on the first call of a cycle.
//
// True: dst holds the frame. False: nothing may be assumed about dst, and the caller renders the
// frame on the CPU. Keeps nothing between calls; safe to call from several threads at once.
bool dispatchGpu(void* dst, const void* src, int32_t dstRowBytes, int32_t srcRowBytes,
                 const GpuPatternParams& patternParams);
