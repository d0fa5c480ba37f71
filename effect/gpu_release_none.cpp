// Builds without a GPU backend have nothing to release at global setdown.
#include "effect/gpu_release.h"

void releaseGpuAtSetdown() {}
