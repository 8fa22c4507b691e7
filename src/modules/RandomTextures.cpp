// Random textures. Each draws from the slot's generator in a fixed order per sample and channel,
// so a module's output depends only on its id, its settings and its inputs. Decaying envelopes
// and slews are flushed out of the subnormal range, as the processor's own float mode would.

#include "modules/RandomTextures.h"

#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/GatePulses.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/PackedWordEdge.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/SlotRandom.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vemla::orvek
{
namespace
{
constexpr float twoPi = 6.2831855f;

// An unsigned 24-bit field of a generator word, starting at bit `low`.
float bits24 (std::uint32_t word, int low) noexcept
{
    return (float) ((word >> low) & 0xFFFFFFu);
}

// One-pole low-pass coefficient for a pole at the given angular frequency (rad/s).
float onePole (float radiansPerSecond, float sampleTime) noexcept
{
    return 1.0f - std::exp (-radiansPerSecond * sampleTime);
}
} // namespace

// Per channel, one random word feeds a coloured noise, a dust burst envelope, a slow drift and a
// held voltage. The edges are read first, then reset or dust events change the state, and the
// filters and outputs follow from the result.
void processStaticEcology (ModuleContext& m) noexcept
{
    enum Inputs
    {
        colorCvIn = 0,
        densityCvIn = 1,
        clockIn = 2,
        resetIn = 3,
    };

    const auto* p = m.slot.parameters;
    const float sampleTime = m.engine.sampleTime;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4 }, count);

    const bool clocked = m.inputs[clockIn].flag != 0;
    const float darkCoefficient = onePole (345.5752f, sampleTime);    // 55 Hz
    const float brightCoefficient = onePole (11309.733f, sampleTime); // 1,800 Hz
    const float driftCoefficient = onePole (twoPi * std::clamp (p[3], 0.01f, 20.0f), sampleTime);
    // The burst falls to about 0.37 of its height after p[2] seconds, whatever the sample rate.
    const float dustDecay = std::exp (-sampleTime / std::clamp (p[2], 0.002f, 1.0f));
    const float levelVolts = 5.0f * p[4];

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        const bool clockEdge = risingEdge (readInputChannel (m.inputs[clockIn], n), voice.lastInputB);
        const bool resetEdge = risingEdgeKeptIn (readInputChannel (m.inputs[resetIn], n), voice.auxE);

        // One generator word gives the white sample, the hold candidate and the event draw.
        m.slot.random = xorshiftStep (m.slot.random);
        const auto word = m.slot.random;
        // A 24-bit field times 2^-23 spans 0 to just under 2, so the result runs from -1 to just
        // under 1: a field of 0x800000 gives 0. The event draw uses 2^-24 and stays in 0..1. The
        // three fields overlap, so the values are not independent of each other.
        const float white = bits24 (word, 0) * 0x1.0p-23f - 1.0f;
        const float holdCandidate = bits24 (word, 7) * 0x1.0p-23f - 1.0f;
        const float eventDraw = bits24 (word, 3) * 0x1.0p-24f;

        if (resetEdge)
        {
            // A reset clears the filters, burst, hold and drift but leaves the generator running,
            // so the noise does not repeat after it.
            voice.stateA = voice.stateB = voice.level = voice.auxA = voice.auxB = 0.0f;
            voice.auxD.setUint (0);
        }
        else
        {
            // Density 0..1 spans 0.1..100 events per second.
            const float density = std::clamp (0.1f * readInputChannel (m.inputs[densityCvIn], n) + p[1], 0.0f, 1.0f);
            // Half density gives about 3.16 events per second, the geometric middle of the range.
            const float eventsPerSecond = 0.1f * std::pow (1000.0f, density);
            // The chance of at least one event within a sample for randomly timed events: at 100
            // per second and 48 kHz it is about 0.0021.
            if (eventDraw < 1.0f - std::exp (-eventsPerSecond * sampleTime))
            {
                // An event sets the burst to full height rather than adding to it, so close events
                // do not pile up.
                voice.level = 1.0f;
                voice.auxD.setUint ((std::uint32_t) m.engine.timing.samples1ms);
                // Without a clock cable the dust events also renew the held voltage; with one,
                // that is left to the clock edges.
                if (! clocked)
                    voice.auxA = holdCandidate;
            }
        }
        // This stands outside the reset branch, so a clock edge on the reset sample replaces the
        // cleared hold with a new value.
        if (clocked && clockEdge)
            voice.auxA = holdCandidate;

        // Both low-passes run whatever the colour, so turning the control never meets outdated
        // filter memory.
        voice.stateA += darkCoefficient * (white - voice.stateA);
        voice.stateB += brightCoefficient * (white - voice.stateB);

        // Negative colour darkens towards the saturated 55 Hz low-pass, positive brightens
        // towards the clipped difference from the 1,800 Hz low-pass.
        const float colour = std::clamp (0.1f * readInputChannel (m.inputs[colorCvIn], n) + p[0], -1.0f, 1.0f);
        // Colour 0 leaves the white sample as it is, -0.5 is halfway to the dark signal and 1 is
        // fully the bright one.
        const float texture = colour < 0.0f
                                  ? white + (std::tanh (4.0f * voice.stateA) - white) * -colour
                                  : white + (std::clamp (1.8f * (white - voice.stateB), -1.0f, 1.0f) - white) * colour;

        // The drift state is already in volts, so its output takes no level.
        voice.auxB += driftCoefficient * (5.0f * white - voice.auxB);

        // The burst's grain varies between 0.72 and 1 of the envelope. The envelope decays after
        // this use, so an event's first sample has full height.
        const float dust = (0.72f + 0.28f * std::fabs (white)) * voice.level;
        voice.level = flushSubnormal (voice.level * dustDecay);

        // With p[4] at 1 the sum can reach 5 x (0.72 + 0.58) = 6.5 V.
        m.outputs[0].voltages[n] =
            flushSubnormal (clampFinite (levelVolts * (0.72f * texture + 0.58f * dust), -10.0f, 10.0f));
        m.outputs[1].voltages[n] = flushSubnormal (clampFinite (levelVolts * dust, 0.0f, 10.0f));
        m.outputs[2].voltages[n] = clampFinite (voice.auxB, -5.0f, 5.0f);
        m.outputs[3].voltages[n] = clampFinite (5.0f * voice.auxA, -5.0f, 5.0f);
        m.outputs[4].voltages[n] = stepPulse (voice.auxD.bits);
    }
}

