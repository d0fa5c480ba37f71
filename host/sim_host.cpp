/*
 * Builds the single active simulated host. The constructor claims a process-wide slot, registers
 * the host suites and fills an in-data template with the host's callback tables, version and
 * default times. newRecords copies that template for each command, and send passes the copy to the
 * loaded plug-in's EffectMain. Host callbacks reach their host through active(), which is why only
 * one host may exist at a time.
 */
#include "sim_host.h"

#include <atomic>
#include <stdexcept>

#include "host_suites.h"
#include "suite_traps.h"

namespace simhost {

namespace {
std::atomic<SimHost*> activeHost{nullptr};
}

SimHost::SimHost() {
    SimHost* expected = nullptr;
    // compare_exchange_strong succeeds only while the slot is null, so a second host throws before
    // touching any state.
    if (!activeHost.compare_exchange_strong(expected, this))
        throw std::logic_error("only one simulated host may be active at a time");
    clearTrapHits();
    addHostSuites(registry);
    basicSuite = hostBasicSuite();
    utilCallbacks = hostUtilCallbacks();

    inTemplate.inter = hostInteractCallbacks();
    inTemplate.utils = &utilCallbacks;
    // The effect ref is the address of this host's effectInstance member, so it stays fixed for as
    // long as the host lives.
    inTemplate.effect_ref = effectRef();
    inTemplate.version = PF_SpecVersion{kSpecVersionMajor, kSpecVersionMinor};
    inTemplate.appl_id = kAfterEffectsApplId;
    inTemplate.current_time = 0;
    inTemplate.time_step = 1;
    inTemplate.local_time_step = 1;
    // With time_scale 24 and steps of 1, each frame lasts 1/24 s, and current_time 0 is the first
    // frame.
    inTemplate.time_scale = 24;
    inTemplate.downsample_x = PF_RationalScale{1, 1};
    inTemplate.downsample_y = PF_RationalScale{1, 1};
    inTemplate.pixel_aspect_ratio = PF_RationalScale{1, 1};
    inTemplate.pica_basicP = &basicSuite;
}

SimHost::~SimHost() {
    unloadPluginModule(module);
    activeHost = nullptr;
}

SimHost& SimHost::active() {
    SimHost* host = activeHost.load();
    if (!host) throw std::logic_error("a host callback ran with no simulated host active");
    return *host;
}

void SimHost::loadPlugin(const std::string& path) {
    std::string error;
    unloadPluginModule(module);
    if (!loadPluginModule(path, module, error))
        throw std::runtime_error("cannot load " + path + ": " + error);
}

PF_ProgPtr SimHost::effectRef() const {
    return reinterpret_cast<PF_ProgPtr>(const_cast<char*>(&effectInstance));
}

CommandRecords SimHost::newRecords() const {
    CommandRecords r;
    r.in = inTemplate;
    return r;
}

PF_Err SimHost::send(PF_Cmd cmd, CommandRecords& records, PF_ParamDef** params, PF_LayerDef* output,
                     void* extra) {
    if (!module.effectMain) throw std::logic_error("no plug-in loaded");
    return module.effectMain(cmd, &records.in, &records.out, params, output, extra);
}

}  // namespace simhost
