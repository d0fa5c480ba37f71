// The GPU objects outlive single renders; global setdown hands them back so that a later render
// sets the GPU up afresh.
#pragma once

// Releases the GPU backend's device, pipeline and queue and returns it to its untried state. Builds
// without a GPU backend do nothing.
void releaseGpuAtSetdown();
