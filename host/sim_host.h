// A simulated After Effects: loads a plug-in module and sends it commands with the host's records,
// serving suites from a registry in which a test can remove any suite. Its other jobs are parts of
// their own: what the plug-in did (record), the composition the effect sits in (comp) with the
// handles the host hands out for it (compHandles), and the faults a test injects (faults).
//
// One host is active per process at a time: the suites' functions are plain C functions with no
// context argument, so they reach the host through the process-wide active host. Renders may be
// sent from several threads at once, each with its own records (newRecords()); every part the
// suites change keeps its own lock or atomics.
#pragma once

#include <string>

#include "AE_EffectCB.h"
#include "AE_EffectCBSuites.h"
#include "AE_GeneralPlug.h"
#include "comp_handles.h"
#include "injected_faults.h"
#include "plugin_module.h"
#include "plugin_record.h"
#include "sim_comp.h"
#include "sim_worlds.h"
#include "suite_registry.h"

namespace simhost {

// Application codes the host can pose as.
constexpr A_long kAfterEffectsApplId = 0x46585443;  // 'FXTC'
constexpr A_long kPremiereProApplId = 0x50724D72;   // 'PrMr'

// The plug-in interface version the host reports.
constexpr A_short kSpecVersionMajor = 13;
constexpr A_short kSpecVersionMinor = 28;

// The records of one command, owned by the caller.
struct CommandRecords {
    PF_InData in{};
    PF_OutData out{};
};

class SimHost {
public:
    SimHost();
    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // The one host active in this process; what the host's suites and callbacks reach.
    static SimHost& active();

    // The module. Throws std::runtime_error when it cannot be loaded.
    void loadPlugin(const std::string& path);
    const PluginModule& plugin() const { return module; }

    // The in-data every new command starts from; tests may change it (application code, time,
    // downsample factors) before making records.
    PF_InData inTemplate{};
    CommandRecords newRecords() const;

    // Sends one command to the loaded module's EffectMain.
    PF_Err send(PF_Cmd cmd, CommandRecords& records, PF_ParamDef** params = nullptr,
                PF_LayerDef* output = nullptr, void* extra = nullptr);

    SuiteRegistry& suites() { return registry; }
    const SuiteRegistry& suites() const { return registry; }

    // The effect instance handle the host passes as effect_ref.
    PF_ProgPtr effectRef() const;

    PluginRecord record;
    // The composition the effect sits in; set it up before sending commands.
    SimComposition comp;
    CompHandles compHandles{comp};
    InjectedFaults faults;

private:
    PluginModule module;
    SuiteRegistry registry;
    SPBasicSuite basicSuite{};
    PF_UtilCallbacks utilCallbacks{};
    char effectInstance = 0;  // its address is the effect_ref
};

}  // namespace simhost
