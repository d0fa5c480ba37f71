#include "sim_host.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "host_suites.h"
#include "suite_traps.h"

namespace simhost {

namespace {
std::atomic<SimHost*> activeHost{nullptr};
}

SimHost::SimHost() {
    SimHost* expected = nullptr;
    if (!activeHost.compare_exchange_strong(expected, this))
        throw std::logic_error("only one simulated host may be active at a time");
    clearTrapHits();
    addHostSuites(registry);
    basicSuite = hostBasicSuite();
    utilCallbacks = hostUtilCallbacks();

    inTemplate.inter = hostInteractCallbacks();
    inTemplate.utils = &utilCallbacks;
    inTemplate.effect_ref = effectRef();
    inTemplate.version = PF_SpecVersion{kSpecVersionMajor, kSpecVersionMinor};
    inTemplate.appl_id = kAfterEffectsApplId;
    inTemplate.current_time = 0;
    inTemplate.time_step = 1;
    inTemplate.local_time_step = 1;
    inTemplate.time_scale = 24;
    inTemplate.downsample_x = PF_RationalScale{1, 1};
    inTemplate.downsample_y = PF_RationalScale{1, 1};
    inTemplate.pixel_aspect_ratio = PF_RationalScale{1, 1};
    inTemplate.pica_basicP = &basicSuite;
}

SimHost::~SimHost() {
    unloadPluginModule(module);
    activeHost = nullptr;
}

SimHost& SimHost::active() {
    SimHost* host = activeHost.load();
    if (!host) throw std::logic_error("a host callback ran with no simulated host active");
    return *host;
}

void SimHost::loadPlugin(const std::string& path) {
    std::string error;
    unloadPluginModule(module);
    if (!loadPluginModule(path, module, error))
        throw std::runtime_error("cannot load " + path + ": " + error);
}

PF_ProgPtr SimHost::effectRef() const {
    return reinterpret_cast<PF_ProgPtr>(const_cast<char*>(&effectInstance));
}

CommandRecords SimHost::newRecords() const {
    CommandRecords r;
    r.in = inTemplate;
    return r;
}

PF_Err SimHost::send(PF_Cmd cmd, CommandRecords& records, PF_ParamDef** params, PF_LayerDef* output,
                     void* extra) {
    if (!module.effectMain) throw std::logic_error("no plug-in loaded");
    return module.effectMain(cmd, &records.in, &records.out, params, output, extra);
}

void SimHost::failCall(const std::string& function, A_Err err) {
    std::lock_guard<std::mutex> lock(mutex);
    if (err == A_Err_NONE)
        failures.erase(function);
    else
        failures[function] = err;
}

A_Err SimHost::injectedError(const char* function) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = failures.find(function);
    return it == failures.end() ? A_Err_NONE : it->second;
}

void SimHost::logEvent(std::string event) {
    std::lock_guard<std::mutex> lock(mutex);
    eventLog.push_back(std::move(event));
}

std::vector<std::string> SimHost::events() const {
    std::lock_guard<std::mutex> lock(mutex);
    return eventLog;
}

void SimHost::clearEvents() {
    std::lock_guard<std::mutex> lock(mutex);
    eventLog.clear();
}

void SimHost::setAddParamFault(int call, AddParamFault fault, PF_Err error) {
    std::lock_guard<std::mutex> lock(mutex);
    addParamFaultCall = call;
    addParamFault = fault;
    addParamError = error;
}

std::vector<DeclaredParam> SimHost::declaredParams() const {
    std::lock_guard<std::mutex> lock(mutex);
    return declared;
}

int SimHost::addParamCalls() const {
    std::lock_guard<std::mutex> lock(mutex);
    return addParamCallCount;
}

void SimHost::clearDeclaredParams() {
    std::lock_guard<std::mutex> lock(mutex);
    declared.clear();
    addParamCallCount = 0;
}

PF_Err SimHost::addParam(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef* def) {
    AddParamFault fault = AddParamFault::None;
    PF_Err error = PF_Err_NONE;
    {
        std::lock_guard<std::mutex> lock(mutex);
        eventLog.push_back("add_param");
        ++addParamCallCount;
        if (addParamCallCount == addParamFaultCall) {
            fault = addParamFault;
            error = addParamError;
        }
        if (fault == AddParamFault::None) {
            if (effect_ref != effectRef() || !def) return PF_Err_BAD_CALLBACK_PARAM;
            DeclaredParam d;
            d.index = index;
            std::memcpy(&d.def, def, sizeof d.def);  // padding included, as the plug-in left it
            if (def->param_type == PF_Param_POPUP && def->u.pd.u.namesptr)
                d.popupChoices = def->u.pd.u.namesptr;
            if (def->param_type == PF_Param_CHECKBOX && def->u.bd.u.nameptr)
                d.checkboxLabel = def->u.bd.u.nameptr;
            declared.push_back(d);
            return PF_Err_NONE;
        }
    }
    switch (fault) {
        case AddParamFault::ThrowBadAlloc:
            throw std::bad_alloc();
        case AddParamFault::ThrowOther:
            throw std::runtime_error("the host failed while adding a parameter");
        default:
            return error;
    }
}

