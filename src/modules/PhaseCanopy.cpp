// phase-canopy. The swept frequencies stay within 20 Hz..0.42 x rate, so both all-pass
// coefficients stay inside (-1, 1); with the feedback at most 0.95 the loop stays stable, and
// the states are clamped to +-20 V in any case.

#include "modules/PhaseCanopy.h"

#include "engine/ModuleSnapshots.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/PhaserSweep.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// Smoothers 0 (rate) and 2 (centre) are frequencies and ramp exponentially.
constexpr std::uint32_t exponentialSmoothers = 0b101u;

// Applied to the values that re-enter the loop on the next sample: the all-pass memories and the
// wet signal. Flushing stops a fading tail from lingering in the subnormal range.
float clampState (float x) noexcept
{
    return flushSubnormal (clampFinite (x, -20.0f, 20.0f));
}

// The jacks get a tighter limit than the states, so the loop can swing to 20 V inside while an
// output stops at 10 V.
float clampOutput (float x) noexcept
{
    return flushSubnormal (clampFinite (x, -10.0f, 10.0f));
}
} // namespace

// Call this once per sample and before reading values or stageWeights: the ramps and the crossfade
// are counted in calls, not in time.
bool PhaseCanopySmoothers::advance (const float* parameters, std::int32_t rampSamples) noexcept
{
    // The last target is p8, not p7. The stage count is a whole number and has its own crossfade
    // below, so it gets no smoother.
    const float targets[8] = { parameters[0], parameters[1], parameters[2], parameters[3],
                               parameters[4], parameters[5], parameters[6], parameters[8] };
    advanceSmoothers (smoothers, targets, rampSamples, exponentialSmoothers);
    for (int i = 0; i < 7; ++i)
        values[i] = smoothers[i].output;
    // From here the values are indexed by parameter number again, so the level that smoother 7
    // ramps is read at index 8.
    values[7] = parameters[7];
    values[8] = smoothers[7].output;

    // 3.6 gives 4 stages, 0 gives 1 and 9 gives 6.
    const int stages = std::clamp ((int) std::round (parameters[7]), 1, phaserStages);
    if (started == 0)
    {
        // The first call sets the weights outright; a fade from the initial zeros would bring the
        // wet signal in from silence. Stage s has its weight at index s - 1.
        for (int k = 0; k < phaserStages; ++k)
            weights[k] = k + 1 == stages ? 1.0 : 0.0;
        stageCount = stages;
        started = 1;
    }
    else if (stages != stageCount)
    {
        // A change during a crossfade starts a new one from the weights as they stand.
        stageCount = stages;
        // Going from 2 to 5 stages over 240 samples, weight 1 falls and weight 4 rises by 1/240
        // per call. Start and target weights both sum to 1, so the steps between them do too,
        // apart from rounding. rampSamples must be positive.
        crossfadeLeft = rampSamples;
        for (int k = 0; k < phaserStages; ++k)
            weightSteps[k] = ((k + 1 == stages ? 1.0 : 0.0) - weights[k]) / rampSamples;
    }

    if (crossfadeLeft > 0)
    {
        // The first step is taken in the same call that noticed the change, so the fade takes
        // rampSamples calls in all.
        for (int k = 0; k < phaserStages; ++k)
            weights[k] += weightSteps[k];
        // The last step writes exact ones and zeros, which drops the rounding error gathered by
        // the repeated additions.
        if (--crossfadeLeft == 0)
            for (int k = 0; k < phaserStages; ++k)
                weights[k] = k + 1 == stageCount ? 1.0 : 0.0;
    }

    for (int k = 0; k < phaserStages; ++k)
        stageWeights[k] = std::clamp ((float) weights[k], 0.0f, 1.0f);
    crossfadeActive = crossfadeLeft > 0 ? 1 : 0;
    return crossfadeActive != 0;
}

