#pragma once
// Oscillator and LFO phase in 0..1, kept in double precision: the increment
// (frequency x sample time) is computed in float, widened and added, then wrapped.

#include <cmath>

namespace vemla::orvek
{

inline float phaseIncrement (float frequencyHz, float sampleTime) noexcept
{
    return frequencyHz * sampleTime;
}

inline void advancePhase (double& phase01, float increment) noexcept
{
    phase01 += (double) increment;
    phase01 -= std::floor (phase01);
}

} // namespace vemla::orvek
