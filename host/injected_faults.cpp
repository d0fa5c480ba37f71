/*
 * Keeps the errors a test injects, by host function name and for one numbered add_param call,
 * behind one mutex so they can be changed and queried from different threads.
 */
#include "injected_faults.h"

namespace simhost {

void InjectedFaults::failCall(const std::string& function, A_Err err) {
    std::lock_guard<std::mutex> lock(mutex);
    // Storing A_Err_NONE erases the entry, so a restored function looks the same to injectedError
    // as one never failed.
    if (err == A_Err_NONE)
        failures.erase(function);
    else
        failures[function] = err;
}

A_Err InjectedFaults::injectedError(const char* function) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = failures.find(function);
    return it == failures.end() ? A_Err_NONE : it->second;
}

void InjectedFaults::setAddParamFault(int call, AddParamFault fault, PF_Err error) {
    std::lock_guard<std::mutex> lock(mutex);
    addParamFaultCall = call;
    addParamFaultKind = fault;
    addParamError = error;
}

AddParamFault InjectedFaults::addParamFault(int call, PF_Err* error) const {
    std::lock_guard<std::mutex> lock(mutex);
    // Calls are numbered from 1, so the default call of 0 matches none; *error is written only on
    // a match.
    if (call != addParamFaultCall) return AddParamFault::None;
    *error = addParamError;
    return addParamFaultKind;
}

}  // namespace simhost
