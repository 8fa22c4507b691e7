#pragma once
// Rack voltages and the signed 16-bit samples of the hosted processors: plus or minus 5 V is
// plus or minus full scale.

#include <cmath>
#include <cstdint>

namespace vemla::orvek
{

// NaN and the infinities give 0 (not full scale); -5..+5 V maps to -32,767..32,767, rounding
// half away from zero.
inline std::int16_t voltsToSample (float volts) noexcept
{
    if (! std::isfinite (volts))
        return 0;
    volts = std::fmin (std::fmax (volts, -5.0f), 5.0f);
    return (std::int16_t) std::lroundf (volts * 6553.4f);
}

// A rendered sample back in volts: x 5/32,768, always within -5..+5 V.
inline float sampleToVolts (std::int16_t sample) noexcept
{
    return (float) sample * (5.0f / 32768.0f);
}

// x x scale truncated into the 16-bit range; clamped while still a float (NaN gives -32,768),
// so the conversion is always defined.
inline std::int16_t quantiseToInt16 (float x, float scale = 32768.0f) noexcept
{
    // Comparisons rather than fmin/fmax, which are library calls on the per-sample path.
    float y = x * scale;
    y = y > -32768.0f ? y : -32768.0f; // NaN fails the comparison
    y = y < 32767.0f ? y : 32767.0f;
    return (std::int16_t) y;
}

} // namespace vemla::orvek
