// Spectral-delta, tone-horizon and formant-chamber. Frequencies stay below 0.42 of the sample
// rate (the formant root below 2 kHz), so every tangent stays finite; filter states are clamped
// to +-20 V each sample.

#include "modules/SpectralFilters.h"

#include "engine/ModuleSnapshots.h"
#include "modules/dsp/ClampedSvf.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/SpectralShaping.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// At 48 kHz this is 20160 Hz. It caps the centre and the pivot, and goes to the ridge and formant
// helpers as their upper limit.
float highestFrequency (const RackEngine& engine) noexcept
{
    return (float) (engine.sampleRate * 0.42);
}

// The limit comes first and the subnormal flush second, so a decaying tail ends at zero instead of
// lingering in tiny values.
float clampOutput (float x, float limit) noexcept
{
    return flushSubnormal (clampFinite (x, -limit, limit));
}

float lerp (float a, float b, float t) noexcept
{
    return a + (b - a) * t;
}
} // namespace

// Per channel, the input is saturated once and the same x feeds three band-pass ridges. Outputs 0
// to 2 carry the ridges and output 3 their weighted mean.
void processSpectralDelta (ModuleContext& m) noexcept
{
    auto& state = m.slot.state<SpectralDeltaState>();
    // The smoothers advance before s is read, so the knobs act on the same sample they are
    // smoothed for.
    state.smoothers.advance (m.slot.parameters, m.engine.rampSamples);
    const auto* s = state.smoothers.values;

    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3, 4 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3 }, count);
    const float highestHz = highestFrequency (m.engine);

    const float level = std::clamp (s[5], 0.0f, 1.0f);
    const float tilt = std::clamp (s[3], -1.0f, 1.0f);
    const auto gains = bandGainTilt (tilt);
    // The floor of 0.001 keeps the division for the mix output finite when the three gains nearly
    // vanish.
    const float gainSum = std::max (gains[0] + gains[1] + gains[2], 0.001f);
    // The drive is not clamped: its knob already stops at 0..1.
    const float driveGain = 1.6f * s[4] + 0.2f;

    for (int n = 0; n < count; ++n)
    {
        // The pitch input tracks at one octave per volt, the cutoff CV at one octave per 5 V.
        const float centreHz =
            std::clamp (s[0] * std::exp2 (0.2f * readInputChannel (m.inputs[2], n) + readInputChannel (m.inputs[1], n)),
                        10.0f, highestHz);
        // 10 V of CV adds 1 to the knob value here, and 0.5 to the resonance below.
        const float spread = std::clamp (0.1f * readInputChannel (m.inputs[3], n) + s[1], 0.0f, 4.0f);
        const float resonance = std::clamp (0.05f * readInputChannel (m.inputs[4], n) + s[2], 0.05f, 0.98f);
        const auto ridgeHz = bandFrequencies (centreHz, spread, highestHz);

        // The readout and the display record show channel 0; the other channels may sit elsewhere
        // when their CVs differ.
        if (n == 0)
        {
            storeReadout (m.readoutWord(), centreHz);
            auto& record = m.slot.display<RidgeFilterSnapshot>();
            record = { centreHz,
                       ridgeHz,
                       { spread, resonance, tilt },
                       s[4],
                       level,
                       (float) m.engine.sampleRate,
                       (std::uint8_t) count,
                       1 };
        }

        // Resonance 0.05 gives k = 1.9 and 0.98 gives 0.04, so the resonance limit keeps the
        // damping above zero.
        const float k = 2.0f * (1.0f - resonance);
        // For small signals the gain is 5 x 0.2 = 1 at drive 0 and 5 x 1.8 = 9 at full drive. The
        // tanh holds x within +-5 V, so 5 V at drive 0 becomes about 3.8 V.
        const float x = 5.0f * std::tanh (driveGain * readInputChannel (m.inputs[0], n));

        float mix = 0.0f;
        for (int r = 0; r < 3; ++r)
        {
            auto& ridge = state.ridges[r];
            // Centre, spread and resonance can differ per channel and per sample, so the
            // coefficients are worked out afresh here.
            const auto c = makeSvfCoefficients (ridgeHz[(size_t) r], k, m.engine.sampleTime);
            // The step updates this channel's two integrators in place. Level is applied here, so
            // the mix below already contains it and must not be scaled again.
            const float out = clampOutput (stepClampedSvf (c, x, ridge.ic1[n], ridge.ic2[n]).band * level, 20.0f);
            m.outputs[(size_t) r].voltages[n] = out;
            mix += gains[(size_t) r] * out;
        }
        // Dividing by the gain sum makes this a weighted mean: three ridges at 3 V give 3 V
        // whatever the tilt, as long as the sum is above the floor.
        m.outputs[3].voltages[n] = clampOutput (mix / gainSum, 20.0f);
    }
}

