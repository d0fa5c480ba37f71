/*
 * Builds the simulated host's suite tables. Each table starts with traps in every slot, the
 * functions the plug-in uses are filled in, and addHostSuites registers one static copy of each
 * table under its name and version. Most served functions log the call in the active host's
 * record, return any error injected for that name, check each handle through CompHandles and
 * answer from the simulated composition. Reads that fail write a poison value over their result.
 * Suite acquire and release, the utility callbacks and add_param all go through the same active
 * host.
 */
#include "host_suites.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "sim_host.h"
#include "sim_worlds.h"
#include "suite_traps.h"

namespace simhost {

namespace {

// Every suite function first logs itself and honours an injected failure.
#define HOST_CALL(name)                                                \
    SimHost& host = SimHost::active();                                 \
    host.record.logEvent(name);                                        \
    if (const A_Err injected = host.faults.injectedError(name)) return injected

// The handles the plug-in passes, looked up; one the host never gave out, or no longer holds, is
// counted in the record.
template <typename Found>
Found counted(SimHost& host, Found found) {
    // found is passed through unchanged, so one helper serves both the bool checks and the pointer
    // lookups. A false or null result notes a bad handle in the record.
    if (!found) host.record.noteBadHandle();
    return found;
}
// The effect reference is known only when it equals the one reference this host hands out.
bool knownEffect(SimHost& host, PF_ProgPtr effect_ref) { return counted(host, effect_ref == host.effectRef()); }
bool knownComp(SimHost& host, AEGP_CompH comp) { return counted(host, host.compHandles.isComp(comp)); }
bool knownItem(SimHost& host, AEGP_ItemH item) { return counted(host, host.compHandles.isItem(item)); }
const SimLayer* knownLayer(SimHost& host, AEGP_LayerH layer) {
    return counted(host, host.compHandles.layerOf(layer));
}
const SimLayer* knownStream(SimHost& host, AEGP_StreamRefH stream) {
    return counted(host, host.compHandles.streamLayer(stream));
}

// Each table below starts as traps in every slot; the host then serves the functions the plug-in
// calls, at their places, and nothing else.

// --- ANSI strings (the utility callbacks and "PF ANSI Suite" 1 share them) ---

int ansiSprintf(A_char* buffer, const A_char* format, ...) {
    // This logs without HOST_CALL, so no fault can be injected into sprintf. strcpy below notes
    // its source string instead of logging an event.
    SimHost::active().record.logEvent("sprintf");
    va_list args;
    va_start(args, format);
    const int n = std::vsprintf(buffer, format, args);
    va_end(args);
    return n;
}

A_char* ansiStrcpy(A_char* dest, const A_char* src) {
    SimHost::active().record.noteStrcpy(src);
    return std::strcpy(dest, src);
}

PF_ANSICallbacksSuite1 ansiSuite1() {
    // Only sprintf is served; every other ANSI slot stays a trap.
    auto s = trappedTable<PF_ANSICallbacksSuite1>(TrapTable::AnsiSuite);
    s.sprintf = ansiSprintf;
    return s;
}

// --- "PF World Suite" 2 ---

PF_Err getPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* code) {
    HOST_CALL("PF_GetPixelFormat");
    // A world whose data lookupPixelFormat does not recognise is refused the same way as a null
    // argument.
    if (!world || !code || !lookupPixelFormat(world->data, code)) return PF_Err_BAD_CALLBACK_PARAM;
    return PF_Err_NONE;
}

PF_WorldSuite2 worldSuite2() {
    auto s = trappedTable<PF_WorldSuite2>(TrapTable::WorldSuite);
    s.PF_GetPixelFormat = getPixelFormat;
    return s;
}

// --- "AEGP Utility Suite" 13 ---

A_Err registerWithAegp(AEGP_GlobalRefcon refcon, const A_char* name, AEGP_PluginID* id) {
    HOST_CALL("AEGP_RegisterWithAEGP");
    // The record answers the call, so it decides both the error returned and what reaches *id.
    return host.record.registerPlugin(refcon, name, id);
}

AEGP_UtilitySuite6 utilitySuite6() {
    auto s = trappedTable<AEGP_UtilitySuite6>(TrapTable::UtilitySuite);
    s.AEGP_RegisterWithAEGP = registerWithAegp;
    return s;
}

// A failed read writes this over its result, so that a plug-in that uses it anyway shows.
constexpr double kPoison = -7777.0;

// --- "AEGP PF Interface Suite" 1 ---

A_Err getEffectLayer(PF_ProgPtr effect_ref, AEGP_LayerH* layer) {
    HOST_CALL("AEGP_GetEffectLayer");
    // The || stops at the first failure. A null output pointer with a known effect is refused, but
    // it is not counted as a bad handle.
    if (!knownEffect(host, effect_ref) || !layer) return A_Err_PARAMETER;
    *layer = host.compHandles.layerHandle(host.comp.effectLayer);
    return A_Err_NONE;
}

A_Err convertEffectToCompTime(PF_ProgPtr effect_ref, A_long what_time, A_u_long time_scale, A_Time* comp_time) {
    HOST_CALL("AEGP_ConvertEffectToCompTime");
    // The time is noted before any check, so even a refused call records what was asked.
    host.record.noteEffectTime(what_time, time_scale);
    if (!knownEffect(host, effect_ref) || !comp_time) return A_Err_PARAMETER;
    *comp_time = A_Time{what_time + host.comp.timeOffset, time_scale};
    return A_Err_NONE;
}

A_Err getEffectCamera(PF_ProgPtr effect_ref, const A_Time* comp_time, AEGP_LayerH* camera) {
    HOST_CALL("AEGP_GetEffectCamera");
    host.record.noteCompTime(comp_time);
    if (!knownEffect(host, effect_ref) || !camera) return A_Err_PARAMETER;
    *camera = host.compHandles.layerHandle(host.comp.effectCamera);
    return A_Err_NONE;
}

AEGP_PFInterfaceSuite1 pfInterfaceSuite1() {
    auto s = trappedTable<AEGP_PFInterfaceSuite1>(TrapTable::PFInterfaceSuite);
    s.AEGP_GetEffectLayer = getEffectLayer;
    s.AEGP_ConvertEffectToCompTime = convertEffectToCompTime;
    s.AEGP_GetEffectCamera = getEffectCamera;
    return s;
}

// --- "AEGP Layer Suite" 15 ---

A_Err getCompNumLayers(AEGP_CompH comp, A_long* count) {
    HOST_CALL("AEGP_GetCompNumLayers");
    if (!knownComp(host, comp) || !count) return A_Err_PARAMETER;
    *count = static_cast<A_long>(host.comp.layers.size());
    return A_Err_NONE;
}

A_Err getCompLayerByIndex(AEGP_CompH comp, A_long index, AEGP_LayerH* layer) {
    HOST_CALL("AEGP_GetCompLayerByIndex");
    if (!knownComp(host, comp) || !layer) return A_Err_PARAMETER;
    // The index is checked here so that a bad index returns an error instead of a null handle; it
    // is not counted as a bad handle.
    if (index < 0 || static_cast<size_t>(index) >= host.comp.layers.size()) return A_Err_PARAMETER;
    *layer = host.compHandles.layerHandle(index);
    return A_Err_NONE;
}

A_Err getLayerParentComp(AEGP_LayerH layer, AEGP_CompH* comp) {
    HOST_CALL("AEGP_GetLayerParentComp");
    if (!knownLayer(host, layer) || !comp) return A_Err_PARAMETER;
    *comp = host.comp.parentCompKnown ? host.compHandles.compHandle() : nullptr;
    return A_Err_NONE;
}

A_Err getLayerFlags(AEGP_LayerH layer, AEGP_LayerFlags* flags) {
    HOST_CALL("AEGP_GetLayerFlags");
    const SimLayer* l = knownLayer(host, layer);
    if (!l || !flags) return A_Err_PARAMETER;
    *flags = l->flags;
    return A_Err_NONE;
}

A_Err getLayerToWorldXform(AEGP_LayerH layer, const A_Time* comp_time, A_Matrix4* transform) {
    HOST_CALL("AEGP_GetLayerToWorldXform");
    host.record.noteCompTime(comp_time);
    const SimLayer* l = knownLayer(host, layer);
    if (!l || !transform) return A_Err_PARAMETER;
    // Every entry of the matrix is overwritten with kPoison before the generic error is returned.
    if (!l->transformReadable) {
        for (auto& row : transform->mat)
            for (double& v : row) v = kPoison;
        return A_Err_GENERIC;
    }
    *transform = l->toWorld;
    return A_Err_NONE;
}

A_Err getLayerObjectType(AEGP_LayerH layer, AEGP_ObjectType* type) {
    HOST_CALL("AEGP_GetLayerObjectType");
    const SimLayer* l = knownLayer(host, layer);
    if (!l || !type) return A_Err_PARAMETER;
    *type = l->objectType;
    return A_Err_NONE;
}

AEGP_LayerSuite9 layerSuite9() {
    auto s = trappedTable<AEGP_LayerSuite9>(TrapTable::LayerSuite);
    s.AEGP_GetCompNumLayers = getCompNumLayers;
    s.AEGP_GetCompLayerByIndex = getCompLayerByIndex;
    s.AEGP_GetLayerParentComp = getLayerParentComp;
    s.AEGP_GetLayerFlags = getLayerFlags;
    s.AEGP_GetLayerToWorldXform = getLayerToWorldXform;
    s.AEGP_GetLayerObjectType = getLayerObjectType;
    return s;
}

// --- "AEGP Stream Suite" 11 ---

A_Err getNewLayerStream(AEGP_PluginID plugin_id, AEGP_LayerH layer, AEGP_LayerStream which,
                        AEGP_StreamRefH* stream) {
    HOST_CALL("AEGP_GetNewLayerStream");
    host.record.notePluginId(plugin_id);
    const SimLayer* l = knownLayer(host, layer);
    // Only the zoom stream is served, and any other stream kind is a parameter error. A known
    // layer without a zoom stream gets A_Err_GENERIC and no handle.
    if (!l || !stream || which != AEGP_LayerStream_ZOOM) return A_Err_PARAMETER;
    if (!l->hasZoomStream) return A_Err_GENERIC;
    *stream = host.compHandles.newStream(l);
    // Only streams actually handed out are counted.
    host.record.noteStreamObtained();
    return A_Err_NONE;
}

A_Err disposeStream(AEGP_StreamRefH stream) {
    HOST_CALL("AEGP_DisposeStream");
    // A second dispose of the same stream finds nothing live, so it is counted as a bad handle and
    // refused.
    if (!counted(host, host.compHandles.disposeStream(stream))) return A_Err_PARAMETER;
    host.record.noteStreamDisposed();
    return A_Err_NONE;
}

A_Err getNewStreamValue(AEGP_PluginID plugin_id, AEGP_StreamRefH stream, AEGP_LTimeMode time_mode,
                        const A_Time* time, A_Boolean /*pre_expression*/, AEGP_StreamValue2* value) {
    HOST_CALL("AEGP_GetNewStreamValue");
    host.record.notePluginId(plugin_id);
    host.record.noteCompTime(time);
    const SimLayer* l = knownStream(host, stream);
    // Only comp-time mode is accepted.
    if (!l || !value || time_mode != AEGP_LTimeMode_CompTime) return A_Err_PARAMETER;
    if (!l->zoomReadable) {
        // Only one_d is poisoned: streamH is left untouched and no value is counted.
        value->val.one_d = kPoison;
        return A_Err_GENERIC;
    }
    // streamH is stored so that disposeStreamValue can check that the value's stream is still
    // live.
    value->streamH = stream;
    value->val.one_d = l->zoom;
    host.record.noteValueObtained();
    return A_Err_NONE;
}

A_Err disposeStreamValue(AEGP_StreamValue2* value) {
    HOST_CALL("AEGP_DisposeStreamValue");
    // A value belongs to its stream, which must still be live.
    if (!value || !knownStream(host, value->streamH)) return A_Err_PARAMETER;
    // Nothing is held for each value, so disposing a value only counts it.
    host.record.noteValueDisposed();
    return A_Err_NONE;
}

AEGP_StreamSuite6 streamSuite6() {
    auto s = trappedTable<AEGP_StreamSuite6>(TrapTable::StreamSuite);
    s.AEGP_GetNewLayerStream = getNewLayerStream;
    s.AEGP_DisposeStream = disposeStream;
    s.AEGP_GetNewStreamValue = getNewStreamValue;
    s.AEGP_DisposeStreamValue = disposeStreamValue;
    return s;
}

// --- "AEGP Comp Suite" 26 and "AEGP Item Suite" 14 ---

A_Err getItemFromComp(AEGP_CompH comp, AEGP_ItemH* item) {
    HOST_CALL("AEGP_GetItemFromComp");
    if (!knownComp(host, comp) || !item) return A_Err_PARAMETER;
    *item = host.comp.hasItem ? host.compHandles.itemHandle() : nullptr;
    return A_Err_NONE;
}

AEGP_CompSuite12 compSuite12() {
    auto s = trappedTable<AEGP_CompSuite12>(TrapTable::CompSuite);
    s.AEGP_GetItemFromComp = getItemFromComp;
    return s;
}

A_Err getItemDimensions(AEGP_ItemH item, A_long* width, A_long* height) {
    HOST_CALL("AEGP_GetItemDimensions");
    // Both output pointers are required; the dimensions are the composition's.
    if (!knownItem(host, item) || !width || !height) return A_Err_PARAMETER;
    *width = host.comp.width;
    *height = host.comp.height;
    return A_Err_NONE;
}

AEGP_ItemSuite9 itemSuite9() {
    auto s = trappedTable<AEGP_ItemSuite9>(TrapTable::ItemSuite);
    s.AEGP_GetItemDimensions = getItemDimensions;
    return s;
}

}  // namespace

