// The core voice modules: one function per type, each a direct reading of its equations.
// Pitch is 1 V per octave around C4 (0 V = 261.62558 Hz), audio +-5 V, gates 10 V.

#include "modules/CoreVoices.h"

#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/KeptResult.h"
#include "modules/dsp/PhaseAccumulator.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/Shaping.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/Subnormals.h"
#include "modules/dsp/SvfCoefficients.h"
#include "modules/dsp/VoiceLanes.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr float middleCHz = 261.62558f;
constexpr float twoPi = 6.2831855f;
constexpr float filterStateLimit = 20.0f;

float triangleOf (float t) noexcept { return 1.0f - 4.0f * std::fabs (t - 0.5f); }
float exp2Of (float x) noexcept { return std::exp2 (x); }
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
    const float tune = (p[0] + p[1]) / 12.0f;
    const float fmDepth = p[3], width = p[2], sampleTime = m.engine.sampleTime;
    const auto pitch = inputChannels (m.inputs[0]), fm = inputChannels (m.inputs[1]);
    const auto pulseWidth = inputChannels (m.inputs[2]), reset = inputChannels (m.inputs[3]);

    // First what the inputs give each voice: its pitch exponent (5 V of FM at full depth is one
    // octave) and pulse width.
    alignas (16) float exponents[maxChannels], phases[maxChannels], increments[maxChannels], widths[maxChannels];
#if ORVEK_VOICE_LANES_SSE2
    // Four voices at a time; lanes past the last voice are not read.
    for (int n = 0; n < count; n += 4)
    {
        const __m128 modulation = _mm_mul_ps (_mm_mul_ps (inputLanes (fm, n), _mm_set1_ps (fmDepth)), _mm_set1_ps (0.2f));
        _mm_store_ps (exponents + n, _mm_add_ps (modulation, _mm_add_ps (inputLanes (pitch, n), _mm_set1_ps (tune))));
        const __m128 shifted = _mm_add_ps (_mm_mul_ps (inputLanes (pulseWidth, n), _mm_set1_ps (0.05f)), _mm_set1_ps (width));
        _mm_store_ps (widths + n, clampLanes (shifted, _mm_set1_ps (0.05f), _mm_set1_ps (0.95f)));
    }
#else
    for (int n = 0; n < count; ++n)
    {
        exponents[n] = fm[n] * fmDepth * 0.2f + (pitch[n] + tune);
        widths[n] = std::clamp (pulseWidth[n] * 0.05f + width, 0.05f, 0.95f);
    }
#endif

    // Then each voice's phase.
    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        if (risingEdge (reset[n], voice.lastInputA))
            voice.phase = 0.0;

        // Without FM the exponent holds, and so does its power of two (kept in auxA, auxB, flagA).
        const float power = callKept (exponents[n], voice.auxA, voice.auxB, voice.flagA, exp2Of);
        const float frequencyHz = std::clamp (middleCHz * power, 1.0f, highestHz);
        if (n == 0)
            storeReadout (m.readoutWord(), frequencyHz);

        const float dt = phaseIncrement (frequencyHz, sampleTime);
        advancePhase (voice.phase, dt);
        phases[n] = (float) voice.phase;
        increments[n] = dt;
    }

    // The sines: a library call per voice.
    for (int n = 0; n < count; ++n)
        m.outputs[0].voltages[n] = amplitude * std::sin (twoPi * phases[n]);

    // The band-limited saw, pulse and the triangle of every voice from its phase and increment.
