/*
 * Turns filter records into plot curves. The converters copy each engine record into a model, and
 * filterModelResponse rejects invalid ones before it picks the response() overload for the model's
 * type. computeFilterResponseCurve lays a logarithmic grid, adds frequencies where that filter
 * bends sharply, sorts them and only then evaluates the magnitudes. The peak and notch searches
 * call the same response code as the final pass, so the points they add belong to the curve that
 * is drawn.
 */
#include "panels/displays/FilterResponseModels.h"

#include "modules/dsp/FilterResponses.h"
#include "modules/dsp/FilterShaping.h"
#include "modules/dsp/SpectralShaping.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace vemla::orvek
{
namespace
{
using Complex = std::complex<double>;
using Magnitudes = std::array<double, 4>;

constexpr double lowestPlotHz = 20.0;
constexpr float lowestModelRate = 8000.0f;
// 128 intervals make 129 grid points, which leaves 63 places of the curve's capacity for
// refinement.
constexpr int gridIntervals = 128;
// Each step keeps two thirds of the bracket, so 28 steps shrink it to about 0.00001 of its width,
// at two response evaluations per step.
constexpr int searchIterations = 28;

// Complex response of one state variable stage with damping k. Callers that mix several stages
// need the phase, so the magnitude is taken only after the sum.
SvfResponse stage (float frequencyHz, float k, float sampleRate, double at) noexcept
{
    return svfResponse (makeSvfCoefficients (frequencyHz, k, 1.0f / sampleRate), sampleRate, at);
}

Magnitudes response (const StateVariableModel& m, double f) noexcept
{
    // Guards the 1 / q below; a model without a positive q draws as zeros.
    if (m.q <= 0.0f)
        return {};
    const auto r = svfResponseMagnitudes (makeSvfCoefficients (m.cutoff, 1.0f / m.q, 1.0f / m.sampleRate),
                                          m.sampleRate, f, m.gain);
    return { r.low, r.band, r.high, 0.0 };
}

Magnitudes response (const LadderModel& m, double f) noexcept
{
    const auto r = ladderResponseMagnitudes (ladderRecordOf (m), f);
    return { r.twoPole, r.fourPole, r.saturated, 0.0 };
}

Magnitudes response (const DiodeModel& m, double f) noexcept
{
    // The drive enters the linear plot as one mean gain, taken for the current drive and character
    // and multiplied by the level.
    const double gain = m.level * asymmetricDriveGains (m.drive, m.character).meanGain;
    const auto r = svfResponseMagnitudes (makeSvfCoefficients (m.cutoff, resonanceToDamping (m.resonance),
                                                               1.0f / m.sampleRate),
                                          m.sampleRate, f, gain);
    return { r.low, r.band, r.high, 0.0 };
}

// Low to band for x below 0.5, band to high above.
Complex morphResponses (const SvfResponse& r, double x) noexcept
{
    // Both branches give exactly band at 0.5, so the morph has no jump there. An x of 0.25 is
    // halfway from low to band, 0.75 halfway from band to high.
    if (x < 0.5)
        return r.low + 2.0 * x * (r.band - r.low);
    return r.band + 2.0 * (x - 0.5) * (r.high - r.band);
}

Magnitudes response (const TwinModel& m, double f) noexcept
{
    const float k = resonanceToDamping (m.resonance);
    // A drive of 0.5 multiplies the level by 4.
    const double gain = (6.0 * m.drive + 1.0) * m.level;
    const Complex a = morphResponses (stage (m.cutoffA, k, m.sampleRate, f), m.morph) * gain;
    // The second filter morphs in the opposite direction: at a morph of 0.25 it stands at 0.75,
    // between band and high, while the first is between low and band.
    const Complex b = morphResponses (stage (m.cutoffB, k, m.sampleRate, f), 1.0 - (double) m.morph) * gain;
    // The mix averages the complex values, so the two filters can cancel where their phases
    // oppose. Averaging the magnitudes would hide those dips.
    return { std::abs (a), std::abs (b), std::abs ((a + b) / 2.0), 0.0 };
}

// Maps focus to damping: 0.9 gives 0.2, and from 0.97 upwards the floor of 0.06 holds, so the
// resonance stays finite. The refinement points use the same value for their spacing.
float formantDamping (float focus) noexcept
{
    return std::max (2.0f * (1.0f - focus), 0.06f);
}

Magnitudes response (const FormantModel& m, double f) noexcept
{
    const float k = formantDamping (m.focus);
    const double gain = 6.0 * m.drive + 1.0;
    const Complex b1 = gain * stage (m.formant1, k, m.sampleRate, f).band;
    const Complex b2 = gain * stage (m.formant2, k, m.sampleRate, f).band;
    const Complex b3 = gain * stage (m.formant3, k, m.sampleRate, f).band;
    // The first curve is the weighted sum of all three formants, the second the mean of formants 1
    // and 3, the third formant 2 alone. The sums are formed before std::abs so that phase counts.
    return { std::abs (0.44 * (0.72 * b1 + b2 + 0.58 * b3)) * m.level, std::abs ((b1 + b3) / 2.0) * m.level,
             std::abs (b2) * m.level, 0.0 };
}

// Gives 2 at resonance 0 and 0.2 at 0.9, without the floor that formantDamping has. It serves both
// the response and the refinement spacing.
float ridgeDamping (float resonance) noexcept
{
    return 2.0f * (1.0f - resonance);
}

Magnitudes response (const SpectralModel& m, double f) noexcept
{
    const float k = ridgeDamping (m.resonance);
    // A drive of 0.5 gives (0.8 + 0.2) x 5, five times the level.
    const double p = (1.6 * m.drive + 0.2) * 5.0 * m.level;
    const Complex a = p * stage (m.ridgeA, k, m.sampleRate, f).band;
    const Complex b = p * stage (m.ridgeB, k, m.sampleRate, f).band;
    const Complex c = p * stage (m.ridgeC, k, m.sampleRate, f).band;
    const auto w = bandGainTilt (m.tilt);
    // The mix is a weighted mean of the ridges; the 0.001 floor keeps the division defined when
    // the tilt weights add up to nearly nothing.
    const Complex mix = ((double) w[0] * a + (double) w[1] * b + (double) w[2] * c)
                        / std::max (0.001, (double) w[0] + w[1] + w[2]);
    return { std::abs (a), std::abs (b), std::abs (c), std::abs (mix) };
}

Magnitudes response (const ToneModel& model, double f) noexcept
{
    const auto& m = model.record;
    const double omega = 2.0 * std::numbers::pi * f / m.sampleRate;
    const Complex zInverse{ std::cos (omega), -std::sin (omega) };
    // One-pole low pass evaluated on the unit circle. The high part is its complement, so low and
    // high add up to exactly one at every frequency.
    const Complex low = (double) m.coefficient / (1.0 - (1.0 - (double) m.coefficient) * zInverse);
    const Complex high = 1.0 - low;
    // The drive's slope at zero: (1 - d) x + d tanh (k x) / tanh (k) with k = 5 d + 1.
    const double driveK = 5.0 * m.drive + 1.0;
    // A drive of 0 gives a slope of 1, and 0.5 gives k = 3.5 and about 2.25. With drive at or
    // above 0, k is at least 1, so tanh is not zero here.
    const double driveGain = (1.0 - m.drive) + m.drive * driveK / std::tanh (driveK);
    const double wet = m.mix * driveGain, dry = 1.0 - m.mix;
    const double level = m.level;
    const Complex left = level * (dry + wet * ((double) m.leftLowGain * low + (double) m.leftHighGain * high));
    const Complex right = level * (dry + wet * ((double) m.rightLowGain * low + (double) m.rightHighGain * high));
    // The last two curves show the bare split scaled by the level, without the drive, mix or side
    // gains.
    return { std::abs (left), std::abs (right), std::abs (level * low), std::abs (level * high) };
}

// ToneModel keeps these fields inside its record, so its plain overloads win over the templates
// and the visitors can treat every model alike.
template <typename Model> bool validOf (const Model& m) noexcept { return m.valid != 0; }
bool validOf (const ToneModel& m) noexcept { return m.record.valid != 0; }
template <typename Model> float rateOf (const Model& m) noexcept { return m.sampleRate; }
float rateOf (const ToneModel& m) noexcept { return m.record.sampleRate; }

double curveValue (const FilterResponseModel& model, int curveIndex, double hz) noexcept
{
    return filterModelResponse (model, hz)[(size_t) curveIndex];
}

// Appends the nine offsets around one resonance: (O k + 1) x centre.
void appendAround (FilterResponseCurve& curve, double centre, double scale, double fmax) noexcept
{
    for (const double offset : responseRefinementOffsets)
    {
        // With a centre of 1000 Hz and a scale of 0.2 this gives 600, 800, 900, 950, 1000, 1050,
        // 1100, 1200 and 1400 Hz. A scale of 0.5 or more takes the lowest offset to zero or below,
        // which the range test drops.
        const double f = (offset * scale + 1.0) * centre;
        if (f >= lowestPlotHz && f <= fmax)
            curve.append (f);
    }
}

// The ladder's four-pole peak, found by a ternary search between the grid neighbours of the
// loudest grid point.
void appendLadderPeak (const FilterResponseModel& model, FilterResponseCurve& curve, double fmax) noexcept
{
    // The neighbours c - 1 and c + 1 are meaningful only while the curve holds just the ascending
    // grid, so this must run before other points are appended.
    int c = 0;
    double loudest = 0.0;
    for (int i = 0; i < curve.count; ++i)
        if (const double v = curveValue (model, 1, curve.frequencies[(size_t) i]); v > loudest)
        {
            loudest = v;
            c = i;
        }
    double a = std::log (curve.frequencies[(size_t) std::max (c - 1, 0)]);
    double b = std::log (curve.frequencies[(size_t) std::min (c + 1, curve.count - 1)]);
    // With offsets up to 2, the added points cover the middle half of the bracket, measured in log
    // frequency.
    const double w = (b - a) / 8.0;
    for (int i = 0; i < searchIterations; ++i)
    {
        // The louder probe shows which outer third cannot hold the peak, provided the bracket has
        // a single one.
        const double m1 = (2.0 * a + b) / 3.0, m2 = (a + 2.0 * b) / 3.0;
        if (curveValue (model, 1, std::exp (m2)) > curveValue (model, 1, std::exp (m1)))
            a = m1;
        else
            b = m2;
    }
    for (const double offset : responseRefinementOffsets)
        if (const double f = std::exp ((a + b) / 2.0 + w * offset); f >= lowestPlotHz && f <= fmax)
            curve.append (f);
}
} // namespace

void FilterResponseCurve::append (double hz) noexcept
{
    // A full curve drops further points silently. The largest set is the spectral one: 129 grid
    // points, 27 around the ridges and 18 around the notches, 174 of 192.
    if (count < filterResponseCapacity)
        frequencies[(size_t) count++] = hz;
}

StateVariableModel stateVariableModelFrom (const FilterDisplay& word)
{
    return { word.cutoffHz, word.resonanceFactor, word.driveFactor, word.sampleRate, word.channels,
             (std::uint8_t) (word.valid ? 1 : 0) };
}

// The shared record has two fields whose meaning depends on the filter: fourth and fifth are level
// and coefficient here, but character and level for the diode.
LadderModel ladderModelFrom (const SaturatingFilterSnapshot& s)
{
    return { s.cutoffHz, s.resonance, s.drive, s.fourth, s.fifth, s.sampleRate, s.channels, s.valid };
}

DiodeModel diodeModelFrom (const SaturatingFilterSnapshot& s)
{
    return { s.cutoffHz, s.resonance, s.drive, s.fourth, s.fifth, s.sampleRate, s.channels, s.valid };
}

TwinModel twinModelFrom (const TwinFilterSnapshot& s)
{
    return { s.cutoffHz, s.cutoffAHz, s.cutoffBHz, s.resonance, s.morph, s.spread, s.drive, s.level,
             s.sampleRate, s.channels, s.valid };
}

// Here shapes holds vowel, focus and spread; in the spectral model the same three slots hold
// spread, resonance and tilt.
FormantModel formantModelFrom (const RidgeFilterSnapshot& s)
{
    return { s.baseHz,    s.bandHz[0], s.bandHz[1], s.bandHz[2],   s.shapes[0], s.shapes[1],
             s.shapes[2], s.drive,     s.level,     s.sampleRate,  s.channels,  s.valid };
}

SpectralModel spectralModelFrom (const RidgeFilterSnapshot& s)
{
    return { s.baseHz,    s.bandHz[0], s.bandHz[1], s.bandHz[2],   s.shapes[0], s.shapes[1],
             s.shapes[2], s.drive,     s.level,     s.sampleRate,  s.channels,  s.valid };
}

// Inverse of ladderModelFrom, for the ladder functions that take the engine's record. The two
// field orders must stay matched.
SaturatingFilterSnapshot ladderRecordOf (const LadderModel& m)
{
    return { m.cutoff, m.resonance, m.drive, m.level, m.coefficient, m.sampleRate, m.channels, m.valid };
}

float primaryFrequency (const FilterResponseModel& model) noexcept
{
    return std::visit (
        [] (const auto& m) -> float
        {
            using M = std::decay_t<decltype (m)>;
            // if constexpr discards the other branches for each type, so a branch may name a field
            // that the other models lack.
            if constexpr (std::is_same_v<M, ToneModel>)
                return m.record.pivotHz;
            else if constexpr (std::is_same_v<M, FormantModel>)
                return m.root;
            else if constexpr (std::is_same_v<M, SpectralModel>)
                return m.centre;
            else
                return m.cutoff;
        },
        model);
}

float modelSampleRate (const FilterResponseModel& model) noexcept
{
    return std::visit ([] (const auto& m) { return rateOf (m); }, model);
}

int modelChannels (const FilterResponseModel& model) noexcept
{
    return std::visit (
        [] (const auto& m) -> int
        {
            if constexpr (std::is_same_v<std::decay_t<decltype (m)>, ToneModel>)
                return m.record.channels;
            else
                return m.channels;
        },
        model);
}

bool modelValid (const FilterResponseModel& model) noexcept
{
    return std::visit ([] (const auto& m) { return validOf (m); }, model);
}

bool isResponseUsable (const FilterResponseModel& model) noexcept
{
    // The ladder's answer comes from the stability test on its rebuilt record; the other models
    // need only their flag.
    if (const auto* ladder = std::get_if<LadderModel> (&model))
        return ladderFeedbackIsStable (ladderRecordOf (*ladder));
    return modelValid (model);
}

std::array<double, 4> filterModelResponse (const FilterResponseModel& model, double frequencyHz) noexcept
{
    // This test must come first, because the responses divide by the sample rate and a default
    // model has a rate of 0.
    if (! modelValid (model) || modelSampleRate (model) < lowestModelRate)
        return {};
    return std::visit ([frequencyHz] (const auto& m) { return response (m, frequencyHz); }, model);
}

void findResponseExtremum (const FilterResponseModel& model, FilterResponseCurve& curve, int curveIndex, double low,
                           double high) noexcept
{
    // Also covers ridges that coincide or lie outside the plot, where clamping leaves an empty
    // interval; nothing is appended then.
    if (low >= high)
        return;
    const double span = std::log (high / low);
    // Steps are equal in log frequency: between 100 and 400 Hz, step 64 lies at 200 Hz. This needs
    // low above zero.
    const auto at = [&] (int i) { return low * std::exp (i * span / gridIntervals); };
    int c = 0;
    double smallest = curveValue (model, curveIndex, at (0));
    for (int i = 1; i <= gridIntervals; ++i)
        if (const double v = curveValue (model, curveIndex, at (i)); v < smallest)
        {
            smallest = v;
            c = i;
        }
    // Brackets the quietest step by its neighbours; at either end the bracket is one step wide
    // instead of two.
    double a = std::log (at (std::max (c - 1, 0)));
    double b = std::log (at (std::min (c + 1, gridIntervals)));
    const double w = (b - a) / 8.0;
    for (int i = 0; i < searchIterations; ++i)
    {
        const double m1 = (2.0 * a + b) / 3.0, m2 = (a + 2.0 * b) / 3.0;
        // Mirror image of the ladder search: the louder probe's outer third is discarded, so the
        // bracket closes on the minimum.
        if (curveValue (model, curveIndex, std::exp (m2)) > curveValue (model, curveIndex, std::exp (m1)))
            b = m2;
        else
            a = m1;
    }
    for (const double offset : responseRefinementOffsets)
        if (const double f = std::exp ((a + b) / 2.0 + w * offset); f >= low && f <= high)
            curve.append (f);
}

FilterResponseCurve computeFilterResponseCurve (const FilterResponseModel& model, double fmax) noexcept
{
    FilterResponseCurve curve;
    // The grid is logarithmic: with fmax at 20 kHz, point 64 lies near 632 Hz. It goes in first
    // because appendLadderPeak reads it.
    const double logSpan = std::log (fmax / lowestPlotHz);
    for (int j = 0; j <= gridIntervals; ++j)
        curve.append (lowestPlotHz * std::exp (j * logSpan / gridIntervals));

    const bool usable = isResponseUsable (model);
    // Refinement spacing follows the damping, so sharper resonances get closer points; a q of 5
    // gives a scale of 0.2. The tone model uses a fixed scale of 1, which leaves at most seven
    // points around its pivot.
    if (const auto* m = std::get_if<StateVariableModel> (&model); m != nullptr && m->q > 0.0f)
        appendAround (curve, m->cutoff, 1.0 / m->q, fmax);
    else if (const auto* d = std::get_if<DiodeModel> (&model))
        appendAround (curve, d->cutoff, resonanceToDamping (d->resonance), fmax);
    else if (const auto* t = std::get_if<ToneModel> (&model))
        appendAround (curve, t->record.pivotHz, 1.0, fmax);
    else if (const auto* tw = std::get_if<TwinModel> (&model))
    {
        const double k = resonanceToDamping (tw->resonance);
        appendAround (curve, tw->cutoffA, k, fmax);
        appendAround (curve, tw->cutoffB, k, fmax);
        // Curve 2 is the mix, whose dips lie where the two filters cancel and not at either
        // cutoff.
        findResponseExtremum (model, curve, 2, lowestPlotHz, fmax);
    }
    else if (const auto* fo = std::get_if<FormantModel> (&model))
    {
        const double k = formantDamping (fo->focus);
        for (const float f : { fo->formant1, fo->formant2, fo->formant3 })
            appendAround (curve, f, k, fmax);
    }
    else if (const auto* s = std::get_if<SpectralModel> (&model))
    {
        const double k = ridgeDamping (s->resonance);
        for (const float f : { s->ridgeA, s->ridgeB, s->ridgeC })
            appendAround (curve, f, k, fmax);
        // The notches between neighbouring ridges.
        findResponseExtremum (model, curve, 3, std::max ((double) s->ridgeA, lowestPlotHz),
                              std::min ((double) s->ridgeB, fmax));
        findResponseExtremum (model, curve, 3, std::max ((double) s->ridgeB, lowestPlotHz),
                              std::min ((double) s->ridgeC, fmax));
    }
    else if (std::holds_alternative<LadderModel> (model) && usable)
        appendLadderPeak (model, curve, fmax);

    // Only the filled part is sorted, since the unused zeros would otherwise move to the front.
    // Magnitudes pair with frequencies by index, so they are computed afterwards.
    std::sort (curve.frequencies.begin(), curve.frequencies.begin() + curve.count);
    // A model that is not usable still returns its frequencies, with all magnitudes zero.
    if (usable)
        for (int i = 0; i < curve.count; ++i)
            curve.magnitudes[(size_t) i] = filterModelResponse (model, curve.frequencies[(size_t) i]);
    return curve;
}

} // namespace vemla::orvek
