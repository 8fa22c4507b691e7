#pragma once
// Constant lookup tables read by module processing: tanh over 0..8 and one sine cycle,
// each with a guard entry so an interpolating read may touch index 4096 without wrapping.

#include <array>

namespace vemla::orvek
{

inline constexpr int signalTableSize = 4096;

struct SignalTables
{
    std::array<float, signalTableSize + 1> tanhTable{}; // entry j = tanh (j / 512)
    std::array<float, signalTableSize + 1> sineTable{}; // entry j = sin (2 pi j / 4096), last = first

    void compute();
};

// One-pole coefficients and rate values some types use in double precision.
struct RateConstants
{
    double sampleRate = 48000.0;
    double halfSampleTime = 0.5 / 48000.0;
    double onePole1Hz = 0.0;   // exp (-2 pi / rate)
    double onePole7_5Hz = 0.0; // exp (-15 pi / rate)
};

RateConstants makeRateConstants (double sampleRate);

} // namespace vemla::orvek
