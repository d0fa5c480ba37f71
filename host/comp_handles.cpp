/*
 * Hands out as handles the addresses of the composition, of a one-byte token and of each layer,
 * and recognises them by comparing addresses. Stream handles come from a counter guarded by the
 * mutex and stay in a map until they are disposed.
 */
#include "comp_handles.h"

namespace simhost {

AEGP_CompH CompHandles::compHandle() const { return reinterpret_cast<AEGP_CompH>(&comp); }

AEGP_ItemH CompHandles::itemHandle() const {
    return reinterpret_cast<AEGP_ItemH>(const_cast<char*>(&itemToken));
}

AEGP_LayerH CompHandles::layerHandle(int index) const {
    // A negative index is tested first, before the cast to size_t would turn it into a huge value.
    if (index < 0 || static_cast<size_t>(index) >= comp.layers.size()) return nullptr;
    return reinterpret_cast<AEGP_LayerH>(&comp.layers[static_cast<size_t>(index)]);
}

const SimLayer* CompHandles::layerOf(AEGP_LayerH handle) const {
    for (const SimLayer& l : comp.layers) {
        if (reinterpret_cast<const void*>(&l) == reinterpret_cast<const void*>(handle)) return &l;
    }
    return nullptr;
}

AEGP_StreamRefH CompHandles::newStream(const SimLayer* layer) {
    std::lock_guard<std::mutex> lock(mutex);
    // Each new stream handle is 16 past the previous one, so the first is 0x10 and the next 0x20;
    // a disposed number is never handed out again.
    nextStream = reinterpret_cast<AEGP_StreamRefH>(reinterpret_cast<uintptr_t>(nextStream) + 16);
    liveStreams[nextStream] = layer;
    return nextStream;
}

const SimLayer* CompHandles::streamLayer(AEGP_StreamRefH stream) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = liveStreams.find(stream);
    return it == liveStreams.end() ? nullptr : it->second;
}

bool CompHandles::disposeStream(AEGP_StreamRefH stream) {
    std::lock_guard<std::mutex> lock(mutex);
    return liveStreams.erase(stream) != 0;
}

}  // namespace simhost
