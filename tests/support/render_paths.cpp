#include "render_paths.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/metal_standin/metal_standin.h"
#include "sim_params.h"
#include "sim_worlds.h"

namespace render_paths {

namespace {

// Calls the module's entry point directly with the records' in and out data, going around the
// host's own dispatch; params and output stay null for commands that take neither, and the last
// argument is always null.
PF_Err sendTo(const simhost::PluginModule& module, PF_Cmd cmd, simhost::CommandRecords& records,
              PF_ParamDef** params = nullptr, PF_LayerDef* output = nullptr) {
    return module.effectMain(cmd, &records.in, &records.out, params, output, nullptr);
}

}  // namespace

std::string openRenderPaths(simhost::SimHost& host, const std::string& pluginPath, RenderPaths& paths) {
    // The host's module must never see a device, nor the copy before it is set up on purpose.
    unsetenv(metal_standin::kDeviceSwitch);
    host.loadPlugin(pluginPath);

    // mkdtemp rewrites the trailing XXXXXX in place, so the name must be a writable array, and the
    // folder's real name is read back from it.
    char pattern[] = "/tmp/zentrolith-gpu-copy-XXXXXX";
    if (!mkdtemp(pattern)) return "cannot make a folder for the module's copy";
    // Set as soon as the folder exists, so closeRenderPaths can remove it whichever later step
    // fails.
    paths.copyDirectory = pattern;
    // A new file, not a link: the loader would hand back the module already loaded from it.
    const std::filesystem::path copy = std::filesystem::path(paths.copyDirectory) / "Zentrolith.so";
    std::error_code failed;
    std::filesystem::copy_file(pluginPath, copy, failed);
    if (failed) return "cannot copy the module: " + failed.message();
    std::string error;
    // On failure loadPluginModule leaves its reason in error, which is returned as is.
    if (!simhost::loadPluginModule(copy.string(), paths.gpuCopy, error)) return error;

    simhost::CommandRecords records = host.newRecords();
    // Parameter setup reaches only the host's module; the copy's render below takes its parameters
    // from the host's declarations.
    if (host.send(PF_Cmd_GLOBAL_SETUP, records) != PF_Err_NONE) return "global setup failed";
    records = host.newRecords();
    if (host.send(PF_Cmd_PARAMS_SETUP, records) != PF_Err_NONE) return "parameter setup failed";
    records = host.newRecords();
    if (sendTo(paths.gpuCopy, PF_Cmd_GLOBAL_SETUP, records) != PF_Err_NONE)
        return "global setup of the copy failed";

    // One float pixel each way is enough to make the copy's render reach its GPU set-up.
    auto input = simhost::makeWorld(simhost::PixelDepth::Float, 1, 1);
    auto output = simhost::makeWorld(simhost::PixelDepth::Float, 1, 1);
    simhost::ParamArray params = simhost::defaultParamArray(host.record.declaredParams(), input->def);
    setenv(metal_standin::kDeviceSwitch, "1", 1);
    records = host.newRecords();
    const PF_Err err = sendTo(paths.gpuCopy, PF_Cmd_RENDER, records, params.data(), &output->def);
    // Withdrawn whatever the render answered, so every return from here on leaves the environment
    // without the switch, as the earlier returns already do.
    unsetenv(metal_standin::kDeviceSwitch);
    return err == PF_Err_NONE ? "" : "the copy's first render failed";
}

PF_Err sendRender(simhost::SimHost& host, RenderPaths& paths, Path path, simhost::CommandRecords& records,
                  PF_ParamDef** params, PF_LayerDef* output) {
    // Only Path::Gpu goes to the copy; every other value renders through the host's module.
    if (path == Path::Gpu) return sendTo(paths.gpuCopy, PF_Cmd_RENDER, records, params, output);
    return host.send(PF_Cmd_RENDER, records, params, output);
}

void closeRenderPaths(simhost::SimHost& host, RenderPaths& paths) {
    // effectMain is null when the copy was never loaded, so setdown reaches only a loaded copy;
    // its answer is ignored.
    if (paths.gpuCopy.effectMain) {
        simhost::CommandRecords records = host.newRecords();
        sendTo(paths.gpuCopy, PF_Cmd_GLOBAL_SETDOWN, records);
    }
    simhost::unloadPluginModule(paths.gpuCopy);
    // Empty when no folder was made or it was already removed; clearing it makes a second call
    // skip the removal, and the error_code form keeps a failed removal from throwing.
    if (!paths.copyDirectory.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(paths.copyDirectory, ignored);
        paths.copyDirectory.clear();
    }
}

}  // namespace render_paths
