// Finding the plug-in's bundle from the module's own file, to load the kernel library it carries.
#pragma once

#include <string>

#include "gpu/metal_bridge.h"

// The bundle of the module that holds this code, or null. Belongs to the open autorelease pool.
metal_bridge::Bundle* findPluginBundle();

// The walk up from the directory that holds the executable: at most five levels, ending at the
// first directory named *.plugin, or at a Contents folder when the directory lies in its MacOS.
metal_bridge::Bundle* pluginBundleAbove(std::string directory);
