// The body of the entry point: one handler per command, and the one place where failures thrown
// inside a command are turned into the host's error codes.
#pragma once

#include "effect/ae_sdk.h"

PF_Err dispatchCommand(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                       PF_LayerDef* output, void* extra) noexcept;
