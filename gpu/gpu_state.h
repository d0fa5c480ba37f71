// The shared objects of the GPU backend, set up by initGpu. Once it has returned true they are only
// read, without a lock, until releaseGpu (global setdown, when no render runs).
#pragma once

#include "gpu/metal_bridge.h"

extern metal_bridge::Device* gpuDevice;
extern metal_bridge::Pipeline* gpuPipeline;
extern metal_bridge::Queue* gpuQueue;
