// Ladder, diode and twin filters. Cutoffs follow their CV at one octave per volt times the CV
// depth and stay below 0.42 of the sample rate; every stage and integrator is clamped each
// sample, so nothing non-finite stays in the state.

#include "modules/LadderDiodeTwinFilters.h"

#include "engine/ModuleSnapshots.h"
#include "modules/dsp/ClampedSvf.h"
#include "modules/dsp/FilterShaping.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// Turns input voltages into filtered outputs, one sample per call and one voice per channel. Each
// process function advances its slot's parameter smoothers once, then loops over the channels: it
// combines knob and CV, drives the input through a saturating curve scaled to 5 V, steps the
// filter state and writes three level-scaled outputs through the same final clamp. The ladder and
// the twin filters keep their state in per-channel arrays of the slot state, the diode filter in
// the channel state. Channel 0 alone feeds the readout and the display record.
constexpr float ladderStageLimit = 10.0f;
constexpr float outputLimit = 10.0f;

float highestCutoff (const RackEngine& engine) noexcept
{
    return (float) (engine.sampleRate * 0.42);
}

// smoothed cutoff x 2^(CV x depth), in 10..0.42 rate.
float cutoffFor (float smoothedCutoff, float cutoffCv, float cvDepth, float highestHz) noexcept
{
    // A smoothed cutoff of 1000 Hz with 2 V of CV at depth 0.5 gives 1000 x 2^1 = 2000 Hz. The
    // clamp needs highestHz to be at least 10.
    return std::clamp (smoothedCutoff * std::exp2 (cutoffCv * cvDepth), 10.0f, highestHz);
}

// Applied after the level, so it bounds only what leaves the module; the filter state never sees
// this limit.
float output (float x) noexcept
{
    return flushSubnormal (clampFinite (x, -outputLimit, outputLimit));
}
} // namespace

void processLadderOrvek (ModuleContext& m) noexcept
{
    auto& state = m.slot.state<LadderState>();
    // Advanced once per call, ahead of the channel loop, so all channels share one set of values
    // and the ramp does not run faster with more channels.
    state.smoothers.advance (m.slot.parameters, m.engine.rampSamples);
    const auto* s = state.smoothers.values;

    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3 });
    setOutputChannels (m.outputs, { 0, 1, 2 }, count);
    const float highestHz = highestCutoff (m.engine);

    for (int n = 0; n < count; ++n)
    {
        const float cutoffHz = cutoffFor (s[0], readInputChannel (m.inputs[1], n), s[3], highestHz);
        // The CV adds a tenth per volt: 5 V on a knob at 0.3 gives 0.8. The clamp at 1 also caps
        // the feedback factor at 0.92.
        const float resonance = std::clamp (0.1f * readInputChannel (m.inputs[2], n) + s[1], 0.0f, 1.0f);
        const float drive = std::clamp (0.1f * readInputChannel (m.inputs[3], n) + s[2], 0.0f, 1.0f);
        const float level = std::clamp (s[4], 0.0f, 1.0f);

        // The feedback takes stage 4 from the previous sample.
        const float feedback = resonance * state.stage4[n] * 0.92f;
        // For small signals 5 x 0.2 cancels, which leaves a gain of 1 at zero drive and 8 at full
        // drive, while tanh keeps x within 5 V. The feedback is subtracted inside the curve, so
        // drive raises the loop gain too and the resonance is limited along with the input.
        const float x =
            5.0f * std::tanh (0.2f * (7.0f * drive + 1.0f) * (readInputChannel (m.inputs[0], n) - feedback));
        const float a = onePoleCoefficient (cutoffHz, m.engine.sampleTime);

        float input = x;
        // The order matters: each stage filters what its predecessor has just produced in this
        // sample, so only the feedback path adds a sample of delay.
        for (float* stage : { state.stage1, state.stage2, state.stage3, state.stage4 })
        {
            float value = stage[n] + a * (input - stage[n]);
            value = clampFinite (ladderSaturate (value), -ladderStageLimit, ladderStageLimit);
            stage[n] = value;
            input = value;
        }

        // Stage 2 has passed two one-pole stages and stage 4 all four, so the second output falls
        // off more steeply. The third carries the driven input with the feedback already
        // subtracted.
        m.outputs[0].voltages[n] = output (level * state.stage2[n]);
        m.outputs[1].voltages[n] = output (level * state.stage4[n]);
        m.outputs[2].voltages[n] = output (level * x);

        if (n == 0)
        {
            storeReadout (m.readoutWord(), cutoffHz);
            auto& record = m.slot.display<SaturatingFilterSnapshot>();
            record = { cutoffHz, resonance, drive, level, a, (float) m.engine.sampleRate, (std::uint8_t) count, 1 };
        }
    }
}

