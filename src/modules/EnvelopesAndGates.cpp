// Envelopes and the low-pass gate. Levels run 0..1 inside the contours and 0..10 V at the
// outputs; a gate or strike restarts a contour from its current level, never from zero.

#include "modules/EnvelopesAndGates.h"

#include "engine/ModuleSnapshots.h"
#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/InputReading.h"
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
// Turns signal level, triggers, gates and strikes into contours, and in two of the modules also
// passes audio through the contour just made. Each process function derives its step sizes from
// the parameters outside the channel loop, then takes one sample per channel: read the edges, move
// the level, write the outputs. The follower, the quartet and one side of ember-gate keep their
// memory in the slot's ChannelStates; contour-bank and the other side use a record of their own.
// Edges are found against the voltage stored by the previous call, so a channel must be stepped
// once per sample.
enum ContourStage : std::uint8_t
{
    idle = 0,
    attack = 1,
    decay = 2,
    sustain = 3,
    release = 4,
};

// Passed to clampStates after each filter step, so the bounded states are what the next sample
// starts from.
constexpr float emberFilterLimit = 20.0f;
constexpr float emberDamping = 0.78f; // fixed damping of the gate's filter

// transient-quartet keeps contour k's level and previous trigger in these fields of a channel.
float& quartetLevel (ChannelState& voice, int k) noexcept
{
    // The four levels here and the four triggers below occupy eight different fields, and auxF
    // holds the packed stages. A new per-channel value must not reuse any of them.
    switch (k)
    {
    case 0:
        return voice.level;
    case 1:
        return voice.stateA;
    case 2:
        return voice.stateB;
    default:
        return voice.auxA;
    }
}

// Returns a value, not a reference like quartetLevel, since contour 3's voltage sits in auxE and
// is reached only through asFloat and setFloat. The caller therefore runs risingEdge on a local
// copy and writes it back.
float quartetLastTrigger (const ChannelState& voice, int k) noexcept
{
    switch (k)
    {
    case 0:
        return voice.lastInputA;
    case 1:
        return voice.lastInputB;
    case 2:
        return voice.auxB;
    default:
        return voice.auxE.asFloat();
    }
}

// Must match quartetLastTrigger case by case, otherwise a contour would compare its trigger with a
// voltage it never stored.
void setQuartetLastTrigger (ChannelState& voice, int k, float volts) noexcept
{
    switch (k)
    {
    case 0:
        voice.lastInputA = volts;
        break;
    case 1:
        voice.lastInputB = volts;
        break;
    case 2:
        voice.auxB = volts;
        break;
    default:
        voice.auxE.setFloat (volts);
        break;
    }
}

// One side of ember-gate, one channel: its strike envelope, previous strike and filter states.
struct EmberVoice
{
    // References, so a write goes straight into the channel's storage and one loop body can serve
    // both sides.
    float& strikeEnvelope;
    float& lastStrike;
    float& ic1;
    float& ic2;
};
} // namespace

