// The camera through which a frame sees the pattern: the composition's camera at the frame's time,
// or a default one.
#pragma once

#include "effect/ae_sdk.h"
#include "effect/plugin_id.h"
#include "renderer/shade/records.h"

// The default camera: at the origin, axes along the world's, a 60-degree field of view.
void setDefaultCamera(RenderSettings& settings);

// Writes camPos, camAxisX, camAxisY, camAxisZ and fov of settings: from the camera the host names
// for the effect, else from the composition's first camera layer with its video switch on, else the
// default camera. The field of view comes from that camera's zoom and the composition's width. In
// Premiere Pro, and without a plug-in id, the default camera stands and no suite is acquired.
// Every suite, stream and stream value obtained is released before it returns; nothing fails.
void fetchCompCamera(const PF_InData* in_data, AEGP_PluginID pluginId, RenderSettings& settings);
