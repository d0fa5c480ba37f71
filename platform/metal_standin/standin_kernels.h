// The compute functions built into this program for the stand-in device: the kernel's Metal source
// compiled as C++, each with a trampoline from the encoder's bindings.
#pragma once

#include <cstdint>
#include <string>

namespace metal_standin {

constexpr int kMaxBindings = 31;

// What an encoder bound, by index: buffer contents, and inline bytes.
struct Bindings {
    void* buffers[kMaxBindings];
    const void* bytes[kMaxBindings];
};

// Runs one thread of the function at grid position (x, y).
using KernelEntry = void (*)(const Bindings& bindings, uint32_t x, uint32_t y);

struct KernelFunction {
    const char* name;
    KernelEntry entry;
};

// The program's functions, and the one of that name (null if none).
const KernelFunction* builtinKernels(int& count);
const KernelFunction* findBuiltinKernel(const std::string& name);

}  // namespace metal_standin