void processDiodeRidge (ModuleContext& m) noexcept
{
    auto& state = m.slot.state<DiodeRidgeState>();
    state.smoothers.advance (m.slot.parameters, m.engine.rampSamples);
    const auto* s = state.smoothers.values;

    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3 });
    setOutputChannels (m.outputs, { 0, 1, 2 }, count);
    const float highestHz = highestCutoff (m.engine);

    for (int n = 0; n < count; ++n)
    {
        const float cutoffHz = cutoffFor (s[0], readInputChannel (m.inputs[1], n), s[4], highestHz);
        const float resonance = std::clamp (0.1f * readInputChannel (m.inputs[2], n) + s[1], 0.0f, 1.0f);
        const float drive = std::clamp (s[2], 0.0f, 1.0f);
        // Character is bipolar, so a negative CV can take it below zero: -5 V on a knob at 0.2
        // gives -0.3.
        const float character = std::clamp (0.1f * readInputChannel (m.inputs[3], n) + s[3], -1.0f, 1.0f);
        const float level = std::clamp (s[5], 0.0f, 1.0f);

        const float x =
            5.0f * asymmetricTanh (0.2f * readInputChannel (m.inputs[0], n), asymmetricDriveFactors (drive, character));
        const auto coefficients = makeSvfCoefficients (cutoffHz, resonanceToDamping (resonance), m.engine.sampleTime);

        auto& voice = channelStateAt (m.slot, n);
        // The step takes ic1 before ic2, hence stateB before stateA; swapped, the two integrators
        // would trade their memories.
        const auto out = stepClampedSvf (coefficients, x, voice.stateB, voice.stateA);

        m.outputs[0].voltages[n] = output (level * out.low);
        m.outputs[1].voltages[n] = output (level * out.band);
        m.outputs[2].voltages[n] = output (level * out.high);

        if (n == 0)
        {
            storeReadout (m.readoutWord(), cutoffHz);
            auto& record = m.slot.display<SaturatingFilterSnapshot>();
            record = { cutoffHz, resonance, drive, character, level, (float) m.engine.sampleRate, (std::uint8_t) count,
                       1 };
        }
    }
}

void processTwinMorph (ModuleContext& m) noexcept
{
    auto& state = m.slot.state<TwinMorphState>();
    state.smoothers.advance (m.slot.parameters, m.engine.rampSamples);
    const auto* s = state.smoothers.values;

    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3 });
    setOutputChannels (m.outputs, { 0, 1, 2 }, count);
    const float highestHz = highestCutoff (m.engine);

    for (int n = 0; n < count; ++n)
    {
        const float cutoffHz = cutoffFor (s[0], readInputChannel (m.inputs[1], n), s[5], highestHz);
        const float resonance = std::clamp (s[1], 0.0f, 1.0f);
        const float morph = std::clamp (0.1f * readInputChannel (m.inputs[2], n) + s[2], 0.0f, 1.0f);
        // The CV may take the spread past the knob's 3 octaves.
        const float spread = std::clamp (0.1f * readInputChannel (m.inputs[3], n) + s[3], 0.0f, 4.0f);
        const float drive = std::clamp (s[4], 0.0f, 1.0f);
        const float level = std::clamp (s[6], 0.0f, 1.0f);

        // The small-signal gain runs from 1 to 7 with drive. Both filters take this same x and the
        // same damping, but each has its own integrators.
        const float x = 5.0f * std::tanh (0.2f * readInputChannel (m.inputs[0], n) * (6.0f * drive + 1.0f));
        const float k = resonanceToDamping (resonance);

        // A rises from low-pass through band-pass to high-pass as morph rises; B goes the other way.
        const float cutoffAHz = spreadCutoff (cutoffHz, spread, false, highestHz);
        const auto outA =
            stepClampedSvf (makeSvfCoefficients (cutoffAHz, k, m.engine.sampleTime), x, state.ic1A[n], state.ic2A[n]);
        const float a = crossfade3 (outA.low, outA.band, outA.high, morph);

        // The limit on cutoffHz was applied before the spread, so spreadCutoff is given highestHz
        // as well.
        const float cutoffBHz = spreadCutoff (cutoffHz, spread, true, highestHz);
        const auto outB =
            stepClampedSvf (makeSvfCoefficients (cutoffBHz, k, m.engine.sampleTime), x, state.ic1B[n], state.ic2B[n]);
        // With morph at 0.25, A is a quarter of the way through its responses and B three
        // quarters.
        const float b = crossfade3 (outB.low, outB.band, outB.high, 1.0f - morph);

        m.outputs[0].voltages[n] = output (level * a);
        m.outputs[1].voltages[n] = output (level * b);
        // Averaging keeps the mix within the range of the two filters: 4 V and 2 V give 3 V at
        // full level.
        m.outputs[2].voltages[n] = output (0.5f * (a + b) * level);

        if (n == 0)
        {
            storeReadout (m.readoutWord(), cutoffHz);
            auto& record = m.slot.display<TwinFilterSnapshot>();
            record = { cutoffHz,
                       cutoffAHz,
                       cutoffBHz,
                       resonance,
                       morph,
                       spread,
                       drive,
                       level,
                       (float) m.engine.sampleRate,
                       (std::uint8_t) count,
                       1 };
        }
    }
}

} // namespace vemla::orvek
