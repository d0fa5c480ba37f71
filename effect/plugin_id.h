// The id the host hands out when global setup registers the effect with its plug-in services.
#pragma once

#include "effect/ae_sdk.h"

// Zero until a registration succeeds (and always in Premiere Pro). Written only by global setup,
// which the host never runs alongside a render; read by renders, which fetch the composition camera
// only when it is non-zero.
extern AEGP_PluginID pluginId;
