#pragma once
// The host rate a hosted pool or block rate adapter works at: never a NaN or an infinity, and
// always within the engine's 8,000..384,000 Hz.

#include <cmath>

namespace vemla::orvek
{

inline constexpr double minPoolSampleRate = 8000.0;
inline constexpr double maxPoolSampleRate = 384000.0;

// The rate of a pool before its first prepare, and what a non-finite rate becomes (the effect
// pools keep 44,100 for the latter).
inline constexpr double defaultPoolSampleRate = 48000.0;

// A non-finite rate takes the fallback, then 8,000..384,000 Hz.
inline double clampPoolSampleRate (double rate, double nonFiniteRate = defaultPoolSampleRate) noexcept
{
    if (! std::isfinite (rate))
        return nonFiniteRate;
    return std::fmin (std::fmax (rate, minPoolSampleRate), maxPoolSampleRate);
}

} // namespace vemla::orvek
