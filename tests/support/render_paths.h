// Both roads a frame can take through the plug-in module, open side by side in one process: the
// simulated host's own module, which finds no GPU device and renders every frame on the CPU, and a
// private copy of the same file whose GPU set-up found the stand-in device, so that it offers every
// frame to the GPU.
//
// A copy is needed because each loaded module keeps its own GPU state, and the stand-in decides
// from the environment whether the machine has a device until that state is settled: the copy is
// set up while the environment asks for a device, then the request is withdrawn. From then on the
// copy answers from its settled state and the host's module probes, finds nothing and stays on the
// CPU. Neither reads the environment again while frames render, so renders may run on any threads.
#pragma once

#include <string>

#include "sim_host.h"

namespace render_paths {

enum class Path { Cpu, Gpu };

struct RenderPaths {
    simhost::PluginModule gpuCopy;
    std::string copyDirectory;
};

// Loads pluginPath into host as its module and copies it to a private file that is loaded beside
// it; sends global setup to both and parameter setup to the host's module, then sets up the copy's
// GPU by rendering one pixel through it (its set-up line goes to standard error). Leaves the
// environment without the stand-in's device switch. Answers "" or what failed.
std::string openRenderPaths(simhost::SimHost& host, const std::string& pluginPath, RenderPaths& paths);

// One render command through the module of the path.
PF_Err sendRender(simhost::SimHost& host, RenderPaths& paths, Path path, simhost::CommandRecords& records,
                  PF_ParamDef** params, PF_LayerDef* output);

// Sends global setdown to the copy, unloads it and removes its file; the host keeps its module.
void closeRenderPaths(simhost::SimHost& host, RenderPaths& paths);

}  // namespace render_paths
