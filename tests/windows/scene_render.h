// Renders a scene of the table through EffectMain of a loaded plug-in module on the simulated host.
#pragma once

#include <cstdint>
#include <vector>

#include "scene_table.h"
#include "sim_host.h"

// Sets the host's composition up (size, a camera layer) and sends global setup and parameter setup
// to the loaded module; the declared parameters are then in host.record.declaredParams().
PF_Err prepareSceneHost(simhost::SimHost& host);

struct SceneFrame {
    PF_Err err = PF_Err_NONE;
    bool paddingIntact = false;  // nothing written outside the output's pixels
    std::vector<uint8_t> pixels;  // rows packed top to bottom, native byte order
};

SceneFrame renderScene(simhost::SimHost& host, const Scene& scene);
