// The core voice modules: one function per type, each a direct reading of its equations.
// Pitch is 1 V per octave around C4 (0 V = 261.62558 Hz), audio +-5 V, gates 10 V.

#include "modules/CoreVoices.h"

#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/PhaseAccumulator.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/Shaping.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/Subnormals.h"
#include "modules/dsp/SvfCoefficients.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr float middleCHz = 261.62558f;
constexpr float twoPi = 6.2831855f;
constexpr float filterStateLimit = 20.0f;

float triangleOf (float t) noexcept { return 1.0f - 4.0f * std::fabs (t - 0.5f); }
} // namespace

void processMidiCv (ModuleContext& m) noexcept
{
    const int voices = std::clamp ((int) std::lround (m.slot.parameters[0]), 1, maxChannels);
    setOutputChannels (m.outputs, { 0, 1, 2 }, voices);

    // Channel k is voice k; a released voice keeps its note, so the pitch holds through a release.
    for (int k = 0; k < voices; ++k)
    {
        const auto& voice = m.engine.midiVoices[(size_t) k];
        m.outputs[0].voltages[k] = ((float) voice.note - 60.0f) / 12.0f;
        m.outputs[1].voltages[k] = voice.gate ? gateHighVolts : 0.0f;
        m.outputs[2].voltages[k] = voice.velocity * 10.0f;
    }
}

void processVco (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3 }, count);

    const float highestHz = (float) (m.engine.sampleRate * 0.45);
    const float amplitude = 5.0f * p[4];

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        if (risingEdge (readInputChannel (m.inputs[3], n), voice.lastInputA))
            voice.phase = 0.0;

        // 5 V of FM at full depth is one octave.
        const float exponent = readInputChannel (m.inputs[1], n) * p[3] * 0.2f
                               + (readInputChannel (m.inputs[0], n) + (p[0] + p[1]) / 12.0f);
        const float frequencyHz = std::clamp (middleCHz * std::exp2 (exponent), 1.0f, highestHz);
        if (n == 0)
            storeReadout (m.readoutWord(), frequencyHz);

        const float dt = phaseIncrement (frequencyHz, m.engine.sampleTime);
        advancePhase (voice.phase, dt);
        const float t = (float) voice.phase;

        const float sine = std::sin (twoPi * t);
        const float saw = 2.0f * t - 1.0f - polyBlep (t, dt);
        const float width = std::clamp (readInputChannel (m.inputs[2], n) * 0.05f + p[2], 0.05f, 0.95f);
        const float pulse = (t < width ? 1.0f : -1.0f) + polyBlep (t, dt)
                            - polyBlep (std::fmod (t - width + 1.0f, 1.0f), dt);

        m.outputs[0].voltages[n] = amplitude * sine;
        m.outputs[1].voltages[n] = amplitude * saw;
        m.outputs[2].voltages[n] = amplitude * pulse;
        m.outputs[3].voltages[n] = amplitude * triangleOf (t);
    }
}

void processVcf (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0 });
    setOutputChannels (m.outputs, { 0, 1, 2 }, count);

    const float highestHz = (float) (m.engine.sampleRate * 0.42);
    const float driveFactor = 8.0f * p[2] + 1.0f;

    // Voices whose cutoff and damping match the previous voice reuse its coefficients.
    SvfCoefficients coefficients;
    float coefficientsCutoff = -1.0f, coefficientsK = -1.0f;

    for (int n = 0; n < count; ++n)
    {
        const float cutoffHz =
            std::clamp (p[0] * std::exp2 (readInputChannel (m.inputs[1], n) * p[3]), 10.0f, highestHz);
        // The resonance CV may reach 0.99, past the control's 0.98.
        const float resonance = std::clamp (readInputChannel (m.inputs[2], n) * 0.05f + p[1], 0.05f, 0.99f);
        const float k = 2.0f * (1.0f - resonance); // the damping of the trapezoidal SVF
        const float x = 5.0f * std::tanh (readInputChannel (m.inputs[0], n) * 0.2f * driveFactor);

        if (cutoffHz != coefficientsCutoff || k != coefficientsK)
        {
            coefficients = makeSvfCoefficients (cutoffHz, k, m.engine.sampleTime);
            coefficientsCutoff = cutoffHz;
            coefficientsK = k;
        }

        if (n == 0)
        {
            storeReadout (m.readoutWord(), cutoffHz);
            auto& display = m.slot.state<VcfDisplayRecord>();
            display.cutoffHz = cutoffHz;
            display.resonanceFactor = 1.0f / k;
            display.driveFactor = driveFactor;
            display.sampleRate = (float) m.engine.sampleRate;
            display.channelCount = (std::uint8_t) count;
            display.valid = 1;
        }

        auto& voice = channelStateAt (m.slot, n);
        SvfState svf { voice.stateB, voice.stateA };
        const auto out = svf.step (coefficients, x);
        svf.clampStates (filterStateLimit);
        voice.stateB = flushSubnormal (svf.ic1);
        voice.stateA = flushSubnormal (svf.ic2);

        m.outputs[0].voltages[n] = flushSubnormal (out.low);
        m.outputs[1].voltages[n] = flushSubnormal (out.band);
        m.outputs[2].voltages[n] = flushSubnormal (out.high);
    }
}

