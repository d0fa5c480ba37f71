// The first step of every render: the parameters of the frame into the renderer's units.
#pragma once

#include "effect/ae_sdk.h"
#include "renderer/shade/records.h"

// Every parameter field and the output size of a RenderSettings, from params (indexed by ParamIndex),
// the downsample factors of in_data and the output world. Every other field, the camera among them,
// is zero. Reads the three records only; calls nothing of the host.
RenderSettings readRenderSettings(PF_ParamDef* params[], const PF_InData* in_data,
                                  const PF_LayerDef* output);
