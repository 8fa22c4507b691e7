/*
 * Fills the tanh and sine lookup tables and derives the rate-dependent one-pole coefficients, all
 * worked out in double precision.
 */
#include "engine/SignalTables.h"

#include <cmath>
#include <numbers>

namespace vemla::orvek
{

void SignalTables::compute()
{
    for (int j = 0; j <= signalTableSize; ++j)
        tanhTable[(size_t) j] = (float) std::tanh (j / 512.0);

    for (int j = 0; j < signalTableSize; ++j)
        sineTable[(size_t) j] = (float) std::sin (2.0 * std::numbers::pi * j / signalTableSize);
    // Copied rather than computed, since the sine of a rounded 2 pi comes out slightly off zero.
    sineTable[signalTableSize] = sineTable[0];
}

RateConstants makeRateConstants (double rate)
{
    RateConstants c;
    c.sampleRate = rate;
    c.halfSampleTime = 0.5 / rate;
    c.onePole1Hz = std::exp (-2.0 * std::numbers::pi / rate);
    c.onePole7_5Hz = std::exp (-15.0 * std::numbers::pi / rate);
    return c;
}

} // namespace vemla::orvek
