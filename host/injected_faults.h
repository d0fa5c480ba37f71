// The faults a test injects into the simulated host: host functions (suite functions and callbacks)
// that answer an error without doing anything, and one add_param call that fails. Suites that are
// missing or hand out a null table are the suite registry's modes.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "AE_EffectCB.h"

namespace simhost {

// What the host does with one add_param call.
enum class AddParamFault {
    None,
    ReturnError,   // returns the fault's error, records nothing
    ThrowBadAlloc, // throws std::bad_alloc into the plug-in
    ThrowOther,    // throws a std::runtime_error into the plug-in
};

class InjectedFaults {
public:
    // Makes the named host function (suite function or callback) return err without doing
    // anything; A_Err_NONE restores it.
    void failCall(const std::string& function, A_Err err);
    A_Err injectedError(const char* function) const;

    // The Nth add_param call (counted from 1 since the record's last clearDeclaredParams) meets
    // fault; ReturnError answers error.
    void setAddParamFault(int call, AddParamFault fault, PF_Err error = PF_Err_INTERNAL_STRUCT_DAMAGED);
    // The fault add_param call number `call` meets, with the error it answers in *error.
    AddParamFault addParamFault(int call, PF_Err* error) const;

private:
    mutable std::mutex mutex;  // guards everything below
    std::map<std::string, A_Err> failures;
    int addParamFaultCall = 0;
    AddParamFault addParamFaultKind = AddParamFault::None;
    PF_Err addParamError = PF_Err_NONE;
};

}  // namespace simhost
