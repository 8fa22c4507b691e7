#include "hosted/common/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

void DelayLine::setLength (std::size_t length)
{
    buffer.reserve (length); // exactly what is needed when it grows; the capacity stays when it shrinks
    buffer.resize (length);
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    empty();
}

void DelayLine::lengthenTo (std::size_t length)
{
    setLength (std::max (length, buffer.size()));
}

float readDelayLinear (const DelayLine& line, double delay) noexcept
{
    const double n = (double) line.length();
    if (n < 4.0)
        return 0.0f;
    // Written this way, a NaN delay lands on 1 instead of passing through the clamp.
    const double d = delay > 1.0 ? std::min (delay, n - 3.0) : 1.0;
    const auto whole = (std::uint64_t) d;
    const double fraction = d - (double) whole;
    const double s0 = line.sampleBack (whole);
    const double s1 = line.sampleBack (whole + 1);
    return (float) ((1.0 - fraction) * s0 + fraction * s1);
}

} // namespace vemla::orvek
