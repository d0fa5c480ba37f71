// Builds with a GPU backend hand its shared objects back at global setdown.
#include "effect/gpu_release.h"

#include "gpu/gpu_setup.h"

void releaseGpuAtSetdown() { releaseGpu(); }
