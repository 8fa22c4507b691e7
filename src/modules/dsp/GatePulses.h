#pragma once
// Gate levels and pulses timed in samples: a pulse is a countdown set to its length in samples,
// high while it is not 0 and counted down after each sample it is read.

#include "modules/dsp/EdgeDetection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vemla::orvek
{

inline float gateVolts (bool high) noexcept
{
    return high ? gateHighVolts : 0.0f;
}

// Samples in a pulse of the given length: rounded, halves away from zero, and at least one.
inline std::uint32_t roundedPulseSamples (double seconds, double sampleRate) noexcept
{
    return (std::uint32_t) std::max (1L, std::lround (seconds * sampleRate));
}

// This sample's level of the pulse, then one sample less of it.
inline float stepPulse (std::uint32_t& samplesLeft) noexcept
{
    if (samplesLeft == 0)
        return 0.0f;
    --samplesLeft;
    return gateHighVolts;
}

} // namespace vemla::orvek
