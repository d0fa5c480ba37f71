/*
 * Each list is appended under the one mutex, and its getter returns a copy taken under that mutex,
 * so a caller's snapshot does not change while other threads keep recording. registerPlugin hands
 * out ids counting up from kFirstPluginId. add_param calls are numbered and counted until
 * clearDeclaredParams resets both the list and the count. The stream and value counters are
 * atomics and are read without the lock.
 */
#include "plugin_record.h"

#include <cstring>

#include "suite_traps.h"

namespace simhost {

std::vector<std::string> PluginRecord::events() const {
    std::lock_guard<std::mutex> lock(mutex);
    return eventLog;
}

void PluginRecord::clearEvents() {
    std::lock_guard<std::mutex> lock(mutex);
    eventLog.clear();
}

void PluginRecord::logEvent(std::string event) {
    std::lock_guard<std::mutex> lock(mutex);
    eventLog.push_back(std::move(event));
}

A_Err PluginRecord::registerPlugin(AEGP_GlobalRefcon refcon, const A_char* name, AEGP_PluginID* id) {
    // Null arguments fail before the lock is taken, so no id is consumed.
    if (!name || !id) return A_Err_PARAMETER;
    std::lock_guard<std::mutex> lock(mutex);
    // Post-increment: the first registration gets kFirstPluginId (4100) and the next gets 4101.
    Registration r{name, refcon, nextPluginId++};
    *id = r.id;
    registered.push_back(r);
    return A_Err_NONE;
}

std::vector<Registration> PluginRecord::registrations() const {
    std::lock_guard<std::mutex> lock(mutex);
    return registered;
}

int PluginRecord::noteAddParamCall() {
    std::lock_guard<std::mutex> lock(mutex);
    eventLog.push_back("add_param");
    // Pre-increment numbers calls from 1: after clearDeclaredParams the first call answers 1 and
    // the third answers 3.
    return ++addParamCallCount;
}

void PluginRecord::declareParam(PF_ParamIndex index, const PF_ParamDef& def) {
    DeclaredParam d;
    d.index = index;
    std::memcpy(&d.def, &def, sizeof d.def);  // padding included, as the plug-in left it
    // The item and label strings are copied now, so the record keeps them after the plug-in's
    // storage changes; the copied def still holds the plug-in's raw pointers.
    if (def.param_type == PF_Param_POPUP && def.u.pd.u.namesptr) d.popupChoices = def.u.pd.u.namesptr;
    if (def.param_type == PF_Param_CHECKBOX && def.u.bd.u.nameptr) d.checkboxLabel = def.u.bd.u.nameptr;
    // The copy is built before the lock is taken, so the lock covers only the push.
    std::lock_guard<std::mutex> lock(mutex);
    declared.push_back(std::move(d));
}

std::vector<DeclaredParam> PluginRecord::declaredParams() const {
    std::lock_guard<std::mutex> lock(mutex);
    return declared;
}

int PluginRecord::addParamCalls() const {
    std::lock_guard<std::mutex> lock(mutex);
    return addParamCallCount;
}

void PluginRecord::clearDeclaredParams() {
    std::lock_guard<std::mutex> lock(mutex);
    declared.clear();
    addParamCallCount = 0;
}

void PluginRecord::noteStrcpy(const char* src) {
    std::lock_guard<std::mutex> lock(mutex);
    eventLog.push_back("strcpy");
    // A null source is logged as an empty string, which keeps strcpyLog one-to-one with the
    // "strcpy" events.
    strcpyLog.push_back(src ? src : "");
}

std::vector<std::string> PluginRecord::strcpyCalls() const {
    std::lock_guard<std::mutex> lock(mutex);
    return strcpyLog;
}

void PluginRecord::noteCompTime(const A_Time* time) {
    std::lock_guard<std::mutex> lock(mutex);
    compTimes.push_back(time ? *time : A_Time{-1, 0});
}

void PluginRecord::noteEffectTime(A_long value, A_u_long scale) {
    std::lock_guard<std::mutex> lock(mutex);
    effectTimes.push_back(A_Time{value, scale});
}

void PluginRecord::notePluginId(AEGP_PluginID id) {
    std::lock_guard<std::mutex> lock(mutex);
    pluginIds.push_back(id);
}

std::vector<A_Time> PluginRecord::compTimesSeen() const {
    std::lock_guard<std::mutex> lock(mutex);
    return compTimes;
}

std::vector<A_Time> PluginRecord::effectTimesSeen() const {
    std::lock_guard<std::mutex> lock(mutex);
    return effectTimes;
}

std::vector<AEGP_PluginID> PluginRecord::pluginIdsSeen() const {
    std::lock_guard<std::mutex> lock(mutex);
    return pluginIds;
}

// Each counter is loaded separately, so during concurrent renders the four values can come from
// different moments.
StreamCounts PluginRecord::streamCounts() const {
    StreamCounts c;
    c.streamsObtained = streamsObtainedCount;
    c.streamsDisposed = streamsDisposedCount;
    c.valuesObtained = valuesObtainedCount;
    c.valuesDisposed = valuesDisposedCount;
    return c;
}

std::vector<std::string> PluginRecord::trapHits() const { return simhost::trapHits(); }

}  // namespace simhost
