/*
 * Bends control values, saturates samples and smooths waveform steps, each function depending on
 * its arguments alone.
 */
#include "modules/dsp/Shaping.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

float shapeResponse (float x, float amount) noexcept
{
    x = std::clamp (x, 0.0f, 1.0f);
    if (amount > 0.001f)
        return std::pow (x, 2.0f * amount + 1.0f);
    // Mirrors the positive curve: amount -0.5 gives exponent 2, so 0.5 becomes 1 - 0.25 = 0.75.
    if (amount < -0.001f)
        return 1.0f - std::pow (1.0f - x, 1.0f - 2.0f * amount);
    return x;
}

float softDrive (float x, float amount) noexcept
{
    const float d = std::clamp (amount, 0.0f, 1.0f);
    if (d <= 0.000001f)
        return x;
    const float s = 4.0f * d + 1.0f;
    const float t = std::tanh (s);
    // Dividing by tanh (s) keeps an input of 1 at 1 whatever the drive.
    const float shaped = t > 0.0f ? std::tanh (s * x) / t : x;
    return x + (shaped - x) * d;
}

// Runs from -1 at t = 0 to 0 at t = dt, and from 0 at 1 - dt up to 1 at t = 1.
float polyBlep (float t, float dt) noexcept
{
    dt = std::clamp (dt, 0.000001f, 0.5f);
    if (t < dt)
    {
        const float u = t / dt;
        return 2.0f * u - u * u - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float u = (t - 1.0f) / dt;
        return u * u + 2.0f * u + 1.0f;
    }
    return 0.0f;
}

} // namespace vemla::orvek
