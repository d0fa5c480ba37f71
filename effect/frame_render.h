// The body of the render command: parameters, camera and pixel format into one frame of pixels.
#pragma once

#include "effect/ae_sdk.h"

// Always answers PF_Err_NONE: whatever cannot be read keeps its default and a failed GPU attempt
// falls back to the CPU renderer.
PF_Err renderFrame(PF_InData* in_data, PF_ParamDef* params[], PF_LayerDef* output);
