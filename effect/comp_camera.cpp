#include "effect/comp_camera.h"

#include <cmath>

#include "effect/host_application.h"
#include "effect/value_conversions.h"

namespace {

constexpr float kDefaultFov = 1.0471976f;  // 60 degrees
constexpr A_long kDefaultCompWidth = 1920;
constexpr A_long kDefaultCompHeight = 1080;

// Below this zoom the angle of view is taken as meaningless.
constexpr float kMinZoom = 0.001f;

// The suites of one call, each null when the host did not hand it out.
struct CameraSuites {
    const AEGP_PFInterfaceSuite1* effect = nullptr;
    const AEGP_LayerSuite9* layer = nullptr;
    const AEGP_StreamSuite6* stream = nullptr;
    const AEGP_CompSuite12* comp = nullptr;
    const AEGP_ItemSuite9* item = nullptr;
};

template <typename Suite>
const Suite* acquireSuite(SPBasicSuite* basic, const char* name, int32_t version) {
    const Suite* suite = nullptr;
    basic->AcquireSuite(name, version, reinterpret_cast<const void**>(&suite));
    return suite;
}

void releaseSuites(SPBasicSuite* basic, const CameraSuites& s) {
    if (s.layer) basic->ReleaseSuite(kAEGPLayerSuite, kAEGPLayerSuiteVersion9);
    if (s.stream) basic->ReleaseSuite(kAEGPStreamSuite, kAEGPStreamSuiteVersion6);
    if (s.comp) basic->ReleaseSuite(kAEGPCompSuite, kAEGPCompSuiteVersion12);
    if (s.item) basic->ReleaseSuite(kAEGPItemSuite, kAEGPItemSuiteVersion9);
    basic->ReleaseSuite(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
}

void copyRow(const A_Matrix4& m, int row, float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = narrowToFloat(m.mat[row][i]);
}

// The layer-to-world matrix maps the camera's own axes to world space, one row each, and its last
// row is the camera's position. Taken as it is: a scaled camera gives scaled axes. False (settings
// untouched) when the host cannot give the transform.
bool readCameraTransform(const AEGP_LayerSuite9* layers, AEGP_LayerH camera, const A_Time& compTime,
                         RenderSettings& settings) {
    A_Matrix4 m{};
    if (layers->AEGP_GetLayerToWorldXform(camera, &compTime, &m) != A_Err_NONE) return false;
    copyRow(m, 0, settings.camAxisX);
    copyRow(m, 1, settings.camAxisY);
    copyRow(m, 2, settings.camAxisZ);
    copyRow(m, 3, settings.camPos);
    return true;
}

// The effect's layer's composition, or null.
AEGP_CompH effectComp(const CameraSuites& s, PF_ProgPtr effect_ref) {
    AEGP_LayerH effectLayer = nullptr;
    s.effect->AEGP_GetEffectLayer(effect_ref, &effectLayer);
    if (!effectLayer) return nullptr;
    AEGP_CompH comp = nullptr;
    s.layer->AEGP_GetLayerParentComp(effectLayer, &comp);
    return comp;
}

// The first camera layer from the top whose video is on, or null.
AEGP_LayerH firstActiveCamera(const CameraSuites& s, PF_ProgPtr effect_ref) {
    const AEGP_CompH comp = effectComp(s, effect_ref);
    if (!comp) return nullptr;
    A_long count = 0;
    s.layer->AEGP_GetCompNumLayers(comp, &count);
    for (A_long i = 0; i < count; ++i) {
        AEGP_LayerH layer = nullptr;
        s.layer->AEGP_GetCompLayerByIndex(comp, i, &layer);
        if (!layer) continue;
        AEGP_ObjectType type = AEGP_ObjectType_NONE;
        s.layer->AEGP_GetLayerObjectType(layer, &type);
        if (type != AEGP_ObjectType_CAMERA) continue;
        AEGP_LayerFlags flags = AEGP_LayerFlag_NONE;
        s.layer->AEGP_GetLayerFlags(layer, &flags);
        if (flags & AEGP_LayerFlag_VIDEO_ACTIVE) return layer;
    }
    return nullptr;
}

// The composition's width, or the default when any step cannot be answered.
A_long compWidth(const CameraSuites& s, PF_ProgPtr effect_ref) {
    A_long width = kDefaultCompWidth, height = kDefaultCompHeight;
    const AEGP_CompH comp = effectComp(s, effect_ref);
    if (!comp) return width;
    AEGP_ItemH item = nullptr;
    s.comp->AEGP_GetItemFromComp(comp, &item);
    if (!item) return width;
    s.item->AEGP_GetItemDimensions(item, &width, &height);
    return width;  // the height never reaches the frame
}

// The camera's angle of view across the composition's width, from its zoom (the distance at which
// the composition's width fills the view); 60 degrees when the zoom cannot be had or is not positive.
float fovFromZoom(const CameraSuites& s, AEGP_PluginID pluginId, AEGP_LayerH camera,
                  const A_Time& compTime, A_long width) {
    AEGP_StreamRefH stream = nullptr;
    s.stream->AEGP_GetNewLayerStream(pluginId, camera, AEGP_LayerStream_ZOOM, &stream);
    if (!stream) return kDefaultFov;
    float fov = kDefaultFov;
    AEGP_StreamValue2 value{};
    if (s.stream->AEGP_GetNewStreamValue(pluginId, stream, AEGP_LTimeMode_CompTime, &compTime, false,
                                         &value) == A_Err_NONE) {
        const float zoom = narrowToFloat(value.val.one_d);
        if (zoom > kMinZoom) fov = 2.0f * std::atan(static_cast<float>(width) / (2.0f * zoom));
        s.stream->AEGP_DisposeStreamValue(&value);
    }
    s.stream->AEGP_DisposeStream(stream);
    return fov;
}

}  // namespace

void setDefaultCamera(RenderSettings& settings) {
    for (int i = 0; i < 3; ++i) {
        settings.camPos[i] = 0.0f;
        settings.camAxisX[i] = i == 0 ? 1.0f : 0.0f;
        settings.camAxisY[i] = i == 1 ? 1.0f : 0.0f;
        settings.camAxisZ[i] = i == 2 ? 1.0f : 0.0f;
    }
    settings.fov = kDefaultFov;
}

void fetchCompCamera(const PF_InData* in_data, AEGP_PluginID pluginId, RenderSettings& settings) {
    setDefaultCamera(settings);
    if (isPremierePro(in_data) || pluginId == 0) return;
    SPBasicSuite* basic = in_data->pica_basicP;
    if (!basic) return;

    CameraSuites s;
    s.effect = acquireSuite<AEGP_PFInterfaceSuite1>(basic, kAEGPPFInterfaceSuite,
                                                    kAEGPPFInterfaceSuiteVersion1);
    if (!s.effect) return;
    s.layer = acquireSuite<AEGP_LayerSuite9>(basic, kAEGPLayerSuite, kAEGPLayerSuiteVersion9);
    s.stream = acquireSuite<AEGP_StreamSuite6>(basic, kAEGPStreamSuite, kAEGPStreamSuiteVersion6);
    s.comp = acquireSuite<AEGP_CompSuite12>(basic, kAEGPCompSuite, kAEGPCompSuiteVersion12);
    s.item = acquireSuite<AEGP_ItemSuite9>(basic, kAEGPItemSuite, kAEGPItemSuiteVersion9);

    const PF_ProgPtr effect_ref = in_data->effect_ref;
    A_Time compTime{0, 0};
    s.effect->AEGP_ConvertEffectToCompTime(effect_ref, in_data->current_time, in_data->time_scale,
                                           &compTime);

    AEGP_LayerH camera = nullptr;
    s.effect->AEGP_GetEffectCamera(effect_ref, &compTime, &camera);
    bool found = camera && s.layer && readCameraTransform(s.layer, camera, compTime, settings);
    if (!found && s.layer) {
        // The first camera layer that is switched on is the camera, even when its transform cannot
        // be read: the composition shows through that camera, not through one further down.
        if (AEGP_LayerH active = firstActiveCamera(s, effect_ref)) {
            camera = active;
            found = readCameraTransform(s.layer, camera, compTime, settings);
        }
    }

    const A_long width = s.layer && s.comp && s.item ? compWidth(s, effect_ref) : kDefaultCompWidth;
    if (found && camera && s.stream) settings.fov = fovFromZoom(s, pluginId, camera, compTime, width);

    releaseSuites(basic, s);
}
