// An autorelease pool open for the life of a scope, so that every exit drains it.
#pragma once

#include "gpu/metal_bridge.h"

struct AutoreleasePool {
    void* pool = metal_bridge::autoreleasePoolPush();
    AutoreleasePool() = default;
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;
    ~AutoreleasePool() { metal_bridge::autoreleasePoolPop(pool); }
};
