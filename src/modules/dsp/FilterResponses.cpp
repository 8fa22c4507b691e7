/*
 * Evaluates transfer functions at points on the unit circle, so a curve can be drawn without
 * running audio. The state-variable path solves for its two integrators, builds the three outputs
 * from them and then takes magnitudes. The ladder path first compares its loop gain with the
 * oscillation limit, and both steps take that gain from one helper so the limit and the curve
 * agree.
 */
#include "modules/dsp/FilterResponses.h"

#include "modules/dsp/FilterShaping.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemla::orvek
{
namespace
{
using Complex = std::complex<double>;

double ladderLoopGain (const SaturatingFilterSnapshot& ladder) noexcept
{
    // Both factors as the module forms them, in float.
    const float driveFactor = 7.0f * ladder.drive + 1.0f;
    const float feedback = 0.92f * ladder.resonance;
    return (double) driveFactor * (double) feedback;
}
} // namespace

SvfResponse svfResponse (const SvfCoefficients& coefficients, double sampleRate, double frequencyHz) noexcept
{
    const double a1 = coefficients.a1, a2 = coefficients.a2, a3 = coefficients.a3, k = coefficients.k;
    const double f = std::clamp (frequencyHz, 0.0, 0.499999 * sampleRate);
    const double w = 2.0 * std::numbers::pi * f / sampleRate;
    const double c = std::cos (w), s = std::sin (w);

    const double p = c + 1.0 - 2.0 * a1;
    const double q = c - 1.0 + 2.0 * a3;
    // With z = c + js, p + js and q + js are the diagonal of the integrators' 2 by 2 system and d
    // is its determinant. The norm is a squared magnitude, so the cut-off lies at |d| = 1e-15.
    const Complex d{ p * q - s * s + 4.0 * a2 * a2, s * p + s * q };
    if (std::norm (d) < 1e-30)
        return {};

    // The two integrators' responses, then the outputs built from them as the step builds them.
    const Complex s1 = 2.0 * a2 * Complex{ c - 1.0, s } / d;
    const Complex s2 = Complex{ 2.0 * a3 * p + 4.0 * a2 * a2, 2.0 * a3 * s } / d;
    // At 0 Hz s1 is 0 and s2 is 1, so low is 1 while band and high are 0.
    const Complex low = a3 + a2 * s1 + (1.0 - a3) * s2;
    const Complex band = a2 + a1 * s1 - a2 * s2;
    return { low, band, 1.0 - k * band - low };
}

SvfMagnitudes svfResponseMagnitudes (const SvfCoefficients& coefficients, double sampleRate, double frequencyHz,
                                     double gain) noexcept
{
    const auto r = svfResponse (coefficients, sampleRate, frequencyHz);
    return { std::abs (r.low) * gain, std::abs (r.band) * gain, std::abs (r.high) * gain };
}

bool ladderFeedbackIsStable (const SaturatingFilterSnapshot& ladder) noexcept
{
    const double a = ladder.fifth; // the one-pole coefficient
    // The range test is negated so that a NaN coefficient fails too; a = 0 would divide by zero
    // below.
    if (ladder.valid == 0 || ! (a > 0.0 && a < 1.0))
        return false;

    // E: the limit where the loop turns over at Nyquist; L: the one at the loop's 180-degree point.
    const double b = 1.0 - a, c = 2.0 - a;
    const double e = std::pow (c / a, 4.0);
    const double bigB = 4.0 * b * b * b * c * c;
    const double h = std::sqrt (4.0 * a * a * std::pow (b, 4.0) * std::pow (c, 6.0) + bigB * bigB);
    // For a = 0.5, e is 3^4 = 81 and l is 22.78 / 2.53 = 9, so drive 1 and resonance 1 pass with 8
    // * 0.92 = 7.36.
    const double l = h + bigB > 0.0 ? 2.0 * std::pow (c, 6.0) / (h + bigB) : e;
    return ladderLoopGain (ladder) < 0.9999 * std::min (l, e);
}

LadderMagnitudes ladderResponseMagnitudes (const SaturatingFilterSnapshot& ladder, double frequencyHz) noexcept
{
    if (! ladderFeedbackIsStable (ladder) || ladder.sampleRate < 8000.0f)
        return {};

    const double a = ladder.fifth, level = ladder.fourth;
    const double w = 2.0 * std::numbers::pi * frequencyHz / (double) ladder.sampleRate;
    const Complex zInverse{ std::cos (w), -std::sin (w) };
    const Complex h1 = a / (1.0 - (1.0 - a) * zInverse);
    const Complex h2 = h1 * h1, h4 = h2 * h2;
    // The driven input's response to the audio input; the feedback comes from the previous
    // sample's fourth stage.
    const Complex q = (7.0 * (double) ladder.drive + 1.0) / (1.0 + ladderLoopGain (ladder) * zInverse * h4);
    // At 0 Hz each stage has gain 1, so drive 0 and resonance 0.5 give level / 1.46 for all three.
    return { std::abs (h2 * q) * level, std::abs (h4 * q) * level, std::abs (q) * level };
}

AsymmetricDriveGains asymmetricDriveGains (float drive, float character) noexcept
{
    const auto factors = asymmetricDriveFactors (drive, character);
    const double kp = factors.positive, kn = factors.negative;
    // k / tanh (k) is the slope of asymmetricTanh at zero, so k must not be 0.
    const double gp = kp / std::tanh (kp), gn = kn / std::tanh (kn);
    const double halfDifference = (gp - gn) / 2.0;
    // The sine becomes mean * sin + halfDifference * |sin|; |sin| has mean 2 / pi and a second
    // harmonic of -4 / (3 pi).
    return { (gp + gn) / 2.0, 2.0 * halfDifference / std::numbers::pi,
             -4.0 * halfDifference / (3.0 * std::numbers::pi) };
}

} // namespace vemla::orvek
