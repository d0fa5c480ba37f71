/*
 * Answers the About command outside Premiere Pro by formatting the effect's name, major and minor
 * version and description into return_msg with the host's sprintf suite.
 */
#include "effect/about.h"

#include "effect/effect_identity.h"
#include "effect/host_application.h"

PF_Err about(const PF_InData* in_data, PF_OutData* out_data) {
    if (isPremierePro(in_data)) return PF_Err_NONE;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    suites.ANSICallbacksSuite1()->sprintf(out_data->return_msg, "%s v%d.%d\r%s", kEffectName,
                                          kEffectMajorVersion, kEffectMinorVersion,
                                          kEffectDescription);
    return PF_Err_NONE;
}