#if ORVEK_VOICE_LANES_SSE2
    // Four voices at a time; the lanes past the last voice hold harmless values and are not kept.
    for (int n = count; n < maxChannels && (n & 3) != 0; ++n)
    {
        phases[n] = 0.5f;
        increments[n] = 0.01f;
        widths[n] = 0.5f;
    }
    alignas (16) float saws[maxChannels], pulses[maxChannels], triangles[maxChannels];
    const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f), level = _mm_set1_ps (amplitude);
    for (int n = 0; n < count; n += 4)
    {
        const __m128 t = _mm_load_ps (phases + n);
        const __m128 dt = _mm_load_ps (increments + n);
        const __m128 width = _mm_load_ps (widths + n);
        const __m128 blep = polyBlepLanes (t, dt);
        const __m128 saw = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (two, t), one), blep);
        const __m128 square = selectLanes (_mm_cmplt_ps (t, width), one, _mm_set1_ps (-1.0f));
        const __m128 pulse = _mm_sub_ps (_mm_add_ps (square, blep),
                                         polyBlepLanes (wrapUnitLanes (_mm_add_ps (_mm_sub_ps (t, width), one)), dt));
        const __m128 triangle =
            _mm_sub_ps (one, _mm_mul_ps (_mm_set1_ps (4.0f), absLanes (_mm_sub_ps (t, _mm_set1_ps (0.5f)))));
        _mm_store_ps (saws + n, _mm_mul_ps (level, saw));
        _mm_store_ps (pulses + n, _mm_mul_ps (level, pulse));
        _mm_store_ps (triangles + n, _mm_mul_ps (level, triangle));
    }
    std::copy_n (saws, count, m.outputs[1].voltages);
    std::copy_n (pulses, count, m.outputs[2].voltages);
    std::copy_n (triangles, count, m.outputs[3].voltages);
#else
    for (int n = 0; n < count; ++n)
    {
        const float t = phases[n], dt = increments[n], width = widths[n];
        const float saw = 2.0f * t - 1.0f - polyBlep (t, dt);
        const float pulse = (t < width ? 1.0f : -1.0f) + polyBlep (t, dt) - polyBlep (wrapUnit (t - width + 1.0f), dt);
        m.outputs[1].voltages[n] = amplitude * saw;
        m.outputs[2].voltages[n] = amplitude * pulse;
        m.outputs[3].voltages[n] = amplitude * triangleOf (t);
    }
#endif
}

void processVcf (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0 });
    setOutputChannels (m.outputs, { 0, 1, 2 }, count);

    const float highestHz = (float) (m.engine.sampleRate * 0.42);
    const float driveFactor = 8.0f * p[2] + 1.0f;
    const float baseCutoffHz = p[0], resonanceBase = p[1], cutoffDepth = p[3], sampleTime = m.engine.sampleTime;
    const auto audio = inputChannels (m.inputs[0]), cutoffCv = inputChannels (m.inputs[1]);
    const auto resonanceCv = inputChannels (m.inputs[2]);

    // Voices whose cutoff and damping match the previous voice reuse its coefficients.
    SvfCoefficients coefficients;
    float coefficientsCutoff = -1.0f, coefficientsK = -1.0f;

    // A cutoff CV shared by the voices gives them one exponent: its power is taken once.
    float previousExponent = 0.0f, previousPower = 0.0f;

    // First each voice's drive (a library call per voice) and coefficients.
    alignas (16) float drives[maxChannels], a1s[maxChannels], a2s[maxChannels], a3s[maxChannels], ks[maxChannels];

    // Control voltages shared by every voice (one LFO or envelope on the cutoff, the usual case)
    // give every voice the first voice's coefficients.
    const bool sharedControls = cutoffCv.last == 0 && resonanceCv.last == 0;

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        if (n == 0 || ! sharedControls)
        {
            const float exponent = cutoffCv[n] * cutoffDepth;
            const bool likePrevious =
                n > 0 && std::bit_cast<std::uint32_t> (exponent) == std::bit_cast<std::uint32_t> (previousExponent);
            // A voice keeps its own last exponent and power in auxA, auxB and flagA.
            const float power =
                likePrevious ? previousPower : callKept (exponent, voice.auxA, voice.auxB, voice.flagA, exp2Of);
            previousExponent = exponent;
            previousPower = power;
            const float cutoffHz = std::clamp (baseCutoffHz * power, 10.0f, highestHz);
            // The resonance CV may reach 0.99, past the control's 0.98.
            const float resonance = std::clamp (resonanceCv[n] * 0.05f + resonanceBase, 0.05f, 0.99f);
            const float k = 2.0f * (1.0f - resonance); // the damping of the trapezoidal SVF

            if (cutoffHz != coefficientsCutoff || k != coefficientsK)
            {
                coefficients = makeSvfCoefficients (cutoffHz, k, sampleTime);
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
        }

        // A held input (silence, the flat parts of a pulse) drives with the tanh kept from the
        // previous sample (argument, result and flag in lastInputA, lastInputB, flagB).
        const float x = 5.0f * callKept (audio[n] * 0.2f * driveFactor, voice.lastInputA, voice.lastInputB, voice.flagB,
                                         [] (float v) { return std::tanh (v); });

        drives[n] = x;
        a1s[n] = coefficients.a1;
        a2s[n] = coefficients.a2;
        a3s[n] = coefficients.a3;
        ks[n] = coefficients.k;
    }

    // Then the filter step of every voice: four at a time where the lanes exist.
    int n = 0;
