#include "host_suites.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sim_host.h"
#include "sim_worlds.h"

namespace simhost {

namespace {

// Every suite function first logs itself and honours an injected failure.
#define HOST_CALL(name)                                         \
    SimHost& host = SimHost::active();                          \
    host.logEvent(name);                                        \
    if (const A_Err injected = host.injectedError(name)) return injected

// --- ANSI strings (the utility callbacks and "PF ANSI Suite" 1 share them) ---

A_long ansiSprintf(A_char* buffer, const A_char* format, ...) {
    SimHost::active().logEvent("sprintf");
    va_list args;
    va_start(args, format);
    const int n = std::vsprintf(buffer, format, args);
    va_end(args);
    return n;
}

A_char* ansiStrcpy(A_char* dest, const A_char* src) {
    SimHost::active().noteStrcpy(src);
    return std::strcpy(dest, src);
}

const PF_ANSICallbacksSuite1 kAnsiSuite1 = {ansiSprintf, ansiStrcpy};

// --- "PF World Suite" 2 ---

PF_Err getPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* code) {
    HOST_CALL("PF_GetPixelFormat");
    if (!world || !code || !lookupPixelFormat(world->data, code)) return PF_Err_BAD_CALLBACK_PARAM;
    return PF_Err_NONE;
}

const PF_WorldSuite2 kWorldSuite2 = {getPixelFormat};

// --- "AEGP Utility Suite" 13 ---

A_Err registerWithAegp(AEGP_GlobalRefcon refcon, const A_char* name, AEGP_PluginID* id) {
    HOST_CALL("AEGP_RegisterWithAEGP");
    return host.registerPlugin(refcon, name, id);
}

const AEGP_UtilitySuite13 kUtilitySuite13 = {registerWithAegp};

}  // namespace

void addHostSuites(SuiteRegistry& registry) {
    registry.add(kPFANSISuite, kPFANSISuiteVersion1, &kAnsiSuite1);
    registry.add(kPFWorldSuite, kPFWorldSuiteVersion2, &kWorldSuite2);
    registry.add(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13, &kUtilitySuite13);
}

PF_UtilCallbacks hostUtilCallbacks() {
    PF_UtilCallbacks utils{};
    utils.ansi.sprintf = ansiSprintf;
    utils.ansi.strcpy = ansiStrcpy;
    return utils;
}

SPErr hostAcquireSuite(const char* name, int32_t version, const void** suite) {
    SimHost& host = SimHost::active();
    const SPErr err = host.suites().acquire(name, version, suite);
    const bool served = err == kSPNoError && *suite;
    host.logEvent(std::string(served ? "acquire " : "refused ") + (name ? name : "(null)") + " " +
                  std::to_string(version));
    return err;
}

SPErr hostReleaseSuite(const char* name, int32_t version) {
    SimHost& host = SimHost::active();
    host.logEvent(std::string("release ") + (name ? name : "(null)") + " " + std::to_string(version));
    return host.suites().release(name, version);
}

PF_Err hostAddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
    return SimHost::active().addParam(effect_ref, index, def);
}

}  // namespace simhost
