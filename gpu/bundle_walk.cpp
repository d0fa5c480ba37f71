/*
 * Finds the plug-in bundle by walking up from the directory of the module that holds this code.
 * findPluginBundle asks the loader for that module's file, and pluginBundleAbove climbs at most
 * kLevels directories, stopping at a *.plugin folder or at the Contents folder above a MacOS
 * folder.
 */
#include "gpu/bundle_walk.h"

namespace {

constexpr int kLevels = 5;

bool endsWith(const std::string& s, const char* suffix) {
    const std::string t(suffix);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

metal_bridge::Bundle* pluginBundleAbove(std::string directory) {
    using namespace metal_bridge;
    for (int level = 1; level <= kLevels; ++level) {
        if (endsWith(directory, ".plugin") || endsWith(directory, ".plugin/"))
            return bundleWithPath(directory);
        // An executable kept in a folder below Contents/MacOS: the Contents folder is tried first,
        // then the folder that holds it.
        const std::string parent = pathDeletingLastComponent(directory);
        const std::string grandparent = pathDeletingLastComponent(parent);
        if (pathLastComponent(parent) == "MacOS" && pathLastComponent(grandparent) == "Contents") {
            if (Bundle* bundle = bundleWithPath(grandparent)) return bundle;
            // If Contents is no bundle, its parent is the last try, and a null there ends the walk
            // without climbing further.
            return bundleWithPath(pathDeletingLastComponent(grandparent));
        }
        directory = parent;
    }
    return nullptr;
}

metal_bridge::Bundle* findPluginBundle() {
    std::string modulePath;
    // The address of this very function lies in the plug-in's own module, so the path is the
    // plug-in's file and not the host executable's.
    if (!metal_bridge::modulePathOfAddress(reinterpret_cast<const void*>(&findPluginBundle),
                                           modulePath))
        return nullptr;
    return pluginBundleAbove(metal_bridge::pathDeletingLastComponent(modulePath));
}