// Both sides run through the same lambda with their own filter memory and gains; the coefficients
// are computed once per sample and shared by the channels.
void processToneHorizon (ModuleContext& m) noexcept
{
    auto& state = m.slot.state<ToneHorizonState>();
    state.smoothers.advance (m.slot.parameters, m.engine.rampSamples);
    const auto* s = state.smoothers.values;

    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3, 4 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3 }, count);

    // The controls come from channel 0 of their inputs and apply to every channel.
    const float pivotHz =
        std::clamp (s[0] * std::exp2 (0.2f * m.inputs[3].voltages[0]), 20.0f, highestFrequency (m.engine));
    // 5 V of CV adds 12 dB to the knob, and the sum stops at +-18 dB.
    const float tiltDb = std::clamp (2.4f * m.inputs[2].voltages[0] + s[1], -18.0f, 18.0f);
    const float stereoTilt = std::clamp (s[2], -1.0f, 1.0f);
    const float drive = std::clamp (0.1f * m.inputs[4].voltages[0] + s[3], 0.0f, 1.0f);
    const float mix = std::clamp (s[4], 0.0f, 1.0f);
    const float level = std::clamp (s[5], 0.0f, 1.0f);
    const bool rightConnected = m.inputs[1].flag != 0;

    storeReadout (m.readoutWord(), pivotHz);
    // The display record is also the working copy: the audio path below reads its coefficient and
    // its four gains from it, so it must be filled before the loop.
    auto& tone = m.slot.display<ToneFilterSnapshot>();
    tone = makeTiltCoefficients (pivotHz, tiltDb, stereoTilt, drive, mix, level, m.engine.sampleTime,
                                 (float) m.engine.sampleRate, count, ! rightConnected);

    // The factor runs from 1 to 6, so the normaliser lies between about 0.76 and 1 and can't
    // become a zero divisor. With it, a tilted value of 1 comes out as 1 at any drive.
    const float driveFactor = 5.0f * drive + 1.0f;
    const float driveNormaliser = std::tanh (driveFactor);

    struct Split
    {
        float low, high, out;
    };
    // One side: a one-pole split at the pivot, tilted, driven, mixed with the dry input.
    const auto side = [&] (float in, float& low, float lowGain, float highGain) noexcept
    {
        low = flushSubnormal (clampFinite (low + tone.coefficient * (in - low), -20.0f, 20.0f));
        // Taking the high part as the remainder makes low + high equal the input again, so with
        // both gains at 1 the tilt leaves the signal unchanged.
        const float high = in - low;
        const float tilted = lowGain * low + highGain * high;
        const float driven = std::tanh (driveFactor * tilted) / driveNormaliser;
        // Drive also sets the crossfade: at 0 the tanh path is left out entirely, at 0.5 it makes
        // up half.
        const float shaped = lerp (tilted, driven, drive);
        return Split{ low, high, clampOutput (level * lerp (in, shaped, mix), 10.0f) };
    };

    for (int n = 0; n < count; ++n)
    {
        const float left = readInputChannel (m.inputs[0], n);
        // Without a right cable the left input feeds both sides. They can still differ, because
        // each side keeps its own gains and low-pass state.
        const float right = rightConnected ? readInputChannel (m.inputs[1], n) : left;
        const auto l = side (left, state.lowLeft[n], tone.leftLowGain, tone.leftHighGain);
        const auto r = side (right, state.lowRight[n], tone.rightLowGain, tone.rightHighGain);

        m.outputs[0].voltages[n] = l.out;
        m.outputs[1].voltages[n] = r.out;
        // The split as it was before tilt and drive.
        m.outputs[2].voltages[n] = clampOutput (0.5f * (l.low + r.low) * level, 10.0f);
        // Before limiting, outputs 2 and 3 add up to the mean of both sides' inputs times level.
        // The dry/wet mix does not affect them.
        m.outputs[3].voltages[n] = clampOutput (0.5f * (l.high + r.high) * level, 10.0f);
    }
}

