// The About box.
#pragma once

#include "effect/ae_sdk.h"

// Writes "Zentrolith v1.0" and the description into return_msg (not in Premiere Pro). Throws
// PF_Err_BAD_CALLBACK_PARAM when the host's string suite cannot be had; nothing is written then.
PF_Err about(const PF_InData* in_data, PF_OutData* out_data);
