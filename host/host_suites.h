// The suites and callbacks the simulated host serves (internal to the host library).
#pragma once

#include "AE_EffectCB.h"
#include "suite_registry.h"

namespace simhost {

void addHostSuites(SuiteRegistry& registry);
// The tables of the host's records, each with traps in the slots the host does not serve.
PF_UtilCallbacks hostUtilCallbacks();
PF_InteractCallbacks hostInteractCallbacks();
SPBasicSuite hostBasicSuite();
SPErr hostAcquireSuite(const char* name, int32_t version, const void** suite);
SPErr hostReleaseSuite(const char* name, int32_t version);
PF_Err hostAddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);

}  // namespace simhost