#if ORVEK_VOICE_LANES_SSE2
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 low = _mm_set1_ps (-filterStateLimit), high = _mm_set1_ps (filterStateLimit);
    alignas (16) float ic1s[4], ic2s[4];
    for (; n + 4 <= count; n += 4)
    {
        auto* voice = &channelStateAt (m.slot, n);
        const __m128 ic1 = _mm_setr_ps (voice[0].stateB, voice[1].stateB, voice[2].stateB, voice[3].stateB);
        const __m128 ic2 = _mm_setr_ps (voice[0].stateA, voice[1].stateA, voice[2].stateA, voice[3].stateA);
        const __m128 x = _mm_load_ps (drives + n), a1 = _mm_load_ps (a1s + n);
        const __m128 a2 = _mm_load_ps (a2s + n), a3 = _mm_load_ps (a3s + n);
        const __m128 d = _mm_sub_ps (x, ic2);
        const __m128 band = _mm_add_ps (_mm_mul_ps (a1, ic1), _mm_mul_ps (a2, d));
        const __m128 lowOut = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (a2, ic1)), _mm_mul_ps (a3, d));
        const __m128 highOut = _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (_mm_load_ps (ks + n), band)), lowOut);
        _mm_store_ps (ic1s, flushSubnormalLanes (clampFiniteLanes (_mm_sub_ps (_mm_mul_ps (two, band), ic1), low, high)));
        _mm_store_ps (ic2s, flushSubnormalLanes (clampFiniteLanes (_mm_sub_ps (_mm_mul_ps (two, lowOut), ic2), low, high)));
        _mm_storeu_ps (m.outputs[0].voltages + n, flushSubnormalLanes (lowOut));
        _mm_storeu_ps (m.outputs[1].voltages + n, flushSubnormalLanes (band));
        _mm_storeu_ps (m.outputs[2].voltages + n, flushSubnormalLanes (highOut));
        for (int v = 0; v < 4; ++v)
        {
            voice[v].stateB = ic1s[v];
            voice[v].stateA = ic2s[v];
        }
    }
#endif
    for (; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        const SvfCoefficients c { 0.0f, ks[n], a1s[n], a2s[n], a3s[n] };
        SvfState svf { voice.stateB, voice.stateA };
        const auto out = svf.step (c, drives[n]);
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

    const float bias = p[0], depth = p[1], squareLaw = p[2], linear = 1.0f - p[2];
    const auto signal = inputChannels (m.inputs[0]), control = inputChannels (m.inputs[1]);
    float* const out = m.outputs[0].voltages;
    int n = 0;
#if ORVEK_VOICE_LANES_SSE2
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), most = _mm_set1_ps (1.5f);
    for (; n + 4 <= count; n += 4)
    {
        const __m128 c = clampLanes (_mm_mul_ps (inputLanes (control, n), _mm_set1_ps (0.1f)), zero, one);
        const __m128 blend = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (_mm_set1_ps (squareLaw), c), c),
                                         _mm_mul_ps (_mm_set1_ps (linear), c));
        const __m128 gain = clampLanes (_mm_add_ps (_mm_mul_ps (blend, _mm_set1_ps (depth)), _mm_set1_ps (bias)), zero, most);
        _mm_storeu_ps (out + n, _mm_mul_ps (inputLanes (signal, n), gain));
    }
