/*
 * Holds the one definition of the plug-in id, zero before any registration.
 */
#include "effect/plugin_id.h"

AEGP_PluginID pluginId = 0;
