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
    // Mostly the phase is still inside 0..1 or has just passed 1: there the result is the one the
    // floor gives, without the long floor sequence of the baseline x86-64 instruction set.
    if (phase01 > 0.0 && phase01 < 1.0)
        return;
    if (phase01 >= 1.0 && phase01 < 2.0)
        phase01 -= 1.0;
    else
        phase01 -= std::floor (phase01);
}

} // namespace vemla::orvek
