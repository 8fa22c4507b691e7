// Percussion voices: every voice sleeps until its trigger edge, then rings out on decaying
// envelopes; a choke input damps it. Outputs are audio at +-5 V full scale, END gates 10 V.

#include "modules/PercussionVoices.h"

#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/GatePulses.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/PhaseAccumulator.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/Shaping.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/SlotRandom.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vemla::orvek
{
namespace
{
constexpr float twoPi = 6.2831855f;
// Applied to a phase of 0..1 this gives two sine cycles per turn, the octave overtone in
// impact-voice's models 0 and 5.
constexpr float fourPi = 12.566371f;

// Ports shared by the three types.
constexpr int triggerInput = 0;
constexpr int accentInput = 1;
constexpr int pitchInput = 2;

// Full level when no ACCENT cable is in; 0..10 V maps to 0..1 otherwise.
float accentOf (const PortValue& accent, int n) noexcept
{
    // The flag tells an unplugged input from one that carries 0 V: without a cable the accent is
    // 1, while a cable at 0 V gives 0 and a silent strike. A cable at 5 V gives 0.5.
    if (accent.flag == 0)
        return 1.0f;
    return std::clamp (readInputChannel (accent, n) * 0.1f, 0.0f, 1.0f);
}

// Stops at the largest value instead of wrapping. A wrap to 0 would look like a fresh strike to
// the clap bursts and the pitch bend, which measure their time from this counter.
void countSample (std::uint32_t& counter) noexcept
{
    if (counter != std::numeric_limits<std::uint32_t>::max())
        ++counter;
}

// a = exp(-2 pi fc T): the pole of a one-pole low-pass lp += (1 - a)(x - lp).
float onePolePole (float cutoffHz, float T) noexcept
{
    // At 48 kHz and a 1000 Hz cutoff the exponent is about -0.131, so the pole is 0.877 and the
    // low-pass moves 12.3 % of the way to its input each sample.
    return std::exp (-twoPi * cutoffHz * T);
}

float lerp (float from, float to, float amount) noexcept
{
    return from + (to - from) * amount;
}

// Zero counts as positive, so the result is never 0 and a product of two signs is always +1 or -1.
float signOf (float x) noexcept
{
    return x >= 0.0f ? 1.0f : -1.0f;
}

// impact-voice's models: base pitch, the sweep depth of oscillator 1 and oscillator 2's ratio.
constexpr float impactBaseHz[6] = { 52.0f, 185.0f, 240.0f, 610.0f, 118.0f, 105.0f };
// The depth is added to 1 and multiplies the pitch. With snap at 1, model 0 starts at 8 times its
// base, 416 Hz for 52 Hz, and model 5 at 3 times; a depth of 0 keeps the pitch steady.
constexpr float impactSweep[6] = { 7.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f };
constexpr float impactRatio[6] = { 2.0f, 1.78f, 2.0f, 1.4142135f, 2.713f, 2.0f };
} // namespace

// Zero before the start time s, 1 at s, then a decay with a 2.5 ms time constant. After 12 ms a
// burst has fallen to exp(-4.8), about 0.008, so neighbouring clap bursts stay distinct.
float burstEnvelope (float t, float s) noexcept
{
    return t >= s ? std::exp (-(t - s) / 0.0025f) : 0.0f;
}

// Each channel works in a fixed order: strike, choke, oscillators and noise, outputs, and only
// then the decay, so the strike sample sounds at full envelope. There is no active flag here; at
// rest the oscillators and the noise filter keep running and envelopes of 0 silence them.
void processImpactVoice (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& voices = m.slot.state<PercussionState>();
    const float T = m.engine.sampleTime;
    const float sampleRate = (float) m.engine.sampleRate;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3, 4, 5 });
    setOutputChannels (m.outputs, { 0, 1, 2 }, count);

    // Rounds to the nearest model, so 2.6 selects model 3. The clamp keeps the index inside the
    // six-entry tables.
    const int model = std::clamp ((int) std::lround (p[0]), 0, 5);
    const float tune = p[1], decay = p[2], tone = p[3], snap = p[4], bodyAmount = p[5], drive = p[6], level = p[7];

    for (int n = 0; n < count; ++n)
    {
        // Drawn once per channel and sample, whether or not the voice sounds. The channels share
        // the slot's generator, so the channel count changes which values each one receives.
        const float white = nextRandomBipolar (m.slot.random);

        if (risingEdge (readInputChannel (m.inputs[triggerInput], n), voices.previousTrigger[n]))
        {
            voices.phase1[n] = voices.phase2[n] = 0.0;
            voices.envelope1[n] = voices.envelope2[n] = 1.0f;
            // The accent is latched at the strike, so a later change at the input does not alter a
            // voice that is already ringing.
            voices.accent[n] = accentOf (m.inputs[accentInput], n);
            voices.samplesSinceTrigger[n] = 0;
        }
        // A choke wins over a strike in the same sample.
        if (isGateHigh (readInputChannel (m.inputs[5], n)))
            voices.envelope1[n] = voices.envelope2[n] = 0.0f;

        // Pitch is 1 V per octave and tune counts semitones: model 0 with 1 V and tune 0 gives 104
        // Hz, and tune 12 has the same effect as 1 V.
        const float frequencyHz =
            std::clamp (impactBaseHz[model] * std::exp2 (readInputChannel (m.inputs[pitchInput], n) + tune / 12.0f),
                        20.0f, 0.35f * sampleRate);
        const float toneK = std::clamp (readInputChannel (m.inputs[3], n) * 0.1f + tone, 0.0f, 1.0f);
        // The control voltage is scaled to a fifth of an octave per volt, so 5 V doubles the decay
        // and -5 V halves it.
        const float decaySeconds =
            std::clamp (std::exp2 (readInputChannel (m.inputs[4], n) * 0.2f) * decay, 0.005f, 5.0f);

        // Oscillator 1 sweeps down as its envelope falls.
        const float e1 = voices.envelope1[n], e2 = voices.envelope2[n];
        // Squaring the envelope makes the sweep fall twice as fast as the level, so the pitch
        // settles while the body is still loud.
        advancePhase (voices.phase1[n], (1.0f + impactSweep[model] * snap * e1 * e1) * frequencyHz * T);
        advancePhase (voices.phase2[n], impactRatio[model] * frequencyHz * T);

        const float cutoffHz = std::clamp (350.0f + 18000.0f * toneK * toneK, 50.0f, 0.42f * sampleRate);
        auto& lp = voices.noiseLowPass[n];
        lp = flushSubnormal (lp + (1.0f - onePolePole (cutoffHz, T)) * (white - lp));
        // Subtracting the low-pass from its own input leaves the high part. Tone then fades from
        // the low part at 0 to the high part at 1, while the cutoff also rises with it.
        const float hp = white - lp;
        const float mixed = lerp (lp, hp, toneK);

        const float phase1 = (float) voices.phase1[n];
        const float s1 = std::sin (twoPi * phase1);
        const float s2 = std::sin (twoPi * (float) voices.phase2[n]);

        float body = 0.0f, noise = 0.0f;
        switch (model)
        {
        case 0:
            body = s1 + 0.18f * std::sin (fourPi * phase1);
            noise = hp;
            break;
        case 1:
            body = 0.67f * s1 + 0.33f * s2;
            noise = mixed;
            break;
        case 2:
        {
            // Four hand-clap bursts 0, 12, 24 and 38 ms after the strike over a floor.
            const float t = (float) voices.samplesSinceTrigger[n] * T;
            // The sum is 1.22 at the strike and about 1.08 when the second burst starts at 12 ms.
            // This model leaves body at 0, so its sound comes from the noise alone.
            const float bursts = burstEnvelope (t, 0.0f) + 0.85f * burstEnvelope (t, 0.012f) +
                                 0.72f * burstEnvelope (t, 0.024f) + 0.6f * burstEnvelope (t, 0.038f) + 0.22f;
            noise = mixed * std::min (bursts, 1.5f);
            break;
        }
        case 3:
            // Multiplying the signs of the two sines gives a two-level wave that flips whenever
            // either oscillator changes sign.
            body = 0.7f * signOf (s1) * signOf (s2);
            noise = 0.6f * hp;
            break;
        case 4:
            // Oscillator 2 shifts oscillator 1's phase by up to 1 radian at tone 0 and 5 radians
            // at tone 1, which adds sidebands as the tone opens.
            body = 0.85f * std::sin (twoPi * phase1 + (4.0f * toneK + 1.0f) * s2);
            noise = 0.3f * mixed;
            break;
        // Only model 5 arrives here, because the model was clamped to 0..5.
        default:
            body = s1 + 0.24f * std::sin (fourPi * phase1);
            noise = 0.18f * lp;
            break;
        }

        const float accent = voices.accent[n];
        const float bodyVolts = body * e1 * bodyAmount * accent * 5.0f;
        const float noiseVolts = noise * e2 * snap * accent * 5.0f;

        // The factor 0.2 takes the volts back to a scale around 1 for softDrive, and the 5
        // restores them. The drive shapes the mix only; the separate body and noise outputs bypass
        // it.
        m.outputs[0].voltages[n] = flushSubnormal (5.0f * softDrive ((noiseVolts + bodyVolts) * level * 0.2f, drive));
        m.outputs[1].voltages[n] = flushSubnormal (bodyVolts * level);
        m.outputs[2].voltages[n] = flushSubnormal (noiseVolts * level);

        float noiseDecaySeconds = 0.72f * decaySeconds;
        // Model 0 takes its noise length from snap and ignores the decay setting: 12 ms at snap 0
        // and 40 ms at snap 1.
        if (model == 0)
            noiseDecaySeconds = 0.012f + 0.028f * snap;
        else if (model == 3)
            noiseDecaySeconds = 0.24f * decaySeconds;
        else if (model == 5)
            noiseDecaySeconds = 0.18f * decaySeconds;
        // Keeps very short settings audible: model 5 at a 5 ms decay would give 0.9 ms and is
        // raised to 3 ms.
        noiseDecaySeconds = std::max (noiseDecaySeconds, 0.003f);

        auto& env1 = voices.envelope1[n];
        auto& env2 = voices.envelope2[n];
        env1 *= std::exp (-T / decaySeconds);
        env2 *= std::exp (-T / noiseDecaySeconds);
        // The decay is a time constant, so a full strike needs nearly 14 of them to reach this
        // limit. Setting the envelope to exactly 0 ends the tail, which also stops the sample
        // counter below.
        if (env1 < 0.000001f)
            env1 = 0.0f;
        if (env2 < 0.000001f)
            env2 = 0.0f;
        if (env1 > 0.0f || env2 > 0.0f)
            countSample (voices.samplesSinceTrigger[n]);
    }
}

