#include "gpu/gpu_setup.h"

#include <mutex>
#include <string>

#include "gpu/autorelease_pool.h"
#include "gpu/bundle_walk.h"
#include "gpu/gpu_state.h"
#include "gpu/metal_bridge.h"

metal_bridge::Device* gpuDevice = nullptr;
metal_bridge::Pipeline* gpuPipeline = nullptr;
metal_bridge::Queue* gpuQueue = nullptr;

namespace {

// Guards the three objects above and the two flags; held for the whole set-up, so that it runs
// exactly once per cycle however many renders reach it together.
std::mutex gpuSetupMutex;
bool gpuInitAttempted = false;
bool gpuReady = false;

void logGpu(const char* format, const char* object = nullptr) {
    metal_bridge::logLine(format, object);
}

void logGpu(const char* format, metal_bridge::Error* error) {
    const std::string description = error ? metal_bridge::errorDescription(error) : std::string();
    metal_bridge::logLine(format, error ? description.c_str() : nullptr);
}

// The library the plug-in bundle carries, or null (no bundle, no such resource, or a load that
// failed, whose error is left in *error).
metal_bridge::Library* bundleLibrary(metal_bridge::Error** error) {
    metal_bridge::Bundle* bundle = findPluginBundle();
    if (!bundle) return nullptr;
    std::string path;
    if (!metal_bridge::pathForResource(bundle, "default", "metallib", path)) return nullptr;
    return metal_bridge::newLibraryWithFile(gpuDevice, path, error);
}

// The set-up proper; the caller holds the mutex and has marked the attempt.
bool setUpGpu() {
    using namespace metal_bridge;
    AutoreleasePool pool;

    gpuDevice = createSystemDefaultDevice();
    if (!gpuDevice) {
        logGpu("[Zentrolith GPU] No Metal device available");
        return false;
    }

    // A damaged library in the bundle is not worth a line when the program's own library serves.
    Error* error = nullptr;
    Library* library = bundleLibrary(&error);
    if (!library) library = newDefaultLibrary(gpuDevice);
    if (!library) {
        logGpu("[Zentrolith GPU] Failed to load Metal library: %@", error);
        return false;
    }

    Function* function = newFunctionWithName(library, "zentrolithKernel");
    if (!function) {
        release(library);
        logGpu("[Zentrolith GPU] Kernel function 'zentrolithKernel' not found");
        return false;
    }
    gpuPipeline = newComputePipelineState(gpuDevice, function, &error);
    release(function);
    release(library);
    if (!gpuPipeline) {
        logGpu("[Zentrolith GPU] Failed to create pipeline: %@", error);
        return false;
    }

    gpuQueue = newCommandQueue(gpuDevice);
    if (!gpuQueue) {
        logGpu("[Zentrolith GPU] Failed to create command queue");
        return false;
    }

    gpuReady = true;
    logGpu("[Zentrolith GPU] Metal initialized: %@", deviceName(gpuDevice).c_str());
    return true;
}

}  // namespace

bool gpuAvailable() {
    {
        std::lock_guard<std::mutex> lock(gpuSetupMutex);
        if (gpuInitAttempted) return gpuReady;
    }
    // Before set-up, a probe for a device that keeps nothing; it needs no lock.
    metal_bridge::Device* device = metal_bridge::createSystemDefaultDevice();
    if (!device) return false;
    metal_bridge::release(device);
    return true;
}

bool initGpu() {
    std::lock_guard<std::mutex> lock(gpuSetupMutex);
    if (gpuInitAttempted) return gpuReady;
    gpuInitAttempted = true;
    gpuReady = false;
    return setUpGpu();
}

void releaseGpu() {
    std::lock_guard<std::mutex> lock(gpuSetupMutex);
    if (gpuQueue) metal_bridge::release(gpuQueue);
    if (gpuPipeline) metal_bridge::release(gpuPipeline);
    if (gpuDevice) metal_bridge::release(gpuDevice);
    gpuQueue = nullptr;
    gpuPipeline = nullptr;
    gpuDevice = nullptr;
    gpuInitAttempted = false;
    gpuReady = false;
}
