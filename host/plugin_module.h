// Loading a plug-in module and finding its entry point, the way the host application does.
#pragma once

#include <string>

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

}  // namespace simhost
