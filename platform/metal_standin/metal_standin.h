// Control of the stand-in Metal device, for tests and the tools that drive the plug-in on machines
// without Metal: what the machine has, which of the platform's failures it shows, where its log lines
// go, and what it was asked to do.
//
// The stand-in's state belongs to the module that links it, like the platform's objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace metal_standin {

// The environment variable that gives the machine a device while nothing has been configured:
// "1" gives it one. Otherwise it has none, as a machine without Metal, and every frame renders on
// the CPU as in the Windows build.
constexpr const char* kDeviceSwitch = "ZENTROLITH_STANDIN_GPU";

// The machine the stand-in pretends to be. By default it has no device, as a machine without Metal.
struct Machine {
    bool hasDevice = false;
    bool bundleHasNoLibrary = false;    // bundles hold no resources
    bool libraryFilesDamaged = false;   // every library file fails to load, with an error
    bool noDefaultLibrary = false;      // the program has no built-in library
    bool librariesLackKernel = false;   // no library holds any function
    bool pipelineFails = false;         // with an error
    bool queueFails = false;
    bool newBuffersFail = false;        // buffers made by length
    int copiedBufferFailsAt = 0;        // the n-th buffer copied from bytes after configure() fails; 0 none
    bool noCommandBuffer = false;       // queues give no command buffer
    bool commandBuffersFail = false;    // runs stop half way and end with the error status
};

// Sets the machine (from then on the environment is not looked at), forgets the counters and the
// recorded paths.
void configure(const Machine& machine);

// Back to the machine the environment describes, as before the first configure().
void followEnvironment();

// What the stand-in has done since configure().
struct Counters {
    int64_t devicesCreated;        // probes and set-ups alike
    int64_t pipelinesCreated;
    int64_t buffersWrapped;        // memory accepted without copying
    int64_t buffersMade;           // by length
    int64_t buffersCopied;         // from bytes
    int64_t dispatches;            // grids run
    int64_t autoreleasedWithoutPool;
    int64_t liveObjects;           // every object not yet freed, whenever made
};
Counters counters();

// Directories bundleWithPath: was asked for, in order, and the file the last library came from
// ("" for none, "default" for the program's built-in library).
std::vector<std::string> bundlePathsAsked();
std::string lastLibraryPath();

// Where log lines go; null sends them to standard error.
using LogSink = void (*)(const std::string& line, void* context);
void setLogSink(LogSink sink, void* context);

// The contents of a library file that holds the named functions. A library file is text: the first
// line names the format, each further line one function; anything else is a damaged library.
std::string libraryFileContents(const std::vector<std::string>& functionNames);

// The name the device reports.
constexpr const char* kDeviceName = "Zentrolith Stand-in CPU Device";

}  // namespace metal_standin
