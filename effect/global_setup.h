// Global setup and setdown: the answers the host reads once per process, and the registration.
#pragma once

#include "effect/ae_sdk.h"

// Pins the module in the process, answers the version and the flags, then registers with the host's plug-in services (not in
// Premiere Pro). A missing suite or a failed registration leaves pluginId as it was; never fails.
PF_Err globalSetup(const PF_InData* in_data, PF_OutData* out_data);

// Returns process-wide resources; pluginId is kept.
PF_Err globalSetdown();
