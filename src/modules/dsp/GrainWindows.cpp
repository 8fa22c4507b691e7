/*
 * Turns a grain's phase into a gain by warping the phase, blending two adjacent shapes at that
 * point and bending the blend.
 */
#include "modules/dsp/GrainWindows.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr float pi = 3.1415927f;

float sineSquared (float radians) noexcept
{
    const float s = std::sin (radians);
    return s * s;
}
} // namespace

float grainWindowShape (float x, int shape) noexcept
{
    switch (shape)
    {
    case 0:
        return 1.0f - std::fabs (2.0f * x - 1.0f);
    case 1:
        return sineSquared (pi * x);
    case 2:
        // Rises until x = 0.15, holds 1 until 0.7, then falls to 0 at 1.
        return std::min ({ 1.0f, x / 0.15f, (1.0f - x) / 0.3f });
    case 3:
        return sineSquared (2.0f * pi * x);
    case 4:
    {
        static constexpr float steps[8] = { 0.0f, 0.35f, 0.7f, 1.0f, 0.55f, 0.85f, 0.25f, 0.0f };
        // x = 0.3 picks entry 2, 0.7; the clamp keeps x = 1 from reading entry 8.
        return steps[std::clamp ((int) std::floor (8.0f * x), 0, 7)];
    }
    case 5:
        return sineSquared (3.0f * pi * x) * (1.0f - x);
    case 6:
        return (1.0f - 0.85f * sineSquared (2.0f * pi * x)) * sineSquared (pi * x);
    default:
    {
        const float u = 2.0f * x - 1.0f;
        const float u2 = u * u;
        return std::max (1.0f - u2 * u2, 0.0f);
    }
    }
}

float grainWindowGain (float phase, float shape, float warp, float bend) noexcept
{
    if (! (phase > 0.0f && phase < 1.0f))
        return 0.0f;

    // Warp 1 raises to the 4th power, so phase 0.5 reads the shape at 0.0625; warp 0 changes
    // nothing.
    const float x = std::pow (phase, std::exp2 (2.0f * std::clamp (warp, -1.0f, 1.0f)));
    const float s = std::clamp (shape, 0.0f, 7.0f);
    // Stopping at 6 keeps i + 1 a valid shape: shape 7 gives i = 6 and f = 1, all of shape 7.
    const int i = std::min ((int) s, 6);
    const float f = s - (float) i;
    const float m = f * grainWindowShape (x, i + 1) + (1.0f - f) * grainWindowShape (x, i);
    return std::pow (std::clamp (m, 0.0f, 1.0f), std::exp2 (2.0f * std::clamp (bend, -1.0f, 1.0f)));
}

} // namespace vemla::orvek
