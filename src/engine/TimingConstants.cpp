/*
 * Turns fixed durations and frequencies into whole sample counts and filter coefficients for one
 * sample rate.
 */
#include "engine/TimingConstants.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemla::orvek
{

std::int32_t samplesForDuration (double seconds, double sampleRate)
{
    // The minimum keeps divisions such as 1 / samples3ms finite: 0.0005 s at 500 Hz is 0.25, which
    // rounds to 0 and becomes 1.
    return (std::int32_t) std::max (1L, std::lround (seconds * sampleRate));
}

TimingConstants makeTimingConstants (double r)
{
    TimingConstants t;
    t.samples3ms = samplesForDuration (0.003, r);
    t.samplesHalfMs = samplesForDuration (0.0005, r);
    t.samples1ms = samplesForDuration (0.001, r);
    t.samples5ms = samplesForDuration (0.005, r);
    t.onePole1ms = (float) (1.0 - std::exp (-1.0 / (0.001 * r)));
    t.pole5Hz = (float) std::exp (-10.0 * std::numbers::pi / r);
    t.inverse3ms = 1.0f / (float) t.samples3ms;
    t.rampStep2ms = (float) (1.0 / (0.002 * r));
    return t;
}

} // namespace vemla::orvek
