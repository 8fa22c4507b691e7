// sideband-weave: per voice, DC blocking and the dry all-pass cascade, a half-band up-sampler,
// two passes at twice the rate (regeneration from the other side, quadrature pair, quadrature
// oscillator from the sine table), then a half-band down-sampler per stream and the dry/wet mix.

#include "modules/SidebandWeave.h"

#include "engine/ModuleSnapshots.h"
#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemla::orvek
{
namespace
{
// Sections A and B are the two branches of one half-band filter, used for both up-sampling and
// down-sampling. The up-sampler sends A to the first pass and B to the second, and the
// down-sampler applies them the other way round. A signal left alone in between has therefore gone
// through A and B once each, which the dry cascade repeats.
constexpr double halfBandA[4] = { 0.057400994978585966, 0.39165423236151936, 0.7134185526517637, 0.9040734932304489 };
constexpr double halfBandB[4] = { 0.2055704959237087, 0.5687542031047499, 0.8226126028976698, 0.969394161514495 };
// Chains P and Q run at twice the engine rate in shiftPass and give the two quadrature signals.
// Both need ten entries, because their states share one array with Q's starting at index 10.
constexpr double chainP[10] = { 0.06417549070555578, 0.4238420047927924, 0.7406012753991236, 0.8992203396980428,
                                0.9630777095426097,  0.9867657949806661, 0.9952953509894087, 0.9983364955235321,
                                0.9994244061471442,  0.999834794968427 };
constexpr double chainQ[10] = { 0.22671141469490874, 0.6028261717078873, 0.8364891623907358, 0.9387409322059557,
                                0.9778603023299917,  0.9921043023254869, 0.9971999616497248, 0.9990158474968932,
                                0.999674457707687,   0.9999495695898059 };

// The dry cascade: the eight half-band coefficients ascending, then chain P negated.
constexpr auto dryCoefficients = []
{
    std::array<double, 18> c{};
    for (int i = 0; i < 4; ++i)
    {
        c[(size_t) (2 * i)] = halfBandA[i];
        c[(size_t) (2 * i + 1)] = halfBandB[i];
    }
    // firstOrder has its pole at -c and secondOrder at +c (per two passes), hence the minus sign.
    // Each negated section also flips polarity, and over ten sections the flips cancel, so the dry
    // path has the phase of the wet path through chain P and the mix does not comb.
    for (int i = 0; i < 10; ++i)
        c[(size_t) (8 + i)] = -chainP[i];
    return c;
}();

constexpr double flushLimit = 1e-25;
constexpr float outputLimit = 10.0f;

// Keeps decaying filter states from sinking into subnormal numbers, which are slow to compute on
// many processors. The flushed value is also what goes into the next state.
double flush (double x) noexcept
{
    return std::fabs (x) < flushLimit ? 0.0 : x;
}

// First-order all-pass: y = c x + s; s = x - c y.
double firstOrder (double& s, double c, double x) noexcept
{
    const double y = flush (c * x + s);
    s = flush (x - c * y);
    return y;
}

// All-pass over a delay of two calls: y = c x + s, then s = c y - x. The slot read now was written
// two calls ago, and flipping the index keeps the two passes of a sample in separate slots. It
// must therefore run exactly twice per engine sample.
double secondOrder (DelayedAllpass& section, double c, double x) noexcept
{
    double& s = section.s[section.index];
    const double y = flush (c * x + s);
    s = flush (c * y - x);
    section.index = (std::uint8_t) (1 - section.index);
    return y;
}

// Runs the sections in series, each with its own state, so states must point to at least N values.
// This overload has a one-call delay and serves the half-band branches, which run once per engine
// sample.
template <std::size_t N> double cascade (double* states, const double (&coefficients)[N], double x) noexcept
{
    for (std::size_t i = 0; i < N; ++i)
        x = firstOrder (states[i], coefficients[i], x);
    return x;
}

template <std::size_t N> double cascade (DelayedAllpass* sections, const double (&coefficients)[N], double x) noexcept
{
    for (std::size_t i = 0; i < N; ++i)
        x = secondOrder (sections[i], coefficients[i], x);
    return x;
}

// The sine table at a phase in 0..1, linearly interpolated in single precision.
float tableSine (const SignalTables& tables, double phase01) noexcept
{
    // A phase just below 1 can round up to 1 in single precision. The index then stays on the last
    // interval with a fraction of 1, which reads the table's closing entry, so the table needs
    // signalTableSize + 1 entries.
    const float position = (float) phase01 * (float) signalTableSize;
    const int index = std::clamp ((int) position, 0, signalTableSize - 1);
    const float fraction = position - (float) index;
    const float a = tables.sineTable[(size_t) index];
    return a + (tables.sineTable[(size_t) index + 1] - a) * fraction;
}

// 10 tanh (|t| / 10) from the table, with the sign of t; exactly 0 without regeneration.
double softLimit (const SignalTables& tables, double regeneration, double damped) noexcept
{
    if (regeneration == 0.0)
        return 0.0;
    const double t = regeneration * damped;
    const double v = std::fabs (t) * 0.1;
    double g = 10.0;
    // The table has 512 steps per unit, so below 8 the index j is at most 4095 and entry 4096 must
    // exist for the interpolation. For t = 5, v is 0.5, j is 256 and the result is about 4.62.
    // From 8 upwards tanh is 1 for practical purposes.
    if (v < 8.0)
    {
        const int j = (int) (512.0 * v);
        const double a = tables.tanhTable[(size_t) j];
        g = 10.0 * (a + ((double) tables.tanhTable[(size_t) j + 1] - a) * (512.0 * v - j));
    }
    return t < 0.0 ? -g : g;
}

struct PassSamples
{
    double plus = 0.0, minus = 0.0;
};

// One pass of one side at twice the rate.
PassSamples shiftPass (SidebandChannel& side, double upsampled, double regenInput, double frequencyHz,
                       const SidebandSettings& settings, const RateConstants& rate, const SignalTables& tables) noexcept
{
    // Regeneration: a DC blocker near 7.5 Hz, then the damping low-pass, then the soft limit.
    side.regenDcOutput = flush (rate.onePole7_5Hz * side.regenDcOutput + (regenInput - side.regenDcPrevious));
    // Stored only after the difference above has used the old value. These filters run even when
    // regeneration is 0, so their states are current when it is turned up again.
    side.regenDcPrevious = regenInput;
    side.damped = flush (side.damped + (side.regenDcOutput - side.damped) * settings.dampingCoefficient);
    const double w = softLimit (tables, settings.regeneration, side.damped) + upsampled;

    const double p = cascade (side.quadrature, chainP, w);
    const double q = cascade (side.quadrature + 10, chainQ, w);
    // Chain Q is used one pass late. This delay of half an engine sample belongs to the quadrature
    // pair; without it P and Q would not stay a quarter turn apart.
    const double previousQ = side.previousQ;
    side.previousQ = q;

    side.phase += frequencyHz * rate.halfSampleTime;
    // Subtracting the floor wraps in both directions, so negative frequencies work: 0.1 with a
    // step of -0.3 gives -0.2, which becomes 0.8.
    side.phase -= std::floor (side.phase);
    double cosinePhase = side.phase + 0.25;
    if (cosinePhase >= 1.0)
        cosinePhase -= 1.0;
    const double s = tableSine (tables, side.phase);
    const double c = tableSine (tables, cosinePhase);
    // The sine product cancels one sideband in each stream and reinforces the other. A negative
    // frequency flips the sign of the sine and so exchanges the two streams.
    return { c * p - s * previousQ, c * p + s * previousQ };
}

double lerpMix (double dry, double wet, const SidebandSettings& settings) noexcept
{
    return (dry + (wet - dry) * settings.mix) * settings.level;
}

} // namespace

// Delays the dry signal in phase only, leaving its level alone. It runs once per engine sample on
// the DC-blocked input and keeps its 18 states in channel.dry.
double HilbertNetwork::process (SidebandChannel& channel, double x) noexcept
{
    for (std::size_t i = 0; i < dryCoefficients.size(); ++i)
        x = firstOrder (channel.dry[i], dryCoefficients[i], x);
    return x;
}

SidebandOutputs SidebandWeave::processShifter (SidebandVoice& voice, double leftVolts, double rightVolts,
                                               const SidebandSettings& settings, const RateConstants& rate,
                                               const SignalTables& tables, float resetVolts) noexcept
{
    // Only the rising edge resets, so a gate held high does not freeze the oscillators. Both sides
    // restart together, which realigns them after a spread has pulled them apart.
    if (isGateHigh (resetVolts) && ! isGateHigh (voice.previousReset))
        voice.left.phase = voice.right.phase = 0.0;
    voice.previousReset = resetVolts;

    // DC block near 1 Hz, the dry path, and the up-sampled pair (branch A, branch B).
    const double u = rate.onePole1Hz;
    double dry[2], upA[2], upB[2];
    SidebandChannel* sides[2] = { &voice.left, &voice.right };
    const double inputs[2] = { leftVolts, rightVolts };
    for (int k = 0; k < 2; ++k)
    {
        auto& side = *sides[k];
        // The factor (u + 1) / 2 brings the DC blocker's gain to exactly 1 at the top of the band.
        const double y = flush ((inputs[k] - side.inputDcPrevious) * (u + 1.0) * 0.5 + u * side.inputDcOutput);
        side.inputDcPrevious = inputs[k];
        side.inputDcOutput = y;
        dry[k] = HilbertNetwork::process (side, y);
        upA[k] = cascade (side.upsampler, halfBandA, y);
        upB[k] = cascade (side.upsampler + 4, halfBandB, y);
    }

    // Two passes at twice the rate; each side regenerates from the other's last pass.
    PassSamples streams[2][2]; // [side][pass]
    for (int pass = 0; pass < 2; ++pass)
    {
        // Both hand-overs are read before either side runs, so each side hears the other one pass
        // late. Reading them later would give the right side the left's new output without that
        // delay. The values left by the second pass carry over to the next sample.
        const double leftRegen = voice.rightMinusHandOver;
        const double rightRegen = voice.leftPlusHandOver;
        streams[0][pass] =
            shiftPass (voice.left, pass == 0 ? upA[0] : upB[0], leftRegen, settings.leftHz, settings, rate, tables);
        streams[1][pass] =
            shiftPass (voice.right, pass == 0 ? upA[1] : upB[1], rightRegen, settings.rightHz, settings, rate, tables);
        voice.leftPlusHandOver = streams[0][pass].plus;
        voice.rightMinusHandOver = streams[1][pass].minus;
    }

    // Down-sampling: 0.5 (branch A on the second pass + branch B on the first).
    double plus[2], minus[2];
    for (int k = 0; k < 2; ++k)
    {
        auto& side = *sides[k];
        // Branch B takes the earlier pass, which supplies the one-pass delay between the branches.
        // States 0..3 belong to A and 4..7 to B, as in the up-sampler.
        plus[k] = 0.5 * (cascade (side.downsamplerPlus, halfBandA, streams[k][1].plus) +
                         cascade (side.downsamplerPlus + 4, halfBandB, streams[k][0].plus));
        minus[k] = 0.5 * (cascade (side.downsamplerMinus, halfBandA, streams[k][1].minus) +
                          cascade (side.downsamplerMinus + 4, halfBandB, streams[k][0].minus));
    }

    return { lerpMix (dry[0], plus[0], settings), lerpMix (dry[1], plus[1], settings),
             lerpMix (dry[0], minus[0], settings), lerpMix (dry[1], minus[1], settings) };
}

void initialiseSidebandWeave (ModuleSlot& slot) noexcept
{
    slot.resetState<SidebandWeaveState>();
}

void processSidebandWeave (ModuleContext& m) noexcept
{
    auto* state = &m.slot.state<SidebandWeaveState>();

    const auto& in = m.inputs;
    auto& out = m.outputs;
    const double rate = m.engine.sampleRate;
    const int count = polyphonicChannelCount (in, { 0, 1, 2, 3, 4, 5 });
    setOutputChannels (out, { 0, 1, 2, 3 }, count);

    // The smoothers advance once per call, before the voice loop, so all voices share the same
    // parameter values within a sample.
    advanceSmoothers (state->smoothers, m.slot.parameters, m.engine.rampSamples, 1u << 5);
    float p[sidebandWeaveParameterCount];
    for (int i = 0; i < sidebandWeaveParameterCount; ++i)
        p[i] = state->smoothers[i].output;
    const float shiftHz = p[0], fineHz = p[1], spreadHz = p[2], shiftCvDepth = p[3], regeneration = p[4],
                dampingHz = p[5], mix = p[6], level = p[7];

    // The damping filter runs at twice the engine rate, so its limit may lie above the engine's
    // own Nyquist frequency. At 48 kHz the ceiling is 43,200 Hz and the coefficient about 0.94.
    const double damping = std::clamp ((double) dampingHz, 20.0, 0.9 * rate);
    SidebandSettings settings;
    settings.dampingCoefficient = 1.0 - std::exp (-2.0 * std::numbers::pi * damping * 0.5 / rate);
    settings.mix = mix;
    settings.level = level;
    const double highestHz = 0.45 * rate;
    const bool normalled = in[1].flag == 0;

    for (int n = 0; n < count; ++n)
    {
        auto& voice = state->voices[n];
        const float left = readInputChannel (in[0], n);
        const float right = normalled ? left : readInputChannel (in[1], n);
        const float reset = readInputChannel (in[5], n);

        const double shift = (double) readInputChannel (in[2], n) * shiftCvDepth + ((double) shiftHz + fineHz);
        // The spread input adds 25 Hz per volt. With 4 V, a spread setting of 50 Hz and a shift of
        // 200 Hz, the spread is 150 Hz, the left side shifts by 50 Hz and the right by 350 Hz.
        const double spread = std::clamp ((double) readInputChannel (in[3], n) * 25.0 + spreadHz, -750.0, 750.0);
        settings.leftHz = std::clamp (shift - spread, -highestHz, highestHz);
        settings.rightHz = std::clamp (shift + spread, -highestHz, highestHz);
        // The input's 10 V alone reach the full 0.85. Keeping the magnitude below 1 makes the
        // regenerated signal shrink on its way round, and softLimit bounds it as well.
        settings.regeneration = std::clamp ((double) readInputChannel (in[4], n) * 0.085 + regeneration, -0.85, 0.85);

        const auto shifted = SidebandWeave::processShifter (voice, left, right, settings, m.engine.rateConstants,
                                                            m.engine.tables, reset);
        // The limit applies to the outputs alone; the regeneration loop keeps using the unlimited
        // streams stored in the voice.
        const float plusLeft = flushSubnormal (clampFinite ((float) shifted.plusLeft, -outputLimit, outputLimit));
        const float plusRight = flushSubnormal (clampFinite ((float) shifted.plusRight, -outputLimit, outputLimit));
        const float minusLeft = flushSubnormal (clampFinite ((float) shifted.minusLeft, -outputLimit, outputLimit));
        const float minusRight = flushSubnormal (clampFinite ((float) shifted.minusRight, -outputLimit, outputLimit));
        out[0].voltages[n] = plusLeft;
        out[1].voltages[n] = plusRight;
        out[2].voltages[n] = minusLeft;
        out[3].voltages[n] = minusRight;

        // Only the first voice feeds the readout and the display.
        if (n != 0)
            continue;

        storeReadout (m.readoutWord(), (float) shift);
        auto& display = m.slot.display<SidebandDisplay>();
        auto& peaks = display.runningPeaks;
        const float magnitudes[6] = { std::fabs (left),      std::fabs (right),     std::fabs (plusLeft),
                                      std::fabs (plusRight), std::fabs (minusLeft), std::fabs (minusRight) };
        // The peaks only grow here. The loop follows the size of runningPeaks, which must not
        // exceed the six magnitudes above.
        for (std::size_t i = 0; i < peaks.size(); ++i)
            peaks[i] = std::max (peaks[i], magnitudes[i]);

        auto& r = display.record;
        r.leftHz = (float) settings.leftHz;
        r.rightHz = (float) settings.rightHz;
        r.spread = (float) spread;
        r.shiftCvDepth = shiftCvDepth;
        r.regeneration = (float) settings.regeneration;
        r.damping = (float) damping;
        r.mix = mix;
        r.level = level;
        r.sampleRate = (float) rate;
        r.leftInput = left;
        r.rightInput = right;
        r.plusLeft = plusLeft;
        r.plusRight = plusRight;
        r.minusLeft = minusLeft;
        r.minusRight = minusRight;
        r.blockPeaks = {};
        r.spare = 0.0f;
        r.leftPhase = voice.left.phase;
        r.rightPhase = voice.right.phase;
        r.channels = (std::uint8_t) count;
        r.normalled = normalled ? 1 : 0;
        r.resetHigh = isGateHigh (reset) ? 1 : 0;
        // The exact comparisons work because std::clamp returns an in-range value unchanged. The
        // spread used here has already been held to 750 Hz, so reaching that bound does not set
        // the flag.
        r.limited =
            (settings.leftHz != shift - spread || settings.rightHz != shift + spread || damping != (double) dampingHz)
                ? 1
                : 0;
        r.valid = 1;
    }
}

} // namespace vemla::orvek