#endif
    for (; n < count; ++n)
    {
        const float c = std::clamp (control[n] * 0.1f, 0.0f, 1.0f);
        // p2 blends a linear and a square-law response; the bias adds on top.
        const float gain = std::clamp ((squareLaw * c * c + linear * c) * depth + bias, 0.0f, 1.5f);
        out[n] = signal[n] * gain;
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

        // Without a rate CV the exponent holds (kept in auxA, auxB and flagA).
        const float power = callKept (readInputChannel (m.inputs[1], n) * p[2], voice.auxA, voice.auxB, voice.flagA, exp2Of);
        const float rateHz = std::clamp (p[0] * power, 0.001f, 100.0f);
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
    const float curve = p[4];
    const auto gate = inputChannels (m.inputs[0]), retrigger = inputChannels (m.inputs[1]);

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        const float gateVolts = gate[n], retriggerVolts = retrigger[n];
        if (voice.stage == idle && ! isGateHigh (gateVolts) && ! isGateHigh (retriggerVolts)
            && ! isGateHigh (voice.lastInputA))
        {
            // A voice at rest whose inputs were and are low stays at rest (no edge can move it).
            voice.lastInputA = gateVolts;
            voice.lastInputB = retriggerVolts;
        }
        else
        {
            const auto gateEdge = detectEdge (gateVolts, voice.lastInputA);
            const auto retriggerEdge = detectEdge (retriggerVolts, voice.lastInputB);

            // An attack starts from wherever the level stands.
            if (gateEdge == Edge::rising || retriggerEdge == Edge::rising)
                voice.stage = attack;
            else if (gateEdge == Edge::falling)
                voice.stage = release;
        }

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

        // In sustain and at rest the level holds, and so does its shape: the level, curve and
        // shape of the last call are kept in stateA, auxA, stateB (flagA set once they are).
        if (std::bit_cast<std::uint32_t> (voice.auxA) != std::bit_cast<std::uint32_t> (curve))
        {
            voice.auxA = curve;
            voice.flagA = 0;
        }
        const float shaped = flushSubnormal (callKept (voice.level, voice.stateA, voice.stateB, voice.flagA,
                                                       [curve] (float x) { return shapeResponse (x, curve); }));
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
    const auto leftChannels = inputChannels (left), rightChannels = inputChannels (right);
    for (int c = 0; c < count; ++c)
    {
        sumLeft += leftChannels[c];
        sumRight += rightChannels[c];
    }

    // 5 V is 1.0 in the host; a chord is scaled by 1 / sqrt (voices).
    const float scale = 1.0f / std::sqrt ((float) count) * 0.2f * p[0];
    // The drive's own tanh and the meter decay depend on a parameter and the rate only: channel 2
    // keeps them (auxA, auxB, flagA and stateA, stateB, flagB).
    auto& kept = channelStateAt (m.slot, 2);
    const SoftDrive drive (p[1], kept.auxA, kept.auxB, kept.flagA);
    const float outLeft = drive (scale * sumLeft);
    const float outRight = drive (scale * sumRight);
    m.engine.hostOutputLeft += outLeft;
    m.engine.hostOutputRight += outRight;

    const float decay =
        callKept (-4.0f * m.engine.sampleTime, kept.stateA, kept.stateB, kept.flagB, [] (float x) { return std::exp (x); });
    auto& leftMeter = channelStateAt (m.slot, 0).auxB;
    auto& rightMeter = channelStateAt (m.slot, 1).auxB;
    leftMeter = flushSubnormal (std::max (std::fabs (outLeft), leftMeter * decay));
    rightMeter = flushSubnormal (std::max (std::fabs (outRight), rightMeter * decay));

    // The two meter outputs feed the engine's per-output meters of the module.
    m.outputs[0].voltages[0] = 10.0f * leftMeter;
    m.outputs[1].voltages[0] = 10.0f * rightMeter;
}

} // namespace vemla::orvek