void processPhaseCanopy (ModuleContext& m) noexcept
{
    auto& state = m.slot.state<PhaseCanopyState>();
    auto& bank = state.smoothers;
    // The bank must advance first, because both the control values and the stage weights used
    // below come from this call.
    bank.advance (m.slot.parameters, m.engine.rampSamples);
    const float* s = bank.values;

    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3, 4, 5 });
    setOutputChannels (m.outputs, { 0, 1, 2 }, count);

    // A rising reset restarts the sweep and empties both chains.
    const float resetVolts = m.inputs[5].voltages[0];
    // A held reset acts once, since the previous voltage is then already at 1 V or more.
    if (resetVolts >= 1.0f && state.lastReset < 1.0f)
    {
        state.sweepPhase = 0.0;
        // Both fills cover maxChannels rather than the current count, so a channel that joins
        // later does not bring back sound from before the reset.
        std::fill (&state.feedbackMemory[0][0], &state.feedbackMemory[0][0] + 2 * maxChannels, 0.0f);
        std::fill (&state.allPass[0][0][0], &state.allPass[0][0][0] + 2 * phaserStages * maxChannels, 0.0f);
    }
    state.lastReset = resetVolts;

    // The rate CV is exponential, 0.4 octave per volt.
    const float rateHz = std::clamp (s[0] * std::exp2 (0.4f * m.inputs[2].voltages[0]), 0.005f, 80.0f);
    // The sweep position is in cycles. A reset on this sample has already zeroed it, so the sweep
    // restarts one increment in.
    state.sweepPhase += (double) (rateHz * m.engine.sampleTime);
    state.sweepPhase -= std::floor (state.sweepPhase);
    storeReadout (m.readoutWord(), rateHz);

    // Each volt of CV adds 0.1, so 5 V moves the depth by half its range. Below, a feedback of 0.6
    // with 5 V would reach 1.1 and is held at 0.95.
    const float depth = std::clamp (0.1f * m.inputs[3].voltages[0] + s[1], 0.0f, 1.0f);
    const float feedback = std::clamp (0.1f * m.inputs[4].voltages[0] + s[4], -0.95f, 0.95f);
    const float mix = std::clamp (s[5], 0.0f, 1.0f);
    const float stereo = std::clamp (s[6], 0.0f, 1.0f);
    const float level = std::clamp (s[8], 0.0f, 1.0f);
    const float centreHz = std::clamp (s[2], 80.0f, 4000.0f);
    const float span = std::clamp (s[3], 0.0f, 4.0f);

    const auto sampleRate = (float) m.engine.sampleRate;
    const auto [leftHz, rightHz] =
        sweptFrequencyPair (state.sweepPhase, centreHz, span, depth, stereo, 0.42f * sampleRate);
    // One coefficient per side serves its six stages on every channel, which is why it is worked
    // out ahead of the loop.
    const float coefficients[2] = { allPassCoefficient (leftHz, m.engine.sampleTime),
                                    allPassCoefficient (rightHz, m.engine.sampleTime) };
    const bool rightConnected = m.inputs[1].flag != 0;

    m.slot.display<PhaseCanopySnapshot>() = { rateHz,
                                              (float) state.sweepPhase,
                                              centreHz,
                                              depth,
                                              span,
                                              feedback,
                                              mix,
                                              stereo,
                                              level,
                                              sampleRate,
                                              leftHz,
                                              rightHz,
                                              coefficients[0],
                                              coefficients[1],
                                              (std::uint8_t) count,
                                              (std::uint8_t) bank.stageCount,
                                              (std::uint8_t) (rightConnected ? 0 : 1),
                                              (std::uint8_t) (resetVolts >= 1.0f ? 1 : 0),
                                              bank.crossfadeActive,
                                              1 };

    for (int n = 0; n < count; ++n)
    {
        const float left = readInputChannel (m.inputs[0], n);
        // With nothing in the right input both sides get the left signal, and the stereo image
        // then comes from the two sweep frequencies.
        const float dry[2] = { left, rightConnected ? readInputChannel (m.inputs[1], n) : left };
        float wet[2];

        for (int side = 0; side < 2; ++side)
        {
            const float a = coefficients[side];
            // The feedback is the wet signal of the previous sample on the same side, so the loop
            // has a delay of one sample and the sides do not mix.
            float u = dry[side] + feedback * state.feedbackMemory[side][n];
            float sum = 0.0f;
            // y = z - a u; z = u + a y: H(z) = (-a + z^-1) / (1 - a z^-1), unity gain at DC.
            for (int k = 0; k < phaserStages; ++k)
            {
                float& z = state.allPass[side][k][n];
                // The output must use the old memory before the next line overwrites it, and u
                // passes on last as the input of the next stage. The six stages run whatever the
                // selected count, so a newly chosen one already has current memory when it fades
                // in.
                const float y = z - a * u;
                z = clampState (u + a * y);
                sum += bank.stageWeights[k] * y;
                u = y;
            }
            wet[side] = clampState (sum);
            // Taken before mix and level, so neither control changes the strength of the feedback.
            state.feedbackMemory[side][n] = wet[side];
            m.outputs[(size_t) side].voltages[n] = clampOutput (level * (dry[side] + (wet[side] - dry[side]) * mix));
        }
        // The third output is the average of the two wet sides; it follows the level but not the
        // mix.
        m.outputs[2].voltages[n] = clampOutput (0.5f * (wet[0] + wet[1]) * level);
    }
}

} // namespace vemla::orvek
