// The handles the simulated host hands out for its composition: the composition's own, its item's,
// one per layer, and the layers' streams. Composition, item and layer handles are addresses the
// host recognises; stream handles are numbers the plug-in cannot dereference, each one new, and live
// until disposed. Lookups answer null (or false) for a handle the host never gave out or no longer
// holds; the host's suites count those.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "AE_GeneralPlug.h"
#include "sim_comp.h"

namespace simhost {

class CompHandles {
public:
    explicit CompHandles(SimComposition& composition) : comp(composition) {}
    CompHandles(const CompHandles&) = delete;
    CompHandles& operator=(const CompHandles&) = delete;

    AEGP_CompH compHandle() const;
    AEGP_ItemH itemHandle() const;
    AEGP_LayerH layerHandle(int index) const;  // null outside the layers

    bool isComp(AEGP_CompH handle) const { return handle == compHandle(); }
    bool isItem(AEGP_ItemH handle) const { return handle == itemHandle(); }
    const SimLayer* layerOf(AEGP_LayerH handle) const;

    // Streams may be taken and given back from several render threads at once.
    AEGP_StreamRefH newStream(const SimLayer* layer);
    const SimLayer* streamLayer(AEGP_StreamRefH stream) const;  // null for streams not live
    bool disposeStream(AEGP_StreamRefH stream);                 // false for streams not live

private:
    SimComposition& comp;
    char itemToken = 0;  // its address is the composition's item

    mutable std::mutex mutex;  // guards the streams
    std::map<AEGP_StreamRefH, const SimLayer*> liveStreams;
    AEGP_StreamRefH nextStream = nullptr;
};

}  // namespace simhost
