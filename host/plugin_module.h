// Loading a plug-in module and finding its entry point, the way the host application does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AE_Effect.h"

namespace simhost {

using EffectMainFn = PF_Err (*)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                PF_ParamDef* params[], PF_LayerDef* output, void* extra);

struct PluginModule {
    void* handle = nullptr;
    EffectMainFn effectMain = nullptr;
};

// Loads the module at path and looks up "EffectMain" by its plain name. On failure returns false
// with a readable reason and leaves module empty.
bool loadPluginModule(const std::string& path, PluginModule& module, std::string& error);

// Looks up any exported symbol; null when the module does not export it.
void* findModuleSymbol(const PluginModule& module, const char* name);

void unloadPluginModule(PluginModule& module);

// Windows: the bytes of the module's resource of the given type and id in US English, as the host
// finds the property list before it calls the module. False where modules carry no resources.
bool readModuleResource(const PluginModule& module, const char* type, int id, std::vector<uint8_t>& bytes);

}  // namespace simhost
