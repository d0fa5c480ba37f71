// A loadable module with its own copy of the GPU backend and of the stand-in device, for the bundle
// tests: copied into bundle layouts, it sets up the GPU from wherever it lies.
#include <string>
#include <vector>

#include "probe_module.h"

#include "gpu/gpu_setup.h"
#include "platform/metal_standin/metal_standin.h"

namespace {

std::string gLog;
std::string gAnswer;

void keepLine(const std::string& line, void*) { gLog += line + "\n"; }

}  // namespace

extern "C" {

// Sets up in a fresh cycle on a machine with a device and the given traits.
int probeSetUp(int traits) {
    releaseGpu();
    metal_standin::Machine m;
    m.hasDevice = true;
    m.noDefaultLibrary = (traits & kProbeDefaultLibrary) == 0;
    m.bundleHasNoLibrary = (traits & kProbeBundleHasNoLibrary) != 0;
    m.libraryFilesDamaged = (traits & kProbeLibraryFilesDamaged) != 0;
    metal_standin::configure(m);
    gLog.clear();
    metal_standin::setLogSink(keepLine, nullptr);
    return initGpu() ? 1 : 0;
}

// The directories asked for as bundles, one a line.
const char* probeBundlesAsked() {
    gAnswer.clear();
    for (const std::string& p : metal_standin::bundlePathsAsked()) gAnswer += p + "\n";
    return gAnswer.c_str();
}

const char* probeLibraryPath() {
    gAnswer = metal_standin::lastLibraryPath();
    return gAnswer.c_str();
}

const char* probeLog() { return gLog.c_str(); }

void probeRelease() { releaseGpu(); }

}  // extern "C"
