/*
 * Starts a ramp when the target changes, then moves along it by one sample in the same call.
 */
#include "modules/dsp/ParameterSmoother.h"

#include <cmath>

namespace vemla::orvek
{

float ParameterSmoother::move (float value, std::int32_t rampSamples, bool exponential) noexcept
{
    if (! started)
    {
        started = true;
        current = value;
        target = value;
        output = value;
    }
    else if (! (value == target)) // a NaN counts as a change
    {
        target = value;
        samplesLeft = rampSamples;
        // From 100 to 400 in 2 samples the ratio is 2, passing 200. An exponential ramp needs
        // current and value nonzero and of the same sign.
        step = exponential ? std::pow ((double) value / current, 1.0 / rampSamples)
                           : ((double) value - current) / rampSamples;
    }

    if (samplesLeft > 0)
    {
        current = exponential ? current * step : current + step;
        // Landing on the target itself removes the rounding gathered over the ramp.
        if (--samplesLeft == 0)
            current = target;
        output = (float) current;
    }
    return output;
}

void advanceSmoothers (std::span<ParameterSmoother> bank, const float* targets, std::int32_t rampSamples,
                       std::uint32_t exponentialMask) noexcept
{
    // Targets must hold one value per smoother, and the 32-bit mask allows at most 32 smoothers.
    for (size_t i = 0; i < bank.size(); ++i)
        bank[i].advance (targets[i], rampSamples, ((exponentialMask >> i) & 1u) != 0);
}

} // namespace vemla::orvek
