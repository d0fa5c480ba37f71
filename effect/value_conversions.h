// Conversions of the host's numbers into the renderer's, defined for every input. Slider values
// arrive as doubles that an expression can set to anything (NaN, infinities, 1e300); none of them
// may make a conversion undefined.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

// The float nearest v; values beyond the float range become the infinity of their sign (as IEEE
// rounding gives them) and NaN stays NaN, without the conversion the language leaves undefined.
inline float narrowToFloat(double v) {
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    if (v > static_cast<double>(FLT_MAX)) return std::numeric_limits<float>::infinity();
    if (v < -static_cast<double>(FLT_MAX)) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// v truncated toward zero to int32, saturating at the int32 limits; NaN gives 0.
inline int32_t truncateToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483648.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}
