// Who the effect is: the strings and numbers that the host sees at load time (property list),
// at global setup and in the About box. One definition, so the three cannot drift apart.
#pragma once

#include "effect/ae_sdk.h"

constexpr const char* kEffectName = "Zentrolith";
constexpr const char* kEffectMatchName = "Mirel_Zentrolith";
constexpr const char* kEffectCategory = "Generate";
constexpr const char* kEffectDescription = "3D geometric pattern generator.";
constexpr const char* kEffectEntryPoint = "EffectMain";

constexpr int kEffectMajorVersion = 1;
constexpr int kEffectMinorVersion = 0;
constexpr int kEffectBugVersion = 0;
constexpr int kEffectBuild = 1;

constexpr A_u_long kEffectVersion =
    PF_VERSION(kEffectMajorVersion, kEffectMinorVersion, kEffectBugVersion, PF_Stage_DEVELOP, kEffectBuild);

// The output depends on the camera and composition, not only on the parameters; 16-bit worlds are
// rendered natively.
constexpr A_long kEffectOutFlags = PF_OutFlag_NON_PARAM_VARY | PF_OutFlag_DEEP_COLOR_AWARE;
constexpr A_long kEffectOutFlags2 =
    PF_OutFlag2_I_USE_3D_CAMERA | PF_OutFlag2_SUPPORTS_THREADED_RENDERING;
