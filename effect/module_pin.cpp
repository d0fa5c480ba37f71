#include "effect/module_pin.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// An address inside the module, by which the system finds the module.
const char moduleAnchor = 0;

}  // namespace

#if defined(_WIN32)

bool pinModule() {
    HMODULE self = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR>(&moduleAnchor), &self) != 0;
}

#else

bool pinModule() {
    Dl_info info{};
    if (dladdr(&moduleAnchor, &info) == 0 || !info.dli_fname) return false;
    // The handle is kept, never closed: the module is to stay until the process ends anyway.
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

#endif
