#include "plugin_module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace simhost {

#if defined(_WIN32)

static void* openModule(const std::string& path, std::string& error) {
    HMODULE h = LoadLibraryA(path.c_str());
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
    const HRSRC found = FindResourceExA(h, type, MAKEINTRESOURCEA(id), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    const HGLOBAL loaded = found ? LoadResource(h, found) : nullptr;
    const auto* data = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    if (!data) return false;
    bytes.assign(data, data + SizeofResource(h, found));
    return true;
}

#else

static void* openModule(const std::string& path, std::string& error) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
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
    module = PluginModule{};
    void* handle = openModule(path, error);
    if (!handle) return false;
    PluginModule loaded{handle, nullptr};
    loaded.effectMain = reinterpret_cast<EffectMainFn>(findModuleSymbol(loaded, "EffectMain"));
    if (!loaded.effectMain) {
        error = "the module exports no EffectMain";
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
