// With the real SDK the suite handler leaves the report of a missing suite to the plug-in: it is the
// integer PF_Err_BAD_CALLBACK_PARAM, which the entry point returns as the command's result.
#include "effect/ae_sdk.h"

void AEGP_SuiteHandler::MissingSuiteError() const { throw static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM); }