void addHostSuites(SuiteRegistry& registry) {
    // Built once per process; every host serves the same tables.
    static const PF_ANSICallbacksSuite1 ansi = ansiSuite1();
    // Function-local statics are initialised once, even under concurrent first calls. Their
    // addresses stay valid for the life of the process, for every host that registers them.
    static const PF_WorldSuite2 world = worldSuite2();
    static const AEGP_UtilitySuite6 utility = utilitySuite6();
    static const AEGP_PFInterfaceSuite1 pfInterface = pfInterfaceSuite1();
    static const AEGP_LayerSuite9 layer = layerSuite9();
    static const AEGP_StreamSuite6 stream = streamSuite6();
    static const AEGP_CompSuite12 comp = compSuite12();
    static const AEGP_ItemSuite9 item = itemSuite9();
    // The registry receives pointers to these statics, not copies made for each host.
    registry.add(kPFANSISuite, kPFANSISuiteVersion1, &ansi);
    registry.add(kPFWorldSuite, kPFWorldSuiteVersion2, &world);
    registry.add(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion6, &utility);
    registry.add(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, &pfInterface);
    registry.add(kAEGPLayerSuite, kAEGPLayerSuiteVersion9, &layer);
    registry.add(kAEGPStreamSuite, kAEGPStreamSuiteVersion6, &stream);
    registry.add(kAEGPCompSuite, kAEGPCompSuiteVersion12, &comp);
    registry.add(kAEGPItemSuite, kAEGPItemSuiteVersion9, &item);
}

