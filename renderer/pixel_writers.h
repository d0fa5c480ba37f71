// How a shaded pixel becomes an output pixel: "over" the input pixel when there is one (both
// premultiplied), then the layout's conversion. The one definition used by the row loops and by the
// conversion of the GPU result; the compute kernel shares only the "over" step (zl::overChannel),
// since it writes float pixels alone.
#pragma once

#include "effect/ae_sdk.h"
#include "renderer/shade/portable.h"
#include "renderer/shade/records.h"

namespace zl_detail {

using zl::overChannel;

// The integer layouts clamp above at 1 and truncate toward zero. Values are never below 0 or NaN for
// a well-formed frame; the saturating conversion keeps any that are from being undefined.
inline A_long toCode(float v, float one) {
    const A_long c = zl::saturateToInt32(zl::minf(v, 1.0f) * one);
    return c < 0 ? 0 : c;
}

inline float unit8(A_u_char c) {
#if defined(_WIN32)
    return (float)c * (1.0f / 255.0f);
#else
    return (float)c / 255.0f;
#endif
}

inline float unit16(A_u_short c) { return (float)c * (1.0f / 32768.0f); }

}  // namespace zl_detail

inline void writePixel8(const ShadedPixel& s, const PF_Pixel8* in, PF_Pixel8* out) {
    float a = s.alpha, r = s.red, g = s.green, b = s.blue;
    if (in) {
        const float k = 1.0f - s.alpha;
        a = zl_detail::overChannel(a, zl_detail::unit8(in->alpha), k);
        r = zl_detail::overChannel(r, zl_detail::unit8(in->red), k);
        g = zl_detail::overChannel(g, zl_detail::unit8(in->green), k);
        b = zl_detail::overChannel(b, zl_detail::unit8(in->blue), k);
    }
    out->alpha = (A_u_char)zl_detail::toCode(a, 255.0f);
    out->red = (A_u_char)zl_detail::toCode(r, 255.0f);
    out->green = (A_u_char)zl_detail::toCode(g, 255.0f);
    out->blue = (A_u_char)zl_detail::toCode(b, 255.0f);
}

inline void writePixel16(const ShadedPixel& s, const PF_Pixel16* in, PF_Pixel16* out) {
    float a = s.alpha, r = s.red, g = s.green, b = s.blue;
    if (in) {
        const float k = 1.0f - s.alpha;
        a = zl_detail::overChannel(a, zl_detail::unit16(in->alpha), k);
        r = zl_detail::overChannel(r, zl_detail::unit16(in->red), k);
        g = zl_detail::overChannel(g, zl_detail::unit16(in->green), k);
        b = zl_detail::overChannel(b, zl_detail::unit16(in->blue), k);
    }
    out->alpha = (A_u_short)zl_detail::toCode(a, 32768.0f);
    out->red = (A_u_short)zl_detail::toCode(r, 32768.0f);
    out->green = (A_u_short)zl_detail::toCode(g, 32768.0f);
    out->blue = (A_u_short)zl_detail::toCode(b, 32768.0f);
}

// Float output is neither clamped nor scaled.
inline void writePixelFloat(const ShadedPixel& s, const PF_PixelFloat* in, PF_PixelFloat* out) {
    float a = s.alpha, r = s.red, g = s.green, b = s.blue;
    if (in) {
        const float k = 1.0f - s.alpha;
        a = zl_detail::overChannel(a, in->alpha, k);
        r = zl_detail::overChannel(r, in->red, k);
        g = zl_detail::overChannel(g, in->green, k);
        b = zl_detail::overChannel(b, in->blue, k);
    }
    out->alpha = a;
    out->red = r;
    out->green = g;
    out->blue = b;
}