// Each channel takes a new random voltage on a clock edge, or on its own internal tick when no
// clock is plugged in, and follows it with a slew. Three noises run alongside from the same random
// word.
void processEntropyAtlas (ModuleContext& m) noexcept
{
    enum Inputs
    {
        clockIn = 0,
        resetIn = 1,
        rateCvIn = 2,
    };

    const auto* p = m.slot.parameters;
    const float sampleTime = m.engine.sampleTime;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4, 5 }, count);

    const bool clocked = m.inputs[clockIn].flag != 0;
    const float spreadVolts = std::clamp (p[3], 0.0f, 5.0f);
    const float eventChance = std::clamp (p[4], 0.0f, 1.0f);
    const float audioVolts = 5.0f * std::clamp (p[5], 0.0f, 1.0f);
    const float pinkCoefficient = onePole (2387.6106f, sampleTime); // 380 Hz
    const float slewCoefficient = 1.0f - std::exp (-sampleTime / std::clamp (p[1], 0.002f, 10.0f));

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        const bool clockEdge = risingEdge (readInputChannel (m.inputs[clockIn], n), voice.lastInputA);
        const bool resetEdge = risingEdgeKeptIn (readInputChannel (m.inputs[resetIn], n), voice.auxE);

        // Each channel steps the shared state from its own offset, so channels differ.
        const std::uint32_t channelOffset = (std::uint32_t) n * 2048144789u;
        // The subtraction and addition wrap modulo 2^32, so the offset comes off exactly. Channel
        // 0 has offset 0 and steps the state directly.
        const auto word = xorshiftStep (m.slot.random - channelOffset);
        m.slot.random = word + channelOffset;
        const float white = bits24 (word, 0) * 0x1.0p-23f - 1.0f;

        // The rate CV is one octave per volt: 2 Hz with 3 V gives 16 Hz.
        const float rateHz = std::clamp (std::exp2 (readInputChannel (m.inputs[rateCvIn], n)) * p[0], 0.01f, 2000.0f);
        // The internal phase also runs while a clock is plugged in, though its ticks are then
        // ignored; pulling the cable resumes it mid-cycle.
        voice.phase += (double) (rateHz * sampleTime);
        bool tick = false;
        if (voice.phase >= 1.0)
        {
            // Keeping the fraction instead of zeroing the phase holds the average rate exact.
            voice.phase -= std::floor (voice.phase);
            tick = true;
        }
        const bool step = clocked ? clockEdge : tick;

        // Reset wins over a step on the same sample, and it also cuts a pulse in progress.
        if (resetEdge)
        {
            voice.phase = 0.0;
            voice.auxA = voice.auxB = voice.stateA = voice.stateB = 0.0f;
            voice.auxD.setUint (0);
        }
        else if (step)
        {
            // An offset of 1 V with a spread of 2 V gives voltages from -1 V to just under 3 V.
            voice.auxA = std::clamp (spreadVolts * white + p[2], -10.0f, 10.0f);
            // The draw stays below 1, so a chance of 1 passes every step and a chance of 0 none.
            const float eventDraw = (float) ((word >> 5) & 0xFFFFu) * 0x1.0p-16f;
            if (eventDraw < eventChance)
                voice.auxD.setUint ((std::uint32_t) m.engine.timing.samples1ms);
        }

        // Pink is a 380 Hz low-pass of the white; brown a leaky, bounded integral of it.
        voice.stateB += pinkCoefficient * (white - voice.stateB);
        // The leak comes after the clamp, so the state stays within 0.9997 either way. It forgets
        // over about 1 / 0.0003, or 3,333 samples.
        voice.stateA = std::clamp (voice.stateA + 0.012f * white, -1.0f, 1.0f) * 0.9997f;
        // The slew runs after the step, so it starts towards a new voltage on the sample that drew
        // it.
        voice.auxB = flushSubnormal (voice.auxB + slewCoefficient * (voice.auxA - voice.auxB));

        m.outputs[0].voltages[n] = audioVolts * white;
        m.outputs[1].voltages[n] = flushSubnormal (audioVolts * voice.stateB);
        m.outputs[2].voltages[n] = flushSubnormal (audioVolts * voice.stateA);
        m.outputs[3].voltages[n] = voice.auxA;
        m.outputs[4].voltages[n] = voice.auxB;
        m.outputs[5].voltages[n] = stepPulse (voice.auxD.bits);
    }

    // The readout shows the knob's rate, before any CV.
    storeReadout (m.readoutWord(), p[0]);
}

