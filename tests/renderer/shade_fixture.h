// A frame for renderer tests: the effect's default settings seen through the default camera. Tests
// change the settings, then build the context with the frame render's own derivation.
#pragma once

#include <string>

#include "effect/ae_sdk.h"
#include "renderer/default_settings.h"
#include "renderer/frame_values.h"
#include "renderer/shade/records.h"

// A world over the given pixels; the host's other fields stay zero.
inline PF_LayerDef worldOver(void* data, A_long rowbytes, A_long width, A_long height) {
    PF_LayerDef w{};
    w.data = data;
    w.rowbytes = rowbytes;
    w.width = width;
    w.height = height;
    return w;
}

// Small frames unless a test asks for another size.
inline RenderSettings defaultSettings(int width = 64, int height = 48) {
    return defaultRenderSettings(width, height);
}

// The settings must outlive the context, which refers to them.
inline ShadeContext contextFor(const RenderSettings& s) { return makeShadeContext(s, deriveFrameValues(s)); }

// A case's `what` text as a test-name suffix (letters and digits kept, the rest as '_'). Printed as
// the parameter, it keeps test names readable and free of the bytes of the case's pointers.
inline std::string caseLabel(const char* what) {
    std::string name;
    for (const char* c = what; *c; ++c) {
        const bool keep = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        name += keep ? *c : '_';
    }
    return name;
}
