#pragma once
// Sample counts and coefficients that depend on the sample rate, shared by many module types.

#include <cstdint>

namespace vemla::orvek
{

struct TimingConstants
{
    std::int32_t samples3ms = 144;
    std::int32_t samplesHalfMs = 24;
    std::int32_t samples1ms = 48;
    std::int32_t samples5ms = 240;
    float onePole1ms = 0.0f;  // 1 - exp(-1 / (0.001 r))
    float pole5Hz = 0.0f;     // exp(-10 pi / r)
    float inverse3ms = 0.0f;  // 1 / samples3ms
    float rampStep2ms = 0.0f; // 1 / (0.002 r)
};

// Rounds seconds x rate to whole samples, halves away from zero, at least 1.
std::int32_t samplesForDuration (double seconds, double sampleRate);

TimingConstants makeTimingConstants (double sampleRate);

} // namespace vemla::orvek
