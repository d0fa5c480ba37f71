#include "effect/global_setup.h"

#include "effect/effect_identity.h"
#include "effect/gpu_release.h"
#include "effect/host_application.h"
#include "effect/module_pin.h"
#include "effect/plugin_id.h"

namespace {

void registerWithHost(const PF_InData* in_data) {
    SPBasicSuite* basic = in_data->pica_basicP;
    if (!basic) return;
    // Only the pointer decides: the acquire's result code is not needed.
    const AEGP_UtilitySuite6* utility = nullptr;
    basic->AcquireSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion6,
                        reinterpret_cast<const void**>(&utility));
    if (!utility) return;
    // A failed registration leaves whatever the host wrote; the render then keeps its default camera.
    utility->AEGP_RegisterWithAEGP(nullptr, kEffectName, &pluginId);
    basic->ReleaseSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion6);
}

}  // namespace

PF_Err globalSetup(const PF_InData* in_data, PF_OutData* out_data) {
    // The OpenMP runtime linked into the module keeps idle worker threads in the module's code after a
    // render; a host that unloads the module while the process goes on would pull it from under them.
    // Pinned, the module stays until the process ends; should the system refuse, nothing else changes.
    pinModule();
    out_data->my_version = kEffectVersion;
    out_data->out_flags = kEffectOutFlags;
    out_data->out_flags2 = kEffectOutFlags2;
    if (!isPremierePro(in_data)) registerWithHost(in_data);
    return PF_Err_NONE;
}

PF_Err globalSetdown() {
    releaseGpuAtSetdown();
    return PF_Err_NONE;
}
