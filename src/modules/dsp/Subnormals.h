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

// A double state (a filter or envelope state that decays towards 0) becomes exactly 0 below
// 1e-24: far below anything audible, and long before it could reach the subnormal range.
inline double flushTinyState (double x) noexcept
{
    return std::fabs (x) < 1e-24 ? 0.0 : x;
}

} // namespace vemla::orvek
