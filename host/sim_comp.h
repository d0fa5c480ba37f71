// The composition a simulated effect sits in: its size, its layers from the top of the stack down
// (cameras among them, with their transforms and zoom), the layer the effect is applied to and the
// camera the host names for the effect. Tests set it up before sending a command; the host's suites
// only read it.
#pragma once

#include <vector>

#include "AE_GeneralPlug.h"

namespace simhost {

inline A_Matrix4 identityMatrix() {
    A_Matrix4 m{};
    for (int i = 0; i < 4; ++i) m.mat[i][i] = 1.0;
    return m;
}

struct SimLayer {
    AEGP_ObjectType objectType = AEGP_ObjectType_AV;
    AEGP_LayerFlags flags = AEGP_LayerFlag_VIDEO_ACTIVE;
    A_Matrix4 toWorld = identityMatrix();  // rows: the layer's x, y, z axes, then its position
    bool transformReadable = true;         // false: the transform read fails
    bool hasZoomStream = true;             // false: no zoom stream is handed out
    double zoom = 0.0;
    bool zoomReadable = true;  // false: reading the zoom's value fails
};

inline SimLayer cameraLayer(const A_Matrix4& toWorld, double zoom) {
    SimLayer l;
    l.objectType = AEGP_ObjectType_CAMERA;
    l.toWorld = toWorld;
    l.zoom = zoom;
    return l;
}

struct SimComposition {
    A_long width = 1920;
    A_long height = 1080;
    std::vector<SimLayer> layers;  // index 0 is the top of the stack
    int effectLayer = -1;          // the layer the effect is applied to; -1: the host answers none
    int effectCamera = -1;         // the camera the host names for the effect; -1: none
    bool parentCompKnown = true;   // false: the host answers no composition for a layer
    bool hasItem = true;           // false: the host answers no item for the composition
    A_long timeOffset = 0;         // composition time = the effect's time + this, same time scale
};

}  // namespace simhost