PF_UtilCallbacks hostUtilCallbacks() {
    auto utils = trappedTable<PF_UtilCallbacks>(TrapTable::UtilCallbacks);
    // The two reserved words are data, not slots.
    utils.ansi.reserved[0] = 0;
    utils.reserved[0] = 0;
    // Only strcpy is served in these callbacks' ANSI table. Their sprintf slot stays a trap, even
    // though the ANSI suite serves sprintf.
    utils.ansi.strcpy = ansiStrcpy;
    return utils;
}

PF_InteractCallbacks hostInteractCallbacks() {
    auto inter = trappedTable<PF_InteractCallbacks>(TrapTable::InteractCallbacks);
    // add_param is the only interact callback served.
    inter.add_param = hostAddParam;
    return inter;
}

SPBasicSuite hostBasicSuite() {
    auto basic = trappedTable<SPBasicSuite>(TrapTable::BasicSuite);
    basic.AcquireSuite = hostAcquireSuite;
    basic.ReleaseSuite = hostReleaseSuite;
    return basic;
}

SPErr hostAcquireSuite(const char* name, int32_t version, const void** suite) {
    SimHost& host = SimHost::active();
    const SPErr err = host.suites().acquire(name, version, suite);
    // A suite counts as served only with no error and a non-null pointer, so a success that yields
    // null is logged as "refused". Example line: "acquire PF World Suite 2".
    const bool served = err == kSPNoError && *suite;
    host.record.logEvent(std::string(served ? "acquire " : "refused ") + (name ? name : "(null)") + " " +
                  std::to_string(version));
    return err;
}

