#pragma once
// Frequency responses of the filters the modules run, for the editor's filter displays: the
// trapezoidal state-variable filter, ladder-orvek's ladder and its stability limit, and the
// small-signal gains of diode-ridge's asymmetric drive. Pure functions in double precision;
// any thread. A display that builds the module's own coefficients draws what is heard.

#include "engine/ModuleSnapshots.h"
#include "modules/dsp/SvfCoefficients.h"

#include <complex>

namespace vemla::orvek
{

struct SvfResponse
{
    std::complex<double> low, band, high;
};

struct SvfMagnitudes
{
    double low = 0.0, band = 0.0, high = 0.0;
};

// The filter step's transfer functions on the unit circle at one frequency (clamped to
// 0..0.499999 rate); zeros when the denominator vanishes.
SvfResponse svfResponse (const SvfCoefficients& coefficients, double sampleRate, double frequencyHz) noexcept;

// |low|, |band|, |high|, each times gain.
SvfMagnitudes svfResponseMagnitudes (const SvfCoefficients& coefficients, double sampleRate, double frequencyHz,
                                     double gain) noexcept;

// True while the ladder's loop gain (7 drive + 1)(0.92 resonance) stays below its oscillation
// limit for the record's one-pole coefficient.
bool ladderFeedbackIsStable (const SaturatingFilterSnapshot& ladder) noexcept;

struct LadderMagnitudes
{
    double twoPole = 0.0, fourPole = 0.0, saturated = 0.0;
};

// Small-signal magnitudes of the ladder's outputs relative to its audio input; zeros for a
// record that is invalid, unstable or below 8 kHz.
LadderMagnitudes ladderResponseMagnitudes (const SaturatingFilterSnapshot& ladder, double frequencyHz) noexcept;

struct AsymmetricDriveGains
{
    double meanGain = 0.0;       // of the fundamental
    double dcTerm = 0.0;         // the mean that the unequal half-waves leave
    double secondHarmonic = 0.0; // amplitude of the cosine at twice the frequency
};

// What a small unit sine sees through the drive's slope on its positive and negative halves.
AsymmetricDriveGains asymmetricDriveGains (float drive, float character) noexcept;

} // namespace vemla::orvek