// The two envelopes act as the energies of skins A and B, and exchange energy while both decay. An
// active flag gates the work: a sleeping voice leaves its four audio outputs unwritten, while the
// END output is written on every call.
void processKineticSkin (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& voices = m.slot.state<PercussionState>();
    const float T = m.engine.sampleTime;
    const double sampleRate = m.engine.sampleRate;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3, 4, 5, 6, 7, 8 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4 }, count);

    const float pitchHz = p[0], tension = p[1], material = p[2], strike = p[3], couple = p[4], decay = p[5],
                bendSemitones = p[6], drive = p[7], level = p[8];
    const float volts = level * 5.0f;

    for (int n = 0; n < count; ++n)
    {
        auto& energyA = voices.envelope1[n];
        auto& energyB = voices.envelope2[n];
        auto& exciter = channelStateAt (m.slot, n).level;

        const float tensionT = std::clamp (readInputChannel (m.inputs[3], n) * 0.1f + tension, 0.0f, 1.0f);
        const float materialM = std::clamp (readInputChannel (m.inputs[4], n) * 0.1f + material, 0.0f, 1.0f);
        const float strikeS = std::clamp (readInputChannel (m.inputs[5], n) * 0.1f + strike, 0.0f, 1.0f);
        const float coupling = std::clamp (readInputChannel (m.inputs[6], n) * 0.1f + couple, 0.0f, 1.0f);
        const float decaySeconds = std::clamp (std::exp2 (readInputChannel (m.inputs[7], n)) * decay, 0.01f, 20.0f);
        // A strike under choke is ignored here. The strike test calls the edge detector before it
        // looks at the choke, so trigger tracking goes on during a choke.
        const bool choked = isGateHigh (readInputChannel (m.inputs[8], n));

        // The strike position splits the energy between the skins: 0 strikes skin A only.
        if (risingEdge (readInputChannel (m.inputs[triggerInput], n), voices.previousTrigger[n]) && ! choked)
        {
            const float accent = accentOf (m.inputs[accentInput], n);
            // Square roots keep the sum of the squared energies constant wherever the strike
            // lands: a strike of 0.36 at full accent gives 0.8 to A and 0.6 to B.
            energyA = std::sqrt (1.0f - strikeS) * accent;
            energyB = std::sqrt (strikeS) * accent;
            exciter = (0.75f * materialM + 0.25f) * accent;
            // A quarter turn starts skin A at the peak of its sine. Skin B starts there too at
            // strike 0, but at the zero crossing, 0.5, at strike 1.
            voices.phase1[n] = 0.25;
            voices.phase2[n] = 0.25 + 0.25 * (double) strikeS;
            voices.samplesSinceTrigger[n] = 0;
            voices.endSamplesLeft[n] = 0;
            // A strike with almost no accent puts the voice to sleep at once, even one that was
            // ringing, and no END pulse follows because the test that starts it is then skipped.
            voices.active[n] = accent > 0.0001f ? 1 : 0;
        }

        if (voices.active[n] != 0)
        {
            // The bend falls away with a 25 ms time constant.
            const float bendOctaves =
                bendSemitones * std::exp (-((float) voices.samplesSinceTrigger[n] * T) / 0.025f) / 12.0f;
            const double f0 = std::clamp (
                (double) pitchHz * std::exp2 ((double) (readInputChannel (m.inputs[pitchInput], n) + bendOctaves)),
                10.0, 0.3 * sampleRate);
            const double fA = std::clamp ((0.75 + 0.5 * (double) tensionT) * f0, 10.0, 0.35 * sampleRate);
            // Skin B is tuned from skin A, not from the base pitch: 1.35 times fA with material
            // and tension at 0, and 3.7 times with both at 1.
            const double fB =
                std::clamp ((1.35 + 2.2 * (double) materialM + 0.15 * (double) tensionT) * fA, 10.0, 0.42 * sampleRate);
            voices.phase1[n] += fA / sampleRate;
            voices.phase1[n] -= std::floor (voices.phase1[n]);
            voices.phase2[n] += fB / sampleRate;
            voices.phase2[n] -= std::floor (voices.phase2[n]);

            // Energy flows from the louder skin to the quieter one.
            const float k = std::exp (-45.0f * coupling * T);
            // What leaves one skin enters the other, so the sum is unchanged by this step. Full
            // coupling at 48 kHz moves about 0.09 % of the difference per sample, and a coupling
            // of 0 moves nothing.
            const float flow = (1.0f - k) * (energyA - energyB);
            energyA -= flow;
            energyB += flow;

            // A choke fades the voice with a 6 ms time constant instead of cutting it, which
            // avoids a step in the output.
            const float chokeGain = choked ? std::exp (-T / 0.006f) : 1.0f;
            energyA = flushSubnormal (energyA * std::exp (-T / decaySeconds) * chokeGain);
            energyB =
                flushSubnormal (energyB * std::exp (-T / ((0.9f * materialM + 0.55f) * decaySeconds)) * chokeGain);
            exciter = flushSubnormal (exciter * std::exp (-T / (0.045f * materialM + 0.004f)) * chokeGain);

            // All 32 bits of the slot's generator, scaled to -1..1.
            m.slot.random = xorshiftStep (m.slot.random);
            const float white = (float) m.slot.random * 0x1.0p-32f * 2.0f - 1.0f;
            auto& lp = voices.noiseLowPass[n];
            lp = flushSubnormal (lp + (1.0f - onePolePole (400.0f + 7000.0f * materialM, T)) * (white - lp));
            const float exciterSignal = (white - lp) * exciter;

            const float skinA = std::sin (twoPi * (float) voices.phase1[n]) * energyA;
            const float skinB = std::sin (twoPi * (float) voices.phase2[n]) * energyB;

            m.outputs[0].voltages[n] = flushSubnormal (
                clampFinite (softDrive (skinA + 0.82f * skinB + 0.55f * exciterSignal, drive) * volts, -10.0f, 10.0f));
            m.outputs[1].voltages[n] = flushSubnormal (clampFinite (skinA * volts, -10.0f, 10.0f));
            m.outputs[2].voltages[n] = flushSubnormal (clampFinite (skinB * volts, -10.0f, 10.0f));
            m.outputs[3].voltages[n] = flushSubnormal (clampFinite (exciterSignal * volts, -10.0f, 10.0f));
            if (n == 0)
                storeReadout (m.readoutWord(), (float) fA);

            countSample (voices.samplesSinceTrigger[n]);
            // The last sample has already been written when this test runs. The END pulse is
            // loaded here and stepped just below, so it begins in the same call.
            if (energyA + energyB + exciter < 0.0001f)
            {
                voices.active[n] = 0;
                energyA = energyB = exciter = 0.0f;
                voices.endSamplesLeft[n] = (std::uint32_t) m.engine.timing.samples1ms;
            }
        }

        m.outputs[4].voltages[n] = stepPulse (voices.endSamplesLeft[n]);
    }
}

