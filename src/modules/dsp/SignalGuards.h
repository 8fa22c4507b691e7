#pragma once
// Guards every module uses on voltages: non-finite values become 0 before any clamp.

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

// NaN and the infinities become 0 first (so +inf gives 0, not high), then low..high.
inline float clampFinite (float x, float low, float high) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;
    return std::clamp (x, low, high);
}

} // namespace vemla::orvek
