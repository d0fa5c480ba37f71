/*
 * Allocates layer worlds whose guard bands and row padding hold the sentinel, and checks
 * afterwards that only pixel bytes changed. It also keeps a process-wide map from each live
 * world's data address to the world, under one mutex, so the pixel-format query can answer for it.
 * makeWorld registers the world and the destructor removes it, so a world is found only while it
 * lives.
 */
#include "sim_worlds.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

namespace simhost {

namespace {

// These sentinel bytes sit before the first memory row and after the last, so a write a little
// past either end of the image shows in paddingIntact.
constexpr size_t kGuardBytes = 64;

// Live worlds by the address of their first row, for the pixel-format query; shared by every host
// thread.
std::mutex worldsMutex;
std::map<const void*, const SimWorld*>& liveWorlds() {
    static std::map<const void*, const SimWorld*> worlds;
    return worlds;
}

size_t pitchMagnitude(const SimWorld& w) { return static_cast<size_t>(std::llabs(w.def.rowbytes)); }

// Offset of the first byte of memory row r (rows counted top of memory first).
size_t memoryRowOffset(size_t r, size_t pitch) { return kGuardBytes + r * pitch; }

}  // namespace

size_t bytesPerPixel(PixelDepth depth) {
    switch (depth) {
        case PixelDepth::Bits8:
            return sizeof(PF_Pixel8);
        case PixelDepth::Bits16:
            return sizeof(PF_Pixel16);
        case PixelDepth::Float:
            return sizeof(PF_PixelFloat);
    }
    // Reached only for a value outside the enumeration.
    return 0;
}

PF_PixelFormat pixelFormatCode(PixelDepth depth) {
    switch (depth) {
        case PixelDepth::Bits8:
            return PF_PixelFormat_ARGB32;
        case PixelDepth::Bits16:
            return PF_PixelFormat_ARGB64;
        case PixelDepth::Float:
            return PF_PixelFormat_ARGB128;
    }
    return PF_PixelFormat_ARGB32;
}

std::unique_ptr<SimWorld> makeWorld(PixelDepth depth, A_long width, A_long height, A_long rowbytes) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative world size");
    // Example: 10 float pixels use 10 * 16 = 160 bytes. rowbytes 0 becomes 160, while rowbytes
    // -192 gives a pitch of 192 with 32 padding bytes per row.
    const size_t rowBytesUsed = static_cast<size_t>(width) * bytesPerPixel(depth);
    if (rowbytes == 0) rowbytes = static_cast<A_long>(rowBytesUsed);
    const size_t pitch = static_cast<size_t>(std::llabs(rowbytes));
    if (pitch < rowBytesUsed) throw std::invalid_argument("row pitch shorter than a row");

    auto w = std::make_unique<SimWorld>();
    w->depth = depth;
    w->formatCode = pixelFormatCode(depth);
    // The whole buffer starts as sentinel, and only the used part of each row is then zeroed, so
    // guards and row padding keep the sentinel.
    w->memory.assign(2 * kGuardBytes + pitch * static_cast<size_t>(height), kWorldSentinel);
    for (A_long r = 0; r < height; ++r) {
        std::fill_n(w->memory.begin() + static_cast<std::ptrdiff_t>(memoryRowOffset(r, pitch)),
                    rowBytesUsed, 0);
    }
    // With a negative pitch, image row 0 is the last memory row, and y * rowbytes walks toward
    // lower addresses. Example: height 3 and pitch 192 put data at 64 + 2 * 192 = 448. A
    // zero-height world keeps data just after the leading guard.
    const size_t firstRow = rowbytes < 0 && height > 0 ? static_cast<size_t>(height - 1) : 0;
    w->def.data = w->memory.data() + memoryRowOffset(firstRow, pitch);
    w->def.rowbytes = rowbytes;
    w->def.width = width;
    w->def.height = height;
    // Only 16-bit worlds carry the deep flag; 8-bit and float worlds leave world_flags zero.
    w->def.world_flags = depth == PixelDepth::Bits16 ? PF_WorldFlag_DEEP : 0;
    w->def.extent_hint = PF_LRect{0, 0, width, height};
    w->def.pix_aspect_ratio = PF_RationalScale{1, 1};

    std::lock_guard<std::mutex> lock(worldsMutex);
    liveWorlds()[w->def.data] = w.get();
    return w;
}

SimWorld::~SimWorld() {
    std::lock_guard<std::mutex> lock(worldsMutex);
    auto it = liveWorlds().find(def.data);
    // The entry is erased only while it still names this world, so an entry registered by another
    // world under the same address is left in place.
    if (it != liveWorlds().end() && it->second == this) liveWorlds().erase(it);
}

bool paddingIntact(const SimWorld& w) {
    const size_t pitch = pitchMagnitude(w);
    const size_t used = static_cast<size_t>(w.def.width) * bytesPerPixel(w.depth);
    // Each byte is classed by where it lies in memory. Past the leading guard, r is its memory row
    // and c its column within the pitch. It counts as a pixel only when r is a real row and c lies
    // within the used width, so the trailing guard and row padding must still hold the sentinel.
    // This holds for negative pitches too, since the memory layout is the same.
    for (size_t i = 0; i < w.memory.size(); ++i) {
        bool inPixels = false;
        if (i >= kGuardBytes && pitch > 0) {
            const size_t r = (i - kGuardBytes) / pitch;
            const size_t c = (i - kGuardBytes) % pitch;
            inPixels = r < static_cast<size_t>(w.def.height) && c < used;
        }
        if (!inPixels && w.memory[i] != kWorldSentinel) return false;
    }
    return true;
}

bool lookupPixelFormat(const void* data, PF_PixelFormat* code) {
    std::lock_guard<std::mutex> lock(worldsMutex);
    auto it = liveWorlds().find(data);
    if (it == liveWorlds().end()) return false;
    *code = it->second->formatCode;
    return true;
}

}  // namespace simhost
