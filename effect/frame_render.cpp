// Not yet filled in: the frame render lands separately. Until then a render leaves the output as
// the host handed it over.
#include "effect/frame_render.h"

PF_Err renderFrame(PF_InData*, PF_ParamDef*[], PF_LayerDef*) { return PF_Err_NONE; }
