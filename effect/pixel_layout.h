// The output's pixel layout, chosen by the host's pixel-format code of the input layer.
#pragma once

#include "effect/ae_sdk.h"

enum class PixelLayout { Argb8, Argb16, ArgbFloat };

// 'ae16' and 'ae32' are the deep formats; every other code, and a host that cannot be asked, is 8-bit.
inline PixelLayout classifyPixelFormat(PF_PixelFormat code) {
    if (code == PF_PixelFormat_ARGB64) return PixelLayout::Argb16;
    if (code == PF_PixelFormat_ARGB128) return PixelLayout::ArgbFloat;
    return PixelLayout::Argb8;
}
