#pragma once
// Host and MIDI positions become whole step or clock counts. Capping first keeps the conversion
// to a 64-bit integer defined on a very long session or a garbage transport.

namespace vemla::orvek
{

inline constexpr double maxPositionCount = 0x1.0p62;

// x limited to 0..2^62; NaN counts as 0.
inline double capPositionCount (double x) noexcept
{
    if (! (x > 0.0))
        return 0.0;
    return x < maxPositionCount ? x : maxPositionCount;
}

} // namespace vemla::orvek
