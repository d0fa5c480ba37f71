// How closely two renders of the same frame must agree when they come from different builds: the
// Windows build rounds the pixel writers and the degree conversion differently from the Linux build,
// so integer channels may differ by one code value and float channels by one unit in the last place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

enum class FrameDepth { Bits8, Bits16, Float };

inline size_t channelBytes(FrameDepth depth) {
    return depth == FrameDepth::Bits8 ? 1 : depth == FrameDepth::Bits16 ? 2 : 4;
}

// Distance in representable floats between a and b: 0 when equal (+0 and -0 included), 1 for
// neighbours, across zero as well. NaNs are equal only to NaNs of the same bits.
inline uint64_t floatStepsApart(float a, float b) {
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    if (a != a || b != b) return ia == ib ? 0 : UINT64_MAX;
    // Map the sign-magnitude bit patterns onto one ordered integer line.
    const int64_t oa = ia < 0 ? -(int64_t)(ia & 0x7fffffff) : (int64_t)ia;
    const int64_t ob = ib < 0 ? -(int64_t)(ib & 0x7fffffff) : (int64_t)ib;
    return (uint64_t)(oa > ob ? oa - ob : ob - oa);
}

struct FrameComparison {
    size_t channels = 0;         // channels compared
    size_t differing = 0;        // channels not exactly equal
    size_t outside = 0;          // channels further apart than the tolerance
    size_t firstOutside = 0;     // index of the first of them (valid when outside > 0)
    uint64_t largestStep = 0;    // largest distance seen, in code values or float steps
};

// Compares two frames of `channels` channels each, native byte order. The tolerance is one code value
// for the integer depths and one float step for float.
inline FrameComparison compareFrames(FrameDepth depth, const void* a, const void* b, size_t channels) {
    FrameComparison r;
    r.channels = channels;
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < channels; ++i) {
        uint64_t step = 0;
        if (depth == FrameDepth::Bits8) {
            step = (uint64_t)std::abs((int)pa[i] - (int)pb[i]);
        } else if (depth == FrameDepth::Bits16) {
            uint16_t va, vb;
            std::memcpy(&va, pa + 2 * i, 2);
            std::memcpy(&vb, pb + 2 * i, 2);
            step = (uint64_t)std::abs((int)va - (int)vb);
        } else {
            float va, vb;
            std::memcpy(&va, pa + 4 * i, 4);
            std::memcpy(&vb, pb + 4 * i, 4);
            step = floatStepsApart(va, vb);
        }
        if (step > 0) ++r.differing;
        if (step > r.largestStep) r.largestStep = step;
        if (step > 1 && r.outside++ == 0) r.firstOutside = i;
    }
    return r;
}
