// A simulated After Effects: loads a plug-in module, sends it commands with the host's records,
// serves suites from a registry in which a test can remove any suite or make any call fail, and
// records what the plug-in asked of it (suites, registrations, parameter definitions, calls).
//
// One host is active per process at a time: the suites' functions are plain C functions with no
// context argument, so they reach the host through the process-wide active host. Renders may be
// sent from several threads at once, each with its own records (newRecords()); every counter and
// record the suites keep is atomic or locked.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "AE_EffectCB.h"
#include "AE_EffectCBSuites.h"
#include "AE_GeneralPlug.h"
#include "plugin_module.h"
#include "sim_comp.h"
#include "sim_worlds.h"
#include "suite_registry.h"

namespace simhost {

// Application codes the host can pose as.
constexpr A_long kAfterEffectsApplId = 0x46585443;  // 'FXTC'
constexpr A_long kPremiereProApplId = 0x50724D72;   // 'PrMr'

// The plug-in interface version the host reports.
constexpr A_short kSpecVersionMajor = 13;
constexpr A_short kSpecVersionMinor = 28;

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

// What the host does with one add_param call.
enum class AddParamFault {
    None,
    ReturnError,   // returns addParamError, records nothing
    ThrowBadAlloc, // throws std::bad_alloc into the plug-in
    ThrowOther,    // throws a std::runtime_error into the plug-in
};

// The records of one command, owned by the caller.
struct CommandRecords {
    PF_InData in{};
    PF_OutData out{};
};

class SimHost {
public:
    SimHost();
    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // The module. Throws std::runtime_error when it cannot be loaded.
    void loadPlugin(const std::string& path);
    const PluginModule& plugin() const { return module; }

    // The in-data every new command starts from; tests may change it (application code, time,
    // downsample factors) before making records.
    PF_InData inTemplate{};
    CommandRecords newRecords() const;

    // Sends one command to the loaded module's EffectMain.
    PF_Err send(PF_Cmd cmd, CommandRecords& records, PF_ParamDef** params = nullptr,
                PF_LayerDef* output = nullptr, void* extra = nullptr);

    SuiteRegistry& suites() { return registry; }
    const SuiteRegistry& suites() const { return registry; }

    // Makes the named host function (suite function or callback) return err without doing
    // anything; A_Err_NONE restores it.
    void failCall(const std::string& function, A_Err err);
    A_Err injectedError(const char* function) const;

    // The Nth add_param call (counted from 1 since the last clearDeclaredParams) meets fault.
    void setAddParamFault(int call, AddParamFault fault, PF_Err error = PF_Err_INTERNAL_STRUCT_DAMAGED);
    std::vector<DeclaredParam> declaredParams() const;
    int addParamCalls() const;
    void clearDeclaredParams();

    std::vector<Registration> registrations() const;

    // Every trap called since this host was made: "<table> slot <n>" for each call of a slot
    // the host does not serve. Empty whenever the plug-in calls only what it should.
    std::vector<std::string> trapHits() const;

    // Every string the host's strcpy callback copied, in order.
    std::vector<std::string> strcpyCalls() const;

    // The host functions called and the suites acquired, refused and released, in order:
    // "acquire <suite> <version>", "refused <suite> <version>", "release <suite> <version>", and
    // the function names.
    std::vector<std::string> events() const;
    void clearEvents();

    // The effect instance handle the host passes as effect_ref.
    PF_ProgPtr effectRef() const;

    // The composition the effect sits in; set it up before sending commands.
    SimComposition comp;

    // What the composition and camera suites saw and handed out.
    struct StreamCounts {
        int streamsObtained = 0, streamsDisposed = 0, valuesObtained = 0, valuesDisposed = 0;
    };
    StreamCounts streamCounts() const;
    int badHandles() const { return badHandleCount; }  // handles the host never gave out, or reused
    std::vector<A_Time> compTimesSeen() const;           // every time argument of a comp-time call
    std::vector<AEGP_PluginID> pluginIdsSeen() const;    // every plug-in id argument
    std::vector<A_Time> effectTimesSeen() const;         // arguments of the effect-to-comp conversion

    // --- used by the host's own callbacks ---
    static SimHost& active();
    void logEvent(std::string event);
    PF_Err addParam(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef* def);
    A_Err registerPlugin(AEGP_GlobalRefcon refcon, const A_char* name, AEGP_PluginID* id);
    void noteStrcpy(const char* src);
    // Handles of the composition model; null for handles the host never gave out (counted).
    const SimLayer* layerOf(AEGP_LayerH layer);
    bool isComp(AEGP_CompH comp);
    bool isItem(AEGP_ItemH item);
    AEGP_LayerH layerHandle(int index);
    AEGP_CompH compHandle();
    AEGP_ItemH itemHandle();
    bool checkEffectRef(PF_ProgPtr effect_ref);
    void noteCompTime(const A_Time* time);
    void noteEffectTime(A_long value, A_u_long scale);
    void notePluginId(AEGP_PluginID id);
    AEGP_StreamRefH newStream(const SimLayer* layer);
    const SimLayer* streamLayer(AEGP_StreamRefH stream);  // null for streams not live
    bool disposeStream(AEGP_StreamRefH stream);
    void noteValueObtained() { ++valuesObtainedCount; }
    void noteValueDisposed() { ++valuesDisposedCount; }
    void noteBadHandle() { ++badHandleCount; }

private:
    PluginModule module;
    SuiteRegistry registry;
    SPBasicSuite basicSuite{};
    PF_UtilCallbacks utilCallbacks{};
    char effectInstance = 0;  // its address is the effect_ref

    mutable std::mutex mutex;  // guards everything below
    std::map<std::string, A_Err> failures;
    std::vector<std::string> eventLog;
    std::vector<Registration> registered;
    AEGP_PluginID nextPluginId = kFirstPluginId;
    std::vector<DeclaredParam> declared;
    int addParamCallCount = 0;
    int addParamFaultCall = 0;
    AddParamFault addParamFault = AddParamFault::None;
    PF_Err addParamError = PF_Err_NONE;
    std::vector<std::string> strcpyLog;
    std::vector<A_Time> compTimes;
    std::vector<A_Time> effectTimes;
    std::vector<AEGP_PluginID> pluginIds;
    std::map<AEGP_StreamRefH, const SimLayer*> liveStreams;
    int streamsObtainedCount = 0, streamsDisposedCount = 0;
    std::atomic<int> valuesObtainedCount{0}, valuesDisposedCount{0};
    std::atomic<int> badHandleCount{0};
    AEGP_StreamRefH nextStream = nullptr;
    char itemToken = 0;  // its address is the composition's item
};

}  // namespace simhost
