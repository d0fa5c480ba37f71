/*
 * Opens a plug-in module with the platform loader (LoadLibrary on Windows, dlopen elsewhere) and
 * resolves its EffectMain entry point. loadPluginModule fills a PluginModule only after both the
 * open and the lookup succeed. findModuleSymbol and readModuleResource work from that handle, and
 * unloadPluginModule closes it and resets the struct. Under AddressSanitizer the leak checker is
 * paused around dlopen.
 */
#include "plugin_module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ZENTROLITH_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZENTROLITH_LEAK_CHECKED 1
#endif
#endif
#if defined(ZENTROLITH_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace simhost {

#if defined(_WIN32)

static void* openModule(const std::string& path, std::string& error) {
    HMODULE h = LoadLibraryA(path.c_str());
    // GetLastError is read straight after the failed call, before any other call can overwrite it.
    if (!h) error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(h);
}

void* findModuleSymbol(const PluginModule& module, const char* name) {
    if (!module.handle) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module.handle), name));
}

static void closeModule(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

bool readModuleResource(const PluginModule& module, const char* type, int id, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const HMODULE h = static_cast<HMODULE>(module.handle);
    if (!h) return false;
    // Only the US English variant is looked up; a resource present only in another language counts
    // as missing.
    const HRSRC found = FindResourceExA(h, type, MAKEINTRESOURCEA(id), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    const HGLOBAL loaded = found ? LoadResource(h, found) : nullptr;
    const auto* data = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    if (!data) return false;
    bytes.assign(data, data + SizeofResource(h, found));
    return true;
}

#else

static void* openModule(const std::string& path, std::string& error) {
    // What the module's libraries allocate as they start up is left out of the leak check: the OpenMP
    // runtime keeps its start-up data for as long as it is loaded, and a module unloaded before global
    // setup has pinned it takes the runtime, and the runtime's one pointer to that data, along.
#if defined(ZENTROLITH_LEAK_CHECKED)
    __lsan_disable();
#endif
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here rather than at its
    // first call; RTLD_LOCAL keeps the module's symbols out of later lookups by other modules.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#if defined(ZENTROLITH_LEAK_CHECKED)
    __lsan_enable();
#endif
    if (!h) {
        // dlerror can return null when the loader left no message, hence the fallback text.
        const char* why = dlerror();
        error = why ? why : "dlopen failed";
    }
    return h;
}

void* findModuleSymbol(const PluginModule& module, const char* name) {
    if (!module.handle) return nullptr;
    return dlsym(module.handle, name);
}

static void closeModule(void* handle) { dlclose(handle); }

bool readModuleResource(const PluginModule&, const char*, int, std::vector<uint8_t>& bytes) {
    bytes.clear();
    return false;
}

#endif

bool loadPluginModule(const std::string& path, PluginModule& module, std::string& error) {
    // module is emptied first so that every failure path below leaves it empty.
    module = PluginModule{};
    void* handle = openModule(path, error);
    if (!handle) return false;
    PluginModule loaded{handle, nullptr};
    loaded.effectMain = reinterpret_cast<EffectMainFn>(findModuleSymbol(loaded, "EffectMain"));
    if (!loaded.effectMain) {
        error = "the module exports no EffectMain";
        // The handle must be closed here, because module is not yet set and unloadPluginModule
        // would never see it.
        closeModule(handle);
        return false;
    }
    module = loaded;
    return true;
}

void unloadPluginModule(PluginModule& module) {
    if (module.handle) closeModule(module.handle);
    module = PluginModule{};
}

}  // namespace simhost
