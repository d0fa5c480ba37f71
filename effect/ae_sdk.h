// The one place that chooses the After Effects SDK: the real one when the build is pointed at it
// (-DZENTROLITH_AE_SDK=<dir>), our stand-in otherwise. Both provide the same header names; nothing
// else includes SDK headers directly.
#pragma once

#if defined(ZENTROLITH_REAL_AE_SDK)
#include "AE_Macros.h"
#endif
#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectCBSuites.h"
#include "AE_GeneralPlug.h"
#include "AEGP_SuiteHandler.h"
