#pragma once
// Guards every module uses on voltages: non-finite values become 0 before any clamp.

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

// NaN and the infinities become 0; every other value stays.
inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// NaN and the infinities become 0 first (so +inf gives 0, not high), then low..high.
inline float clampFinite (float x, float low, float high) noexcept
{
    return std::clamp (std::isfinite (x) ? x : 0.0f, low, high);
}

} // namespace vemla::orvek