// The input is saturated once per channel, and three band-pass ridges at the formant frequencies
// filter it in parallel before the helper combines them into three outputs.
void processFormantChamber (ModuleContext& m) noexcept
{
    auto& state = m.slot.state<FormantChamberState>();
    state.smoothers.advance (m.slot.parameters, m.engine.rampSamples);
    const auto* s = state.smoothers.values;

    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3 });
    setOutputChannels (m.outputs, { 0, 1, 2 }, count);
    const float highestHz = highestFrequency (m.engine);

    for (int n = 0; n < count; ++n)
    {
        const float rootHz = std::clamp (s[0] * std::exp2 (readInputChannel (m.inputs[1], n) * s[5]), 20.0f, 2000.0f);
        // A CV of 10 V sweeps the full vowel range of 0 to 4 from a knob at 0.
        const float vowel = std::clamp (0.4f * readInputChannel (m.inputs[2], n) + s[1], 0.0f, 4.0f);
        const float focus = std::clamp (0.05f * readInputChannel (m.inputs[3], n) + s[2], 0.05f, 0.98f);
        const float spread = std::clamp (s[3], 0.55f, 1.45f);
        const float drive = std::clamp (s[4], 0.0f, 1.0f);
        const float level = std::clamp (s[6], 0.0f, 1.0f);
        const auto formantHz = formantFrequencies (rootHz, vowel, spread, highestHz);

        if (n == 0)
        {
            storeReadout (m.readoutWord(), rootHz);
            auto& record = m.slot.display<RidgeFilterSnapshot>();
            record = { rootHz,
                       formantHz,
                       { vowel, focus, spread },
                       drive,
                       level,
                       (float) m.engine.sampleRate,
                       (std::uint8_t) count,
                       1 };
        }

        // The small-signal gain is 1 at drive 0 and 7 at drive 1, since 5 x 0.2 cancels; x stays
        // within +-5 V.
        const float x = 5.0f * std::tanh (0.2f * readInputChannel (m.inputs[0], n) * (6.0f * drive + 1.0f));
        // The floor takes over above a focus of 0.97: at 0.98 the formula alone would give 0.04,
        // and 0.06 is used.
        const float k = std::max (2.0f * (1.0f - focus), 0.06f);

        float bands[3];
        for (int f = 0; f < 3; ++f)
        {
            auto& formant = state.formants[f];
            const auto c = makeSvfCoefficients (formantHz[(size_t) f], k, m.engine.sampleTime);
            bands[f] = stepClampedSvf (c, x, formant.ic1[n], formant.ic2[n]).band;
        }

        // The bands are passed on without level, which goes to the helper instead. Each result is
        // then limited to +-10 V, half the range of the ridge outputs above.
        const auto out = mixFormantBands (bands[0], bands[1], bands[2], level);
        m.outputs[0].voltages[n] = clampOutput (out.formant, 10.0f);
        m.outputs[1].voltages[n] = clampOutput (out.odd, 10.0f);
        m.outputs[2].voltages[n] = clampOutput (out.even, 10.0f);
    }
}

} // namespace vemla::orvek
