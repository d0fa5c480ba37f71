// Layer worlds as the host hands them to a render: 8-bit, 16-bit or float ARGB, with any row pitch
// (negative for bottom-up images). Bytes outside the pixels (row padding and a guard band before
// and after the image) hold a sentinel, so a test can see a write that strays from the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "AE_Effect.h"

namespace simhost {

enum class PixelDepth { Bits8, Bits16, Float };

constexpr unsigned char kWorldSentinel = 0xA5;

struct SimWorld {
    PF_LayerDef def{};  // what the plug-in receives
    PixelDepth depth = PixelDepth::Bits8;
    PF_PixelFormat formatCode = PF_PixelFormat_ARGB32;  // what PF_GetPixelFormat answers for it
    std::vector<unsigned char> memory;                  // guard, rows, guard

    SimWorld() = default;
    SimWorld(const SimWorld&) = delete;
    SimWorld& operator=(const SimWorld&) = delete;
    ~SimWorld();

    template <typename Pixel>
    Pixel* pixel(A_long x, A_long y) const {
        return reinterpret_cast<Pixel*>(static_cast<char*>(def.data) +
                                        static_cast<int64_t>(y) * def.rowbytes) + x;
    }
};

size_t bytesPerPixel(PixelDepth depth);
PF_PixelFormat pixelFormatCode(PixelDepth depth);

// A world of width x height pixels, all zero (transparent black). rowbytes 0 means rows packed
// without padding; otherwise its magnitude must hold a row, and a negative pitch stores the rows
// bottom-up. The world answers PF_GetPixelFormat with its depth's code for as long as it lives.
std::unique_ptr<SimWorld> makeWorld(PixelDepth depth, A_long width, A_long height, A_long rowbytes = 0);

// True when no byte outside the pixels has changed.
bool paddingIntact(const SimWorld& world);

// The pixel-format code of the live world whose pixels start at data; false when there is none.
bool lookupPixelFormat(const void* data, PF_PixelFormat* code);

}  // namespace simhost
