// The plug-in module's one exported symbol. Everything else in the module is hidden.
#include "effect/command_dispatch.h"

#if defined(_WIN32)
#define ZENTROLITH_EXPORT __declspec(dllexport)
#else
#define ZENTROLITH_EXPORT __attribute__((visibility("default")))
#endif

extern "C" ZENTROLITH_EXPORT PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                               PF_ParamDef* params[], PF_LayerDef* output,
                                               void* extra) {
    return dispatchCommand(cmd, in_data, out_data, params, output, extra);
}