void processVca (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1 });
    setOutputChannels (m.outputs, { 0 }, count);

    for (int n = 0; n < count; ++n)
    {
        const float c = std::clamp (readInputChannel (m.inputs[1], n) * 0.1f, 0.0f, 1.0f);
        // p2 blends a linear and a square-law response; the bias adds on top.
        const float gain = std::clamp ((p[2] * c * c + (1.0f - p[2]) * c) * p[1] + p[0], 0.0f, 1.5f);
        m.outputs[0].voltages[n] = readInputChannel (m.inputs[0], n) * gain;
    }
}

void processLfo (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3 }, count);
    const float depthVolts = p[1];

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        if (risingEdge (readInputChannel (m.inputs[0], n), voice.lastInputA))
            voice.phase = 0.0;

        const float rateHz = std::clamp (p[0] * std::exp2 (readInputChannel (m.inputs[1], n) * p[2]), 0.001f, 100.0f);
        if (n == 0)
            storeReadout (m.readoutWord(), rateHz);

        advancePhase (voice.phase, phaseIncrement (rateHz, m.engine.sampleTime));
        const float t = (float) voice.phase;

        m.outputs[0].voltages[n] = depthVolts * std::sin (twoPi * t);
        m.outputs[1].voltages[n] = depthVolts * triangleOf (t);
        m.outputs[2].voltages[n] = depthVolts * (t < 0.5f ? 1.0f : -1.0f);
        m.outputs[3].voltages[n] = depthVolts * (2.0f * t - 1.0f);
    }
}

void processAdsr (ModuleContext& m) noexcept
{
    enum Stage : std::uint8_t
    {
        idle = 0,
        attack = 1,
        decay = 2,
        sustain = 3,
        release = 4,
    };

    const auto* p = m.slot.parameters;
    const float T = m.engine.sampleTime;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1 });
    setOutputChannels (m.outputs, { 0, 1 }, count);

    // Decay and release approach their target with a time constant of a sixth of the set time.
    const float attackStep = T / std::max (p[0], 0.001f);
    const float decayCoefficient = std::min (6.0f * T / std::max (p[1], 0.001f), 1.0f);
    const float releaseCoefficient = std::min (6.0f * T / std::max (p[3], 0.001f), 1.0f);
    const float sustainLevel = p[2];

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        const auto gateEdge = detectEdge (readInputChannel (m.inputs[0], n), voice.lastInputA);
        const auto retriggerEdge = detectEdge (readInputChannel (m.inputs[1], n), voice.lastInputB);

        // An attack starts from wherever the level stands.
        if (gateEdge == Edge::rising || retriggerEdge == Edge::rising)
            voice.stage = attack;
        else if (gateEdge == Edge::falling)
            voice.stage = release;

        switch (voice.stage)
        {
            case attack:
                voice.level += attackStep;
                if (voice.level >= 1.0f)
                {
                    voice.level = 1.0f;
                    voice.stage = decay;
                }
                break;
            case decay:
                voice.level += (sustainLevel - voice.level) * decayCoefficient;
                if (std::fabs (voice.level - sustainLevel) < 0.0001f)
                    voice.stage = sustain;
                break;
            case sustain:
                voice.level = sustainLevel;
                break;
            case release:
                voice.level += (0.0f - voice.level) * releaseCoefficient;
                if (voice.level < 0.00001f)
                {
                    voice.level = 0.0f;
                    voice.stage = idle;
                }
                break;
            default:
                break;
        }

        const float shaped = flushSubnormal (shapeResponse (voice.level, p[4]));
        m.outputs[0].voltages[n] = 10.0f * shaped;
        m.outputs[1].voltages[n] = 10.0f * (1.0f - shaped);
    }
}

void processAudioOutput (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const auto& left = m.inputs[0];
    const auto& right = m.inputs[1].flag != 0 ? m.inputs[1] : m.inputs[0]; // the left input feeds both sides

    const int count = std::clamp (std::max ((int) left.channels, (int) right.channels), 1, maxChannels);
    float sumLeft = 0.0f, sumRight = 0.0f;
    for (int c = 0; c < count; ++c)
    {
        sumLeft += readInputChannel (left, c);
        sumRight += readInputChannel (right, c);
    }

    // 5 V is 1.0 in the host; a chord is scaled by 1 / sqrt (voices).
    const float scale = 1.0f / std::sqrt ((float) count) * 0.2f * p[0];
    const float outLeft = softDrive (scale * sumLeft, p[1]);
    const float outRight = softDrive (scale * sumRight, p[1]);
    m.engine.hostOutputLeft += outLeft;
    m.engine.hostOutputRight += outRight;

    const float decay = std::exp (-4.0f * m.engine.sampleTime);
    auto& leftMeter = channelStateAt (m.slot, 0).auxB;
    auto& rightMeter = channelStateAt (m.slot, 1).auxB;
    leftMeter = flushSubnormal (std::max (std::fabs (outLeft), leftMeter * decay));
    rightMeter = flushSubnormal (std::max (std::fabs (outRight), rightMeter * decay));

    // The two meter outputs feed the engine's per-output meters of the module.
    m.outputs[0].voltages[0] = 10.0f * leftMeter;
    m.outputs[1].voltages[0] = 10.0f * rightMeter;
}

} // namespace vemla::orvek