A_Err SimHost::registerPlugin(AEGP_GlobalRefcon refcon, const A_char* name, AEGP_PluginID* id) {
    if (!name || !id) return A_Err_PARAMETER;
    std::lock_guard<std::mutex> lock(mutex);
    Registration r{name, refcon, nextPluginId++};
    *id = r.id;
    registered.push_back(r);
    return A_Err_NONE;
}

std::vector<Registration> SimHost::registrations() const {
    std::lock_guard<std::mutex> lock(mutex);
    return registered;
}

void SimHost::noteStrcpy(const char* src) {
    std::lock_guard<std::mutex> lock(mutex);
    eventLog.push_back("strcpy");
    strcpyLog.push_back(src ? src : "");
}

std::vector<std::string> SimHost::trapHits() const { return simhost::trapHits(); }

std::vector<std::string> SimHost::strcpyCalls() const {
    std::lock_guard<std::mutex> lock(mutex);
    return strcpyLog;
}

}  // namespace simhost

namespace simhost {

SimHost::StreamCounts SimHost::streamCounts() const {
    std::lock_guard<std::mutex> lock(mutex);
    StreamCounts c;
    c.streamsObtained = streamsObtainedCount;
    c.streamsDisposed = streamsDisposedCount;
    c.valuesObtained = valuesObtainedCount;
    c.valuesDisposed = valuesDisposedCount;
    return c;
}

std::vector<A_Time> SimHost::compTimesSeen() const {
    std::lock_guard<std::mutex> lock(mutex);
    return compTimes;
}

std::vector<AEGP_PluginID> SimHost::pluginIdsSeen() const {
    std::lock_guard<std::mutex> lock(mutex);
    return pluginIds;
}

std::vector<A_Time> SimHost::effectTimesSeen() const {
    std::lock_guard<std::mutex> lock(mutex);
    return effectTimes;
}

const SimLayer* SimHost::layerOf(AEGP_LayerH layer) {
    for (const SimLayer& l : comp.layers) {
        if (reinterpret_cast<const void*>(&l) == reinterpret_cast<const void*>(layer)) return &l;
    }
    ++badHandleCount;
    return nullptr;
}

bool SimHost::isComp(AEGP_CompH c) {
    if (c == compHandle()) return true;
    ++badHandleCount;
    return false;
}

bool SimHost::isItem(AEGP_ItemH item) {
    if (item == itemHandle()) return true;
    ++badHandleCount;
    return false;
}

AEGP_LayerH SimHost::layerHandle(int index) {
    if (index < 0 || static_cast<size_t>(index) >= comp.layers.size()) return nullptr;
    return reinterpret_cast<AEGP_LayerH>(&comp.layers[static_cast<size_t>(index)]);
}

AEGP_CompH SimHost::compHandle() { return reinterpret_cast<AEGP_CompH>(&comp); }

AEGP_ItemH SimHost::itemHandle() { return reinterpret_cast<AEGP_ItemH>(&itemToken); }

bool SimHost::checkEffectRef(PF_ProgPtr effect_ref) {
    if (effect_ref == effectRef()) return true;
    ++badHandleCount;
    return false;
}

void SimHost::noteCompTime(const A_Time* time) {
    std::lock_guard<std::mutex> lock(mutex);
    compTimes.push_back(time ? *time : A_Time{-1, 0});
}

void SimHost::noteEffectTime(A_long value, A_u_long scale) {
    std::lock_guard<std::mutex> lock(mutex);
    effectTimes.push_back(A_Time{value, scale});
}

void SimHost::notePluginId(AEGP_PluginID id) {
    std::lock_guard<std::mutex> lock(mutex);
    pluginIds.push_back(id);
}

AEGP_StreamRefH SimHost::newStream(const SimLayer* layer) {
    std::lock_guard<std::mutex> lock(mutex);
    // Stream handles are numbers the plug-in cannot dereference; each one is new.
    nextStream = reinterpret_cast<AEGP_StreamRefH>(reinterpret_cast<uintptr_t>(nextStream) + 16);
    liveStreams[nextStream] = layer;
    ++streamsObtainedCount;
    return nextStream;
}

const SimLayer* SimHost::streamLayer(AEGP_StreamRefH stream) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = liveStreams.find(stream);
    if (it != liveStreams.end()) return it->second;
    ++badHandleCount;
    return nullptr;
}

bool SimHost::disposeStream(AEGP_StreamRefH stream) {
    std::lock_guard<std::mutex> lock(mutex);
    if (liveStreams.erase(stream) == 0) {
        ++badHandleCount;
        return false;
    }
    ++streamsDisposedCount;
    return true;
}

}  // namespace simhost