void processDynamicTrace (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const float T = m.engine.sampleTime;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1 });
    setOutputChannels (m.outputs, { 0, 1, 2 }, count);

    const float gain = std::clamp (p[2], 0.1f, 4.0f);
    // One-pole coefficients: after the set time the distance to a steady target has shrunk to
    // about 37 %, whatever the sample rate. An attack of 0.01 s at 48 kHz gives 1 - exp(-1/480),
    // about 0.0021 per sample.
    const float attackCoefficient = 1.0f - std::exp (-T / std::clamp (p[0], 0.001f, 1.0f));
    const float releaseCoefficient = 1.0f - std::exp (-T / std::clamp (p[1], 0.005f, 5.0f));

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        // The input is rectified before the gain, so -3 V with a gain of 2 aims at 6 V.
        const float target = std::clamp (std::fabs (readInputChannel (m.inputs[0], n)) * gain, 0.0f, 10.0f);
        const float coefficient = target > voice.level ? attackCoefficient : releaseCoefficient;
        voice.level = flushSubnormal (clampFinite (voice.level + coefficient * (target - voice.level), 0.0f, 10.0f));

        // Schmitt gate: opens at the threshold, closes 0.1 V below it. The opening level must also
        // lie above the closing one, or a threshold at 0 V would flip the gate every sample in silence.
        const float threshold = std::clamp (readInputChannel (m.inputs[1], n) + p[3], 0.0f, 10.0f);
        // With a threshold of 2 V the gate opens at 2 V and stays open down to 1.9 V. Below 0.1 V
        // the closing level is held at 0, and the strict comparison still closes the gate at a
        // level of exactly 0.
        const float closeBelow = std::max (threshold - 0.1f, 0.0f);
        if (voice.flagA != 0)
            voice.flagA = voice.level > closeBelow ? 1 : 0;
        else
            voice.flagA = voice.level >= threshold && voice.level > closeBelow ? 1 : 0;

        m.outputs[0].voltages[n] = voice.level;
        m.outputs[1].voltages[n] = voice.flagA != 0 ? gateHighVolts : 0.0f;
        // Falls as the input gets louder and rests at 10 V in silence.
        m.outputs[2].voltages[n] = 10.0f - voice.level;
    }

    storeReadout (m.readoutWord(), channelStateAt (m.slot, 0).level);
}

void processTransientQuartet (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const float T = m.engine.sampleTime;

    // Contour k owns inputs 3k to 3k+2, outputs 2k and 2k+1, parameters 4k to 4k+3 and two bits of
    // auxF. Contour 2, for example, uses inputs 6 to 8, outputs 4 and 5 and parameters 8 to 11.
    // Each contour has its own channel count.
    for (int k = 0; k < 4; ++k)
    {
        const auto& trigger = m.inputs[(size_t) (3 * k)];
        const auto& signal = m.inputs[(size_t) (3 * k + 1)];
        const auto& decayCv = m.inputs[(size_t) (3 * k + 2)];
        const int count = polyphonicChannelCount (m.inputs, { 3 * k, 3 * k + 1, 3 * k + 2 });
        auto& envelopeOut = m.outputs[(size_t) (2 * k)];
        auto& amplifierOut = m.outputs[(size_t) (2 * k + 1)];
        setOutputChannels (m.outputs, { 2 * k, 2 * k + 1 }, count);

        // The rise is linear: 0.1 s at 48 kHz adds 1/4800 per sample. A retrigger at level 0.5
        // therefore reaches the top in half the attack time.
        const float attackStep = T / std::clamp (p[4 * k], 0.001f, 2.0f);
        const float decaySeconds = p[4 * k + 1];
        const float shape = p[4 * k + 2];
        const float levelScale = 10.0f * p[4 * k + 3];
        const int stageShift = 2 * k;

        for (int n = 0; n < count; ++n)
        {
            auto& voice = channelStateAt (m.slot, n);
            auto& level = quartetLevel (voice, k);
            // Two bits hold idle, attack and decay. The value of release, 4, would not fit and
            // would spill into the next contour's bits.
            auto stage = (std::uint8_t) ((voice.auxF.asUint() >> stageShift) & 3u);

            float lastTrigger = quartetLastTrigger (voice, k);
            if (risingEdge (readInputChannel (trigger, n), lastTrigger))
                stage = attack;
            setQuartetLastTrigger (voice, k, lastTrigger);

            // The sample that reaches 1 is output at full level; the first decay step comes one
            // sample later.
            if (stage == attack)
            {
                level += attackStep;
                if (level >= 1.0f)
                {
                    level = 1.0f;
                    stage = decay;
                }
            }
            else if (stage == decay)
            {
                // One octave of decay time per volt of CV.
                const float octaves = std::clamp (readInputChannel (decayCv, n), -8.0f, 8.0f);
                // A decay of 0.2 s becomes 0.4 s at +1 V and 0.1 s at -1 V. It is worked out anew
                // each sample, so the CV also bends a decay already under way.
                const float seconds = std::clamp (std::exp2 (octaves) * decaySeconds, 0.0001f, 60.0f);
                level -= T / seconds;
                if (level <= 0.0f)
                {
                    level = 0.0f;
                    stage = idle;
                }
            }

            // Clears this contour's two bits before inserting the new stage, which leaves the
            // other three contours untouched. For contour 2 the shift is 4 and the mask clears
            // bits 4 and 5.
            voice.auxF.setUint ((voice.auxF.asUint() & ~(3u << stageShift)) | ((std::uint32_t) stage << stageShift));
            level = clampFinite (level, 0.0f, 1.0f);

            // The shape bends only the output. The stored level stays linear, so turning the shape
            // does not change when a stage ends.
            const float envelope = flushSubnormal (std::clamp (shapeResponse (level, shape) * levelScale, 0.0f, 10.0f));
            // Without a cable the amplifier sees 10 V, so its output repeats the envelope.
            const float input = signal.flag != 0 ? readInputChannel (signal, n) : 10.0f;
            envelopeOut.voltages[n] = envelope;
            // The factor 0.1 makes a 10 V envelope unity gain: 5 V in with an envelope of 8 V
            // gives 4 V.
            amplifierOut.voltages[n] = flushSubnormal (clampFinite (input * envelope * 0.1f, -20.0f, 20.0f));
        }
    }
}

