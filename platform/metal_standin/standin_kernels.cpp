// Built into the program: the compute kernel, compiled from its Metal source.
#include "platform/metal_standin/standin_kernels.h"

#include <cstring>
#include <string>

// Must come last: its compatibility header turns Metal's keywords into empty macros.
#include "gpu/kernels/zentrolith.metal"

namespace metal_standin {

namespace {

void runZentrolithKernel(const Bindings& b, uint32_t x, uint32_t y) {
    zentrolithKernel(static_cast<float*>(b.buffers[0]), static_cast<const float*>(b.buffers[1]),
                     *static_cast<const GpuPatternParams*>(b.buffers[2]),
                     *static_cast<const int*>(b.bytes[3]), *static_cast<const int*>(b.bytes[4]),
                     uint2{x, y});
}

const KernelFunction kKernels[] = {{"zentrolithKernel", runZentrolithKernel}};

}  // namespace

const KernelFunction* builtinKernels(int& count) {
    count = (int)(sizeof kKernels / sizeof kKernels[0]);
    return kKernels;
}

const KernelFunction* findBuiltinKernel(const std::string& name) {
    for (const KernelFunction& k : kKernels)
        if (name == k.name) return &k;
    return nullptr;
}

}  // namespace metal_standin