// Follows kinetic-skin's scheme of an active flag, an ignored strike under choke and an END pulse,
// but with one metal tone built from two oscillators. Accent sets the starting height of both
// envelopes, so it is not multiplied in again later.
void processAlloySwarm (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& voices = m.slot.state<PercussionState>();
    const float T = m.engine.sampleTime;
    const double sampleRate = m.engine.sampleRate;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3, 4, 5 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3 }, count);

    const float pitchHz = p[0], spread = p[1], decay = p[4], drive = p[7];
    const float strikeS = std::clamp (p[3], 0.0f, 1.0f);
    const float alloy = std::clamp (p[2], 0.0f, 1.0f);
    const float damping = std::clamp (p[5], 0.0f, 1.0f);
    const float noiseAmount = std::clamp (p[6], 0.0f, 1.0f);
    const float volts = std::clamp (p[8], 0.0f, 1.0f) * 5.0f;
    // Depends on parameters alone, so it is worked out once for all channels. The cutoff runs from
    // 16400 Hz at damping 0 down to 900 Hz at damping 1, within the limit set by the sample rate.
    const float metalPole =
        onePolePole (std::clamp (900.0f + 15500.0f * (1.0f - damping), 100.0f, 0.42f * (float) sampleRate), T);

    for (int n = 0; n < count; ++n)
    {
        auto& env1 = voices.envelope1[n];
        auto& env2 = voices.envelope2[n];
        auto& metalLowPass = channelStateAt (m.slot, n).stateA;
        auto& noiseLowPass = voices.noiseLowPass[n];
        const bool choked = isGateHigh (readInputChannel (m.inputs[5], n));

        // The strike position sets where the two oscillators start.
        if (risingEdge (readInputChannel (m.inputs[triggerInput], n), voices.previousTrigger[n]) && ! choked)
        {
            const float accent = accentOf (m.inputs[accentInput], n);
            env1 = env2 = accent;
            voices.phase1[n] = 0.125 + 0.125 * (double) strikeS;
            voices.phase2[n] = 0.375 - 0.125 * (double) strikeS;
            voices.samplesSinceTrigger[n] = 0;
            voices.active[n] = accent > 0.0001f ? 1 : 0;
            voices.endSamplesLeft[n] = 0;
            // Clearing both filters keeps the remains of the previous strike out of the new one.
            metalLowPass = noiseLowPass = 0.0f;
        }

        const float spreadSp = std::clamp (readInputChannel (m.inputs[3], n) * 0.1f + spread, 0.0f, 1.0f);
        const float decaySeconds =
            std::clamp (std::exp2 (readInputChannel (m.inputs[4], n) * 0.2f) * decay, 0.008f, 12.0f);

        // The strike raises the pitch by up to 0.22 octave while envelope 1 is high.
        const double frequencyHz =
            std::clamp ((double) pitchHz *
                            std::exp2 ((double) (readInputChannel (m.inputs[pitchInput], n) + 0.22f * strikeS * env1)),
                        20.0, 0.28 * sampleRate);
        // This sits before the active test, so the readout follows the pitch even while the voice
        // sleeps. Only channel 0 is shown.
        if (n == 0)
            storeReadout (m.readoutWord(), (float) frequencyHz);

        if (voices.active[n] != 0)
        {
            voices.phase1[n] += frequencyHz / sampleRate;
            voices.phase1[n] -= std::floor (voices.phase1[n]);
            // Oscillator 2 runs at 1.24 times oscillator 1 with spread and alloy at 0, and at 4.32
            // times with both at 1.
            voices.phase2[n] += (1.24 + 2.61 * (double) spreadSp + 0.47 * (double) alloy) * frequencyHz / sampleRate;
            voices.phase2[n] -= std::floor (voices.phase2[n]);
            const float white = nextRandomBipolarReseeding (m.slot.random);

            const float p1 = twoPi * (float) voices.phase1[n];
            const float p2 = twoPi * (float) voices.phase2[n];
            const float s1 = std::sin (p1), s2 = std::sin (p2);
            const float modulation = (3.6f * alloy + 0.4f) * s2;
            float metal = 0.17f * std::sin (3.0f * p2 - 0.37f * modulation) + 0.2f * std::sin (2.0f * p1 + modulation) +
                          0.26f * s1 + 0.22f * s2 + 0.28f * s1 * std::sin (1.5f * p2);

            metalLowPass = flushSubnormal (metalLowPass + (1.0f - metalPole) * (metal - metalLowPass));
            // Even at full damping 18 % of the unfiltered metal remains, so the tone never turns
            // completely dull.
            metal = lerp (metal, metalLowPass, 0.82f * damping);

            noiseLowPass = flushSubnormal (noiseLowPass + (1.0f - onePolePole (800.0f + 12000.0f * spreadSp, T)) *
                                                              (white - noiseLowPass));
            const float noise = (white - noiseLowPass) * env2 * noiseAmount;

            const float metalVoice = metal * env1;
            // The strike position weights the noise from 0.35 to 1 in this mix only; the separate
            // noise output below carries it unweighted and undriven.
            m.outputs[0].voltages[n] = flushSubnormal (
                clampFinite (softDrive (metalVoice + (0.35f + 0.65f * strikeS) * noise, drive) * volts, -10.0f, 10.0f));
            m.outputs[1].voltages[n] = flushSubnormal (clampFinite (metalVoice * volts, -10.0f, 10.0f));
            m.outputs[2].voltages[n] = flushSubnormal (clampFinite (noise * volts, -10.0f, 10.0f));

            const float chokeGain = choked ? std::exp (-T / 0.003f) : 1.0f;
            env1 = flushSubnormal (env1 * std::exp (-T / decaySeconds) * chokeGain);
            // The noise dies sooner than the metal, in 0.16 to 0.62 of its decay time, but its
            // time constant never drops below 4 ms.
            env2 = flushSubnormal (env2 * std::exp (-T / std::max ((0.16f + 0.46f * strikeS) * decaySeconds, 0.004f)) *
                                   chokeGain);
            countSample (voices.samplesSinceTrigger[n]);
            // Both envelopes must be spent before the voice sleeps and the END pulse starts, so a
            // voice with its noise already gone goes on until the metal has faded.
            if (env1 < 0.00001f && env2 < 0.00001f)
            {
                env1 = env2 = 0.0f;
                voices.active[n] = 0;
                voices.endSamplesLeft[n] = (std::uint32_t) m.engine.timing.samples1ms;
            }
        }

        // Stands outside the active test because the pulse outlasts the voice: it must keep
        // counting down after the voice has gone to sleep.
        m.outputs[3].voltages[n] = stepPulse (voices.endSamplesLeft[n]);
    }
}

} // namespace vemla::orvek
