// The analog oscillators, one function per type. Pitch is 1 V per octave around C4, audio +-5 V;
// a sync edge is the only reset inside these modules.

#include "modules/AnalogOscillators.h"

#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/Shaping.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr double middleCHz = 261.625565;
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;
constexpr float outputLimit = 10.0f;

double frac (double x) noexcept
{
    return x - std::floor (x);
}
float fracf (float x) noexcept
{
    return x - std::floor (x);
}

// A connected LEVEL CV scales the gain by 0..1 (10 V is full); without a cable the factor is 1.
float levelCvFactor (const PortValue& levelCv, int n) noexcept
{
    return levelCv.flag != 0 ? std::clamp (readInputChannel (levelCv, n) * 0.1f, 0.0f, 1.0f) : 1.0f;
}

// f = 261.625565 x 2^e, held to 0.01 Hz .. 0.45 x rate.
double clampedPitchHz (float exponent, double sampleRate) noexcept
{
    return std::clamp (middleCHz * std::exp2 ((double) exponent), 0.01, 0.45 * sampleRate);
}

// The sine folder both phase-alloy and tetra-foundry use: crossfades x into sin ((2.5F + 0.5) pi x).
float fold (float x, float amount) noexcept
{
    return std::lerp (x, std::sin ((2.5f * amount + 0.5f) * pi * x), amount);
}
} // namespace

//==============================================================================
void processPhaseAlloy (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const auto& in = m.inputs;
    auto& state = m.slot.state<PhaseAlloyState>();
    const double rate = m.engine.sampleRate;
    const int count = polyphonicChannelCount (in, { 0, 1, 2, 3, 4, 5, 6 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3 }, count);

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        double& modulatorPhase = state.modulatorPhase[n];
        double& subPhase = state.subPhase[n];

        if (risingEdge (readInputChannel (in[1], n), voice.lastInputA))
            voice.phase = modulatorPhase = subPhase = 0.0;

        // The FM input moves the pitch one octave per 10 V.
        const float exponent =
            readInputChannel (in[2], n) * 0.1f + (readInputChannel (in[0], n) + (p[0] + p[1]) / 12.0f);
        const double f = clampedPitchHz (exponent, rate);
        if (n == 0)
            storeReadout (m.readoutWord(), (float) f);

        // The ratio CV is in octaves.
        const double ratio = std::clamp (std::exp2 ((double) readInputChannel (in[4], n)) * p[2], 1.0 / 16.0, 32.0);
        const double modulatorHz = std::clamp (f * ratio, 0.01, 0.45 * rate);
        const float index = std::clamp (readInputChannel (in[3], n) + p[3], 0.0f, 16.0f); // 1 V = 1 rad
        const float shape = std::clamp (p[6], 0.0f, 1.0f);

        // A sine crossfaded into a triangle that is -1 at phase 0 and +1 at phase 0.5.
        const float q = (float) modulatorPhase;
        const float modulator = std::lerp (std::sin (twoPi * q), 1.0f - 4.0f * std::fabs (q - 0.5f), shape);
        const float feedback = pi * p[5] * clampFinite (voice.stateA, -1.0f, 1.0f);
        const float carrier = std::sin (twoPi * (float) voice.phase + index * modulator + feedback);

        const float foldAmount = std::clamp (readInputChannel (in[5], n) * 0.1f + p[4], 0.0f, 1.0f);
        const float folded = fold (carrier, foldAmount);
        voice.stateA = flushSubnormal (folded);

        const float gain = levelCvFactor (in[6], n) * p[7] * 5.0f;
        m.outputs[0].voltages[n] = flushSubnormal (clampFinite (folded * gain, -outputLimit, outputLimit));
        m.outputs[1].voltages[n] = flushSubnormal (carrier * gain);
        m.outputs[2].voltages[n] = flushSubnormal (modulator * gain);
        m.outputs[3].voltages[n] = flushSubnormal (std::sin (twoPi * (float) subPhase) * gain);

        // The phases advance after the outputs, so a sync edge sounds from phase 0.
        voice.phase = frac (voice.phase + f / rate);
        modulatorPhase = frac (modulatorPhase + modulatorHz / rate);
        subPhase = frac (subPhase + 0.5 * f / rate);
    }
}