SPErr hostReleaseSuite(const char* name, int32_t version) {
    SimHost& host = SimHost::active();
    // The release is logged before the registry answers, so a release that fails still appears in
    // the log.
    host.record.logEvent(std::string("release ") + (name ? name : "(null)") + " " + std::to_string(version));
    return host.suites().release(name, version);
}

PF_Err hostAddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
    SimHost& host = SimHost::active();
    PF_Err error = PF_Err_NONE;
    // The call is noted before anything else, and what the record returns selects this call's
    // fault.
    switch (host.faults.addParamFault(host.record.noteAddParamCall(), &error)) {
        case AddParamFault::None:
            // Only an unfaulted call checks the effect reference and def; a fault applies even to
            // bad arguments.
            if (effect_ref != host.effectRef() || !def) return PF_Err_BAD_CALLBACK_PARAM;
            host.record.declareParam(index, *def);
            return PF_Err_NONE;
        case AddParamFault::ThrowBadAlloc:
            // The two Throw cases leave by exception rather than by an error code.
            throw std::bad_alloc();
        case AddParamFault::ThrowOther:
            throw std::runtime_error("the host failed while adding a parameter");
        case AddParamFault::ReturnError:
            break;
    }
    // ReturnError, and any fault value outside the cases, returns whatever addParamFault left in
    // error, PF_Err_NONE if it wrote nothing.
    return error;
}

}  // namespace simhost