void processContourBank (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const float T = m.engine.sampleTime;
    auto& state = m.slot.state<ContourBankState>();
    auto& display = m.slot.display<EnvelopeStages>();

    for (int k = 0; k < 4; ++k)
    {
        const auto& gate = m.inputs[(size_t) (2 * k)];
        const auto& retrigger = m.inputs[(size_t) (2 * k + 1)];
        const int count = polyphonicChannelCount (m.inputs, { 2 * k, 2 * k + 1 });
        auto& envelopeOut = m.outputs[(size_t) (2 * k)];
        auto& inverseOut = m.outputs[(size_t) (2 * k + 1)];
        setOutputChannels (m.outputs, { 2 * k, 2 * k + 1 }, count);

        const float* q = p + 5 * k;
        const float attackStep = T / std::clamp (q[0], 0.001f, 10.0f);
        const float sustainLevel = std::clamp (q[2], 0.0f, 1.0f);
        // The decay covers 1 - S in the decay time; the release a full scale in the release time.
        const float decayStep = (1.0f - sustainLevel) * T / std::clamp (q[1], 0.001f, 10.0f);
        // A release from 0.5 takes half the set time, since the slope is fixed for the full scale.
        const float releaseStep = T / std::clamp (q[3], 0.001f, 20.0f);
        const float curve = q[4];

        for (int n = 0; n < count; ++n)
        {
            auto& voice = state.envelopes[k][n];
            const float gateVolts = readInputChannel (gate, n);
            // Both detectors run before the test below. Inside the || the retrigger would be
            // skipped on a rising gate and its stored voltage would go stale.
            const auto gateEdge = detectEdge (gateVolts, voice.lastGate);
            const bool retriggered = risingEdge (readInputChannel (retrigger, n), voice.lastRetrigger);

            // A retrigger wins over a gate that falls in the same sample. The stage chosen here is
            // the one the switch steps, so an edge takes effect without a sample of delay.
            if (gateEdge == Edge::rising || retriggered)
                voice.stage = attack;
            else if (gateEdge == Edge::falling && voice.stage != idle)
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
                voice.level -= decayStep;
                if (voice.level <= sustainLevel)
                {
                    voice.level = sustainLevel;
                    // A retrigger with the gate low plays attack and decay, then goes on to
                    // release instead of waiting in sustain.
                    voice.stage = isGateHigh (gateVolts) ? sustain : release;
                }
                break;
            case sustain:
                voice.level = sustainLevel; // follows the knob
                if (! isGateHigh (gateVolts))
                    voice.stage = release;
                break;
            case release:
                voice.level -= releaseStep;
                if (voice.level <= 0.0f)
                {
                    voice.level = 0.0f;
                    voice.stage = idle;
                }
                break;
            default:
                break;
            }

            voice.level = clampFinite (voice.level, 0.0f, 1.0f);
            const float shaped = flushSubnormal (shapeResponse (voice.level, curve));
            envelopeOut.voltages[n] = 10.0f * shaped;
            // Taken from the shaped value, so this output and the envelope add up to 10 V at any
            // curve setting.
            inverseOut.voltages[n] = 10.0f * (1.0f - shaped);
        }

        // The display and the readout follow channel 0.
        display.stages[(size_t) k] = state.envelopes[k][0].stage;
    }

    storeReadout (m.readoutWord(), (float) state.envelopes[0][0].stage);
}

