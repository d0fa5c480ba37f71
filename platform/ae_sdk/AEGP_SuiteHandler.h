// Stand-in for the SDK's suite-handler utility: acquires a suite by name and version on its first
// use and releases everything it acquired when it goes out of scope. A suite it cannot get, or a
// missing basic suite, is reported by throwing the integer PF_Err_BAD_CALLBACK_PARAM.
#pragma once

#include "AE_EffectCBSuites.h"
#include "AE_GeneralPlug.h"

class AEGP_SuiteHandler {
public:
    explicit AEGP_SuiteHandler(const SPBasicSuite* pica_basicP);
    ~AEGP_SuiteHandler();

    AEGP_SuiteHandler(const AEGP_SuiteHandler&) = delete;
    AEGP_SuiteHandler& operator=(const AEGP_SuiteHandler&) = delete;

    PF_ANSICallbacksSuite1* ANSICallbacksSuite1() const;

private:
    enum Slot { SlotANSICallbacks1, SlotCount };

    const void* suite(Slot slot, const char* name, int32_t version) const;
    [[noreturn]] void MissingSuiteError() const;

    const SPBasicSuite* basicP;
    struct Held {
        const char* name;
        int32_t version;
        const void* suite;
    };
    mutable Held held[SlotCount];
};
