// Not yet filled in: the parameter table lands with the render settings that read it.
#include "effect/effect_params.h"

PF_Err addEffectParams(PF_InData*, PF_OutData*) { return PF_Err_NONE; }
