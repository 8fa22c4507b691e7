#pragma once
// One smoothed parameter: the first value is taken at once, every later change ramps over N
// samples from where the ramp stands, linearly or (for frequencies) exponentially.

#include <cstdint>
#include <span>

namespace vemla::orvek
{

struct ParameterSmoother
{
    double current = 0.0;
    double step = 0.0; // linear increment or exponential ratio per sample
    float target = 0.0f;
    float output = 0.0f;
    std::int32_t samplesLeft = 0;
    bool started = false;

    // One sample towards value; rampSamples is at least 1. Returns output.
    float advance (float value, std::int32_t rampSamples, bool exponential) noexcept
    {
        // Settled and the target held: nothing moves (most samples, so it stays inline).
        if (started && samplesLeft <= 0 && value == target)
            return output;
        return move (value, rampSamples, exponential);
    }

private:
    float move (float value, std::int32_t rampSamples, bool exponential) noexcept;
};

// Advances every smoother of a bank one sample; bit i of exponentialMask makes smoother i exponential.
void advanceSmoothers (std::span<ParameterSmoother> bank, const float* targets, std::int32_t rampSamples,
                       std::uint32_t exponentialMask = 0) noexcept;

} // namespace vemla::orvek
