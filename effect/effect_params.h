// The effect's parameters: their positions in the host's parameter array, and their declaration.
#pragma once

#include "effect/ae_sdk.h"

// Declares the effect's parameters to the host in order, then answers their count in num_params.
// The first error of the host's add_param is returned unchanged, with num_params untouched.
PF_Err addEffectParams(PF_InData* in_data, PF_OutData* out_data);
