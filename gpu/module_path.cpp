// dladdr is the same call on macOS and on the other POSIX systems, so both bridges share it.
#include <dlfcn.h>

#include "gpu/metal_bridge.h"

namespace metal_bridge {

bool modulePathOfAddress(const void* address, std::string& path) {
    Dl_info info;
    if (dladdr(address, &info) == 0 || !info.dli_fname) return false;
    path = info.dli_fname;
    return true;
}

}  // namespace metal_bridge