//==============================================================================
void processTetraFoundry (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const auto& in = m.inputs;
    auto& state = m.slot.state<TetraFoundryState>();
    const double rate = m.engine.sampleRate;
    const int count = polyphonicChannelCount (in, { 0, 1, 2, 3, 4, 5, 6, 7 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4, 5 }, count);

    // Core positions across the span: A and D at its ends, B and C moved by the curve.
    constexpr float positions[4] = { -1.0f, -1.0f / 3.0f, 1.0f / 3.0f, 1.0f };
    const float curvePower = std::exp2 (std::clamp (p[3], -1.0f, 1.0f));

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        double* phases[4] = { &voice.phase, &state.corePhase[0][n], &state.corePhase[1][n], &state.corePhase[2][n] };

        if (risingEdge (readInputChannel (in[1], n), voice.lastInputA))
            for (auto* phase : phases)
                *phase = 0.0;

        const float exponent =
            readInputChannel (in[2], n) * p[7] * 0.2f + (readInputChannel (in[0], n) + (p[0] + p[1]) / 12.0f);
        const double f = clampedPitchHz (exponent, rate);
        if (n == 0)
            storeReadout (m.readoutWord(), (float) f);

        // 3.6 semitones per volt; the CV may reach past the knob's 36.
        const float span = std::clamp (readInputChannel (in[3], n) * 3.6f + p[2], 0.0f, 48.0f);
        const float shape = std::clamp (readInputChannel (in[4], n) * 0.1f + p[4], 0.0f, 1.0f);
        const float foldAmount = std::clamp (readInputChannel (in[5], n) * 0.1f + p[5], 0.0f, 1.0f);
        const float rotate = fracf (readInputChannel (in[6], n) * 0.1f + p[6]);
        const float gain = levelCvFactor (in[7], n) * p[8] * 5.0f;

        float waves[4];
        for (int k = 0; k < 4; ++k)
        {
            // o_k = sign (x_k) |x_k|^c S / 2 semitones from the base.
            const float x = positions[k];
            const float offset = std::copysign (std::pow (std::fabs (x), curvePower), x) * span * 0.5f;
            const double coreHz = std::clamp (std::exp2 (offset / 12.0) * f, 0.01, 0.45 * rate);

            const double increment = coreHz / rate;
            *phases[k] = frac (*phases[k] + increment);
            const float t = (float) *phases[k];
            const float dt = (float) increment;

            const float saw = 2.0f * t - 1.0f - polyBlep (t, dt);
            waves[k] = flushSubnormal (fold (std::lerp (std::sin (twoPi * t), saw, shape), foldAmount));
            m.outputs[(size_t) (2 + k)].voltages[n] =
                flushSubnormal (clampFinite (waves[k] * gain, -outputLimit, outputLimit));
        }

        // The scan runs A, B, C, D and back to A as rotate goes 0..1.
        const float r = 4.0f * rotate;
        const int i = (int) std::floor (r) % 4;
        const float between = r - std::floor (r);
        const float scan = std::lerp (waves[i], waves[(i + 1) % 4], between);
        const float sum = (waves[0] + waves[1] + waves[2] + waves[3]) * 0.25f;
        m.outputs[0].voltages[n] = flushSubnormal (clampFinite (scan * gain, -outputLimit, outputLimit));
        m.outputs[1].voltages[n] = flushSubnormal (clampFinite (sum * gain, -outputLimit, outputLimit));
    }
}

//==============================================================================
void processSwarmHelix (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const auto& in = m.inputs;
    const float sampleTime = m.engine.sampleTime;
    const int count = polyphonicChannelCount (in, { 0, 1, 2, 3, 4 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3 }, count);

    const int strands = std::clamp ((int) std::lround (p[2]), 1, 7);
    const float highestHz = (float) (0.4 * m.engine.sampleRate);
    const float width = std::clamp (p[6], 0.08f, 0.92f);
    const float colour = std::clamp (p[5], 0.0f, 1.0f);
    const float gain = std::clamp (p[8], 0.0f, 1.0f) * 5.0f;

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        if (risingEdge (readInputChannel (in[4], n), voice.lastInputA))
            voice.phase = 0.0;

        // The FM input is 1 V per octave, scaled by the depth.
        const float exponent =
            readInputChannel (in[1], n) * p[7] + (readInputChannel (in[0], n) + p[0] / 12.0f + p[1] / 1200.0f);
        const float f = std::clamp (261.62558f * std::exp2 (exponent), 1.0f, highestHz);
        if (n == 0)
            storeReadout (m.readoutWord(), f);

        // Every strand's phase derives from this one, so it is never wrapped.
        voice.phase += (double) (f * sampleTime);

        // 5 cents per volt; the CV may reach past the knob's 50.
        const float detuneCents = std::clamp (readInputChannel (in[2], n) * 5.0f + p[3], 0.0f, 100.0f);
        const float spread = std::clamp (readInputChannel (in[3], n) * 0.1f + p[4], 0.0f, 1.0f);

        float waveSum = 0.0f, leftSum = 0.0f, rightSum = 0.0f, leftGains = 0.0f, rightGains = 0.0f;
        for (int k = 0; k < strands; ++k)
        {
            const float x = strands == 1 ? 0.0f : 2.0f * (float) k / (float) (strands - 1) - 1.0f;
            // The outer strands detune more than in proportion to their position.
            const float cents = x * (0.72f + 0.28f * std::fabs (x)) * detuneCents;
            const float ratio = std::exp2 (cents / 1200.0f);

            float t = (float) std::fmod ((double) ratio * voice.phase + 0.11 * (double) x, 1.0);
            if (t < 0.0f)
                t += 1.0f;
            const float dt = std::clamp (ratio * f * sampleTime, 0.000001f, 0.49f);

            const float saw = 2.0f * t - 1.0f - polyBlep (t, dt);
            const float pulse =
                (width > t ? 1.0f : -1.0f) + polyBlep (t, dt) - polyBlep (std::fmod (t - width + 1.0f, 1.0f), dt);
            const float wave = saw + (pulse - saw) * colour;

            // Equal-power pan over the spread.
            const float pan = x * spread;
            const float leftGain = std::sqrt (std::max (0.5f * (1.0f - pan), 0.0f));
            const float rightGain = std::sqrt (std::max (0.5f * (1.0f + pan), 0.0f));
            waveSum += wave;
            leftSum += leftGain * wave;
            rightSum += rightGain * wave;
            leftGains += leftGain;
            rightGains += rightGain;
        }

        m.outputs[0].voltages[n] =
            flushSubnormal (clampFinite (leftSum / std::max (leftGains, 0.001f) * gain, -outputLimit, outputLimit));
        m.outputs[1].voltages[n] =
            flushSubnormal (clampFinite (rightSum / std::max (rightGains, 0.001f) * gain, -outputLimit, outputLimit));
        m.outputs[2].voltages[n] =
            flushSubnormal (clampFinite (waveSum / (float) strands * gain, -outputLimit, outputLimit));
        m.outputs[3].voltages[n] =
            flushSubnormal (std::sin (twoPi * (float) std::fmod (0.5 * voice.phase, 1.0)) * gain);
    }
}

} // namespace vemla::orvek
