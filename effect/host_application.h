// Which application is hosting the effect.
#pragma once

#include "effect/ae_sdk.h"

// Premiere Pro's application code 'PrMr'. It loads the same plug-in but offers none of After
// Effects' plug-in services: no registration, no About text, no composition camera.
constexpr A_long kPremiereProApplId = 0x50724D72;

inline bool isPremierePro(const PF_InData* in_data) { return in_data->appl_id == kPremiereProApplId; }