void processEmberGate (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const float T = m.engine.sampleTime;
    // Holds the cutoff below half the sample rate: 20160 Hz at 48 kHz.
    const float highestHz = (float) (0.42 * m.engine.sampleRate);
    auto& sideB = m.slot.state<EmberGateState>();

    for (int k = 0; k < 2; ++k)
    {
        const auto& input = m.inputs[(size_t) (3 * k)];
        const auto& cv = m.inputs[(size_t) (3 * k + 1)];
        const auto& strike = m.inputs[(size_t) (3 * k + 2)];
        const int count = polyphonicChannelCount (m.inputs, { 3 * k, 3 * k + 1, 3 * k + 2 });
        auto& audioOut = m.outputs[(size_t) (2 * k)];
        auto& envelopeOut = m.outputs[(size_t) (2 * k + 1)];
        setOutputChannels (m.outputs, { 2 * k, 2 * k + 1 }, count);

        const float* q = p + 4 * k;
        const float toneHz = q[0];
        // A factor per sample; the strike envelope falls to about 37 % in the set time.
        const float strikeDecay = std::exp (-T / std::clamp (q[1], 0.005f, 3.0f));
        // Contour 0 gives a steep response (exponent 2.2), contour 1 a gentle one (0.6).
        const float exponent = 2.2f - 1.6f * std::clamp (q[2], 0.0f, 1.0f);
        const float level = std::clamp (q[3], 0.0f, 1.0f);

        for (int n = 0; n < count; ++n)
        {
            auto& a = channelStateAt (m.slot, n);
            // On side A ic1 is stateB and ic2 is stateA; swapping them would exchange the two
            // filter integrators.
            EmberVoice voice =
                k == 0 ? EmberVoice{ a.level, a.lastInputA, a.stateB, a.stateA }
                       : EmberVoice{ sideB.strikeEnvelopeB[n], sideB.lastStrikeB[n], sideB.ic1B[n], sideB.ic2B[n] };

            if (risingEdge (readInputChannel (strike, n), voice.lastStrike))
                voice.strikeEnvelope = 1.0f;

            // A negative CV counts as 0 and cannot cancel a strike, and a fresh strike opens the
            // gate fully whatever the CV.
            const float control = std::clamp (
                std::clamp (0.1f * readInputChannel (cv, n), 0.0f, 1.0f) + voice.strikeEnvelope, 0.0f, 1.0f);
            const float g = flushSubnormal (std::pow (control, exponent));
            // Fully open, the filter sits four octaves above the tone setting.
            const float cutoffHz = std::clamp (toneHz * std::exp2 (4.0f * g), 20.0f, highestHz);
            const auto coefficients = makeSvfCoefficients (cutoffHz, emberDamping, T);

            SvfState svf{ voice.ic1, voice.ic2 };
            const auto filtered = svf.step (coefficients, readInputChannel (input, n));
            svf.clampStates (emberFilterLimit);
            voice.ic1 = flushSubnormal (svf.ic1);
            voice.ic2 = flushSubnormal (svf.ic2);

            // g is applied a second time as gain, so a closed gate is silent although its filter
            // still passes lows.
            audioOut.voltages[n] = flushSubnormal (clampFinite (g * filtered.low * level, -20.0f, 20.0f));
            envelopeOut.voltages[n] = 10.0f * g;

            // Decays after use, so the strike's own sample gets the full envelope of 1.
            voice.strikeEnvelope = flushSubnormal (voice.strikeEnvelope * strikeDecay);
        }
    }
}

} // namespace vemla::orvek
