// What the plug-in did while the simulated host drove it: the host functions it called and the
// suites it acquired, refused and released, its registrations, the parameters it declared, the
// strings it copied, the times and plug-in ids it passed, the streams and values it took and gave
// back, the handles it passed that the host never gave out, and the traps it called.
//
// Renders may run on several threads at once: the lists are locked, the counters atomic.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "AE_EffectCB.h"
#include "AE_GeneralPlug.h"

namespace simhost {

// The first plug-in id the host hands out; later registrations count up from it.
constexpr AEGP_PluginID kFirstPluginId = 4100;

struct Registration {
    std::string name;
    AEGP_GlobalRefcon refcon = nullptr;
    AEGP_PluginID id = 0;  // the id written back to the plug-in
};

// One definition as add_param received it; the strings it points to are copied.
struct DeclaredParam {
    PF_ParamIndex index = 0;  // the index argument of the call
    PF_ParamDef def{};
    std::string popupChoices;   // popups: the '|'-separated items
    std::string checkboxLabel;  // checkboxes: the label beside the box
};

// What the composition and camera suites handed out and took back.
struct StreamCounts {
    int streamsObtained = 0, streamsDisposed = 0, valuesObtained = 0, valuesDisposed = 0;
};

class PluginRecord {
public:
    // The host functions called and the suites acquired, refused and released, in order:
    // "acquire <suite> <version>", "refused <suite> <version>", "release <suite> <version>", and
    // the function names.
    std::vector<std::string> events() const;
    void clearEvents();
    void logEvent(std::string event);

    // Registers the plug-in under name and writes its new id to id.
    A_Err registerPlugin(AEGP_GlobalRefcon refcon, const A_char* name, AEGP_PluginID* id);
    std::vector<Registration> registrations() const;

    // One add_param call: logs it and answers its number, counted from 1 since the last
    // clearDeclaredParams.
    int noteAddParamCall();
    void declareParam(PF_ParamIndex index, const PF_ParamDef& def);
    std::vector<DeclaredParam> declaredParams() const;
    int addParamCalls() const;
    void clearDeclaredParams();

    // Every string the host's strcpy callback copied, in order.
    void noteStrcpy(const char* src);
    std::vector<std::string> strcpyCalls() const;

    void noteCompTime(const A_Time* time);  // a null time is recorded as {-1, 0}
    void noteEffectTime(A_long value, A_u_long scale);
    void notePluginId(AEGP_PluginID id);
    std::vector<A_Time> compTimesSeen() const;         // every time argument of a comp-time call
    std::vector<A_Time> effectTimesSeen() const;       // arguments of the effect-to-comp conversion
    std::vector<AEGP_PluginID> pluginIdsSeen() const;  // every plug-in id argument

    void noteStreamObtained() { ++streamsObtainedCount; }
    void noteStreamDisposed() { ++streamsDisposedCount; }
    void noteValueObtained() { ++valuesObtainedCount; }
    void noteValueDisposed() { ++valuesDisposedCount; }
    StreamCounts streamCounts() const;

    // Handles the host never gave out, or no longer holds.
    void noteBadHandle() { ++badHandleCount; }
    int badHandles() const { return badHandleCount; }

    // Every trap called since the host was made: "<table> slot <n>" for each call of a slot the host
    // does not serve. Empty whenever the plug-in calls only what it should.
    std::vector<std::string> trapHits() const;

private:
    mutable std::mutex mutex;  // guards the lists and the next plug-in id
    std::vector<std::string> eventLog;
    std::vector<Registration> registered;
    AEGP_PluginID nextPluginId = kFirstPluginId;
    std::vector<DeclaredParam> declared;
    int addParamCallCount = 0;
    std::vector<std::string> strcpyLog;
    std::vector<A_Time> compTimes;
    std::vector<A_Time> effectTimes;
    std::vector<AEGP_PluginID> pluginIds;
    std::atomic<int> streamsObtainedCount{0}, streamsDisposedCount{0};
    std::atomic<int> valuesObtainedCount{0}, valuesDisposedCount{0};
    std::atomic<int> badHandleCount{0};
};

}  // namespace simhost
