#pragma once
// A state that decays towards 0 (a filter integrator, a smoothed value, a meter) passes through
// the subnormal range unless the CPU flushes it. Zeroing it here does what the processor's
// flush-to-zero mode does, so the rack behaves the same wherever it runs.

#include <cmath>
#include <limits>

namespace vemla::orvek
{

inline float flushSubnormal (float x) noexcept
{
    return std::fabs (x) < std::numeric_limits<float>::min() ? 0.0f : x;
}

} // namespace vemla::orvek
