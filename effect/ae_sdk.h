// The one place that chooses the After Effects SDK: the real one when the build is pointed at it
// (-DZENTROLITH_AE_SDK=<dir>), our stand-in otherwise. Nothing else includes SDK headers directly.
#pragma once

#include "AE_Effect.h"
