#pragma once
// The averaged power spectrum of a rendered signal reduced to a few features a listener hears as
// tone colour: the share of energy in half-octave bands, the centroid and the flatness.

#include <array>
#include <cstddef>
#include <vector>

namespace vemla::orvek::testing
{

struct SpectralFeatures
{
    static constexpr int bandCount = 17;    // half octaves from 50 Hz to 18 kHz
    std::array<double, bandCount> bandDb{}; // each band's share of the total energy, floored at -60 dB
    double centroidHz = 0.0;
    double flatness = 0.0; // geometric over arithmetic mean of the power from 50 Hz to 16 kHz
};

// Hann-windowed 8,192-point spectra every 4,096 samples of [begin, end), averaged.
SpectralFeatures spectralFeatures (const std::vector<float>& samples, double sampleRate, std::size_t begin = 0,
                                   std::size_t end = static_cast<std::size_t> (-1));

// The power away from the harmonics of f0 (more than 3 bins of 5.9 Hz from any) over the power
// near them, in dB: aliasing of a periodic signal shows up here.
double inharmonicDb (const std::vector<float>& samples, double sampleRate, double f0, std::size_t begin = 0);

// The RMS difference of the band shares in dB.
double bandDistanceDb (const SpectralFeatures& a, const SpectralFeatures& b);

// Pearson correlation of two equally long signals.
double correlation (const std::vector<float>& a, const std::vector<float>& b);

} // namespace vemla::orvek::testing