// Every channel plays one grain at a time: a start latches a random detune and pan, and two sines
// with noise then fade under a single envelope.
void processDustChoir (ModuleContext& m) noexcept
{
    enum Inputs
    {
        pitchIn = 0,
        triggerIn = 1,
        densityCvIn = 2,
        toneCvIn = 3,
    };

    const auto* p = m.slot.parameters;
    auto& choir = m.slot.state<DustChoirState>();
    const float sampleTime = m.engine.sampleTime;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3 });
    setOutputChannels (m.outputs, { 0, 1, 2 }, count);

    const bool triggered = m.inputs[triggerIn].flag != 0;
    const float envelopeDecay = std::exp (-sampleTime / std::clamp (p[2], 0.005f, 2.0f));
    const float noiseMix = std::clamp (p[3], 0.0f, 1.0f);
    const float spread = std::clamp (p[4], 0.0f, 1.0f);
    const float level = std::clamp (p[5], 0.0f, 1.0f);
    const float highestHz = 0.42f * (float) m.engine.sampleRate;

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        // 5 V of CV is two octaves, so 10 grains per second become 40.
        const float densityHz =
            std::clamp (std::exp2 (0.4f * readInputChannel (m.inputs[densityCvIn], n)) * p[0], 0.05f, 500.0f);

        // Triggers alone fire grains while a cable is in; otherwise a chance of D / rate per sample.
        const bool edge = risingEdge (readInputChannel (m.inputs[triggerIn], n), choir.previousTrigger[n]);
        // For a draw spread evenly over -1..1, the top slice of width 2 x D / rate is hit with
        // chance D / rate: 48 grains per second at 48 kHz gives a threshold of 0.998. With a
        // trigger cable in, this draw is not taken at all.
        const bool start =
            triggered ? edge : nextRandomBipolarReseeding (m.slot.random) > 1.0f - 2.0f * densityHz * sampleTime;
        if (start)
        {
            // A new grain replaces one that is still sounding. The sines restart at zero, so they
            // set out from the same point in each grain.
            choir.envelope[n] = 1.0f;
            choir.partialPhase1[n] = 0.0;
            choir.partialPhase2[n] = 0.0;
            // Detune is drawn before pan, and swapping them would change the sequence for the same
            // seed. The range is 0.22 octave, about 2.6 semitones, either way.
            choir.detuneOctaves[n] = 0.22f * nextRandomBipolarReseeding (m.slot.random);
            choir.pan[n] = nextRandomBipolarReseeding (m.slot.random);
            voice.auxD.setUint ((std::uint32_t) m.engine.timing.samples1ms);
        }

        const float octaves = 0.2f * readInputChannel (m.inputs[toneCvIn], n) + p[1] / 12.0f +
                              readInputChannel (m.inputs[pitchIn], n) + choir.detuneOctaves[n];
        const float frequencyHz = std::clamp (261.62558f * std::exp2 (octaves), 20.0f, highestHz);
        auto& phase1 = choir.partialPhase1[n];
        auto& phase2 = choir.partialPhase2[n];
        phase1 += (double) (frequencyHz * sampleTime);
        phase1 -= std::floor (phase1);
        phase2 += (double) (1.497f * frequencyHz * sampleTime);
        phase2 -= std::floor (phase2);

        // The noise is drawn even at a mix of 0, so turning the mix does not shift the random
        // sequence.
        const float noise = noiseMix * nextRandomBipolarReseeding (m.slot.random);
        // The weights add up to 1, which keeps the pair within -1..1.
        const float partials = 0.68f * std::sin (twoPi * (float) phase1) + 0.32f * std::sin (twoPi * (float) phase2);
        const float grainVolts = 5.0f * ((1.0f - noiseMix) * partials + noise) * choir.envelope[n] * level;

        // At full spread a pan of 1 silences the left and gives the right 1.44 times the grain; a
        // pan of 0 gives both 0.72.
        const float pan = spread * choir.pan[n];
        m.outputs[0].voltages[n] = flushSubnormal (clampFinite (0.72f * (1.0f - pan) * grainVolts, -20.0f, 20.0f));
        m.outputs[1].voltages[n] = flushSubnormal (clampFinite (0.72f * (1.0f + pan) * grainVolts, -20.0f, 20.0f));
        m.outputs[2].voltages[n] = stepPulse (voice.auxD.bits);

        // Decaying after the outputs lets the grain's first sample sound at full height.
        choir.envelope[n] = flushSubnormal (choir.envelope[n] * envelopeDecay);
        if (n == 0)
            storeReadout (m.readoutWord(), densityHz);
    }
}

} // namespace vemla::orvek
