/*
 * Acquires a suite through the basic suite on its first request, caches it in its slot, and
 * releases each held suite in reverse slot order on destruction. Any failure throws
 * PF_Err_BAD_CALLBACK_PARAM.
 */
#include "AEGP_SuiteHandler.h"

AEGP_SuiteHandler::AEGP_SuiteHandler(const SPBasicSuite* pica_basicP) : basicP(pica_basicP), held() {
    if (!basicP) MissingSuiteError();
}

AEGP_SuiteHandler::~AEGP_SuiteHandler() {
    // Only slots holding a table are released, matching exactly the acquires that succeeded.
    for (int i = SlotCount - 1; i >= 0; --i) {
        if (held[i].suite) basicP->ReleaseSuite(held[i].name, held[i].version);
    }
}

PF_ANSICallbacksSuite1* AEGP_SuiteHandler::ANSICallbacksSuite1() const {
    return static_cast<PF_ANSICallbacksSuite1*>(
        const_cast<void*>(suite(SlotANSICallbacks1, kPFANSISuite, kPFANSISuiteVersion1)));
}

const void* AEGP_SuiteHandler::suite(Slot slot, const char* name, int32_t version) const {
    Held& h = held[slot];
    // A repeat request reuses the held table, so each suite is acquired at most once per handler.
    if (h.suite) return h.suite;
    const void* acquired = nullptr;
    const SPErr err = basicP->AcquireSuite(name, version, &acquired);
    // A failed acquire holds nothing, so there is nothing to release for it.
    if (err != kSPNoError || !acquired) MissingSuiteError();
    // The slot is filled only after a successful acquire, so a throw leaves it empty and nothing
    // is released for it.
    h = Held{name, version, acquired};
    return acquired;
}

void AEGP_SuiteHandler::MissingSuiteError() const { throw static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM); }
