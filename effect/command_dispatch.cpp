#include "effect/command_dispatch.h"

#include <new>

#include "effect/about.h"
#include "effect/effect_params.h"
#include "effect/frame_render.h"
#include "effect/global_setup.h"

PF_Err dispatchCommand(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                       PF_LayerDef* output, void* /*extra*/) noexcept {
    try {
        switch (cmd) {
            case PF_Cmd_ABOUT:
                return about(in_data, out_data);
            case PF_Cmd_GLOBAL_SETUP:
                return globalSetup(in_data, out_data);
            case PF_Cmd_GLOBAL_SETDOWN:
                return globalSetdown();
            case PF_Cmd_PARAMS_SETUP:
                return addEffectParams(in_data, out_data);
            case PF_Cmd_RENDER:
                return renderFrame(in_data, params, output);
            default:
                // Sequence, frame, dialog, parameter-change, event and smart-render commands: the
                // effect keeps no state that they could set up or change.
                return PF_Err_NONE;
        }
    } catch (PF_Err err) {
        // A suite the host could not hand out; the suite handler released what it had taken.
        return err;
    } catch (const std::bad_alloc&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (...) {
        // Nothing may unwind into the host. Any other failure means the command's own state is
        // unusable, which the host's vocabulary calls a damaged internal structure.
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}
