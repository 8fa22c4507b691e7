// formant-ridge, per voice: sync, pitch, the source wave, the vowel cursor, three resonators
// summed into a saturated body, then mix, drive and the four outputs.

#include "modules/FormantRidge.h"

#include "modules/dsp/ClampedSvf.h"
#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/PhaseAccumulator.h"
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
// Runs a vowel oscillator one sample per channel: the pitch drives two phases, the main one forms
// a triangle-to-saw wave, and that wave excites three band-pass resonators. makeFormantVowelCursor
// turns terrain and shift into a place in the vowel table, vowelFormantValue reads one frequency
// there, and formantResonatorTick filters at that frequency. The saturated sum is blended with the
// raw wave and driven. Phases and resonator states carry over between calls, partly in the
// channel's state and partly in FormantRidgeState.
constexpr float middleCHz = 261.62558f;
constexpr float twoPi = 6.2831855f;
constexpr float outputLimit = 10.0f;

// Formants 1..3 in Hz of the four vowels the terrain crosses.
constexpr float vowelFormants[4][3] = {
    { 420.0f, 1260.0f, 2740.0f },
    { 760.0f, 1080.0f, 2420.0f },
    { 330.0f, 1840.0f, 2680.0f },
    { 590.0f, 910.0f, 2260.0f },
};
} // namespace

FormantVowelCursor makeFormantVowelCursor (float terrain, float shiftOctaves) noexcept
{
    FormantVowelCursor cursor;
    const float position = 3.0f * terrain;
    // Capping at 2 keeps the upper vowel inside the table: terrain 1 gives position 3, so lower 2,
    // upper 3 and fraction 1. Terrain 0.5 gives lower 1 and fraction 0.5. A negative terrain is
    // not caught here, so the caller must clamp it.
    cursor.lower = std::min ((int) position, 2);
    cursor.upper = cursor.lower + 1;
    cursor.fraction = position - (float) cursor.lower; // terrain 1 is vowel 3 exactly
    cursor.scale = std::exp2 (shiftOctaves);
    return cursor;
}

float vowelFormantValue (const FormantVowelCursor& cursor, int formant) noexcept
{
    // Blends in Hz, then shifts. Halfway between vowels 1 and 2 the first formant is (760 + 330) /
    // 2 = 545 Hz, and a shift of +1 octave makes it 1090 Hz.
    return std::lerp (vowelFormants[cursor.lower][formant], vowelFormants[cursor.upper][formant], cursor.fraction) *
           cursor.scale;
}

float formantResonatorTick (float sampleRate, float sampleTime, float k, float excitation, float cutoffHz, float& s1,
                            float& s2) noexcept
{
    // With the shift held to two octaves, the table yields 82.5 to 10960 Hz, so the upper limit
    // only acts at sample rates below about 26 kHz.
    const float fc = std::clamp (cutoffHz, 20.0f, 0.42f * sampleRate);
    return stepClampedSvf (makeSvfCoefficients (fc, k, sampleTime), excitation, s1, s2).band;
}

void processFormantRidge (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const auto& in = m.inputs;
    auto& state = m.slot.state<FormantRidgeState>();
    const float rate = (float) m.engine.sampleRate;
    const float sampleTime = m.engine.sampleTime;
    const int count = polyphonicChannelCount (in, { 0, 1, 2, 3, 4 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3 }, count);

    const float source = std::clamp (p[2], 0.0f, 1.0f);
    const float focus = std::clamp (p[5], 0.0f, 1.0f);
    // k = 2 (1 - (0.7 focus + 0.25)): 1.5 at focus 0 down to 0.1 at focus 1.
    const float k = 2.0f * (1.0f - (0.7f * focus + 0.25f));
    const float bodyGain = 1.6f * focus + 0.9f;
    const float bodyMix = std::clamp (p[6], 0.0f, 1.0f);
    const float drive = std::clamp (p[7], 0.0f, 1.0f);
    // Runs from 1 to 5 and never reaches 0, which keeps the division by tanh (q) below defined.
    const float q = 4.0f * drive + 1.0f;
    const float gain = std::clamp (p[8], 0.0f, 1.0f) * 5.0f;

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        double& subPhase = state.subPhase[n];

        // Sync restarts both phases together so the sub-octave stays aligned with the main wave.
        // The resonators keep their states and ring on.
        if (risingEdge (readInputChannel (in[4], n), voice.lastInputA))
            voice.phase = subPhase = 0.0;

        // The FM input moves the pitch one octave per 10 V.
        const float exponent =
            (readInputChannel (in[1], n) * 0.1f + readInputChannel (in[0], n)) + (p[0] + p[1]) / 12.0f;
        const float f = std::clamp (middleCHz * std::exp2 (exponent), 1.0f, 0.45f * rate);
        if (n == 0)
            storeReadout (m.readoutWord(), f);

        // Cycles per sample: 440 Hz at 48 kHz is about 0.0092.
        const float increment = std::clamp (f * sampleTime, 0.000001f, 0.45f);
        advancePhase (voice.phase, increment);
        // The sub needs its own phase. Half of the wrapped main phase would cover only half a sine
        // cycle before jumping back.
        advancePhase (subPhase, 0.5f * increment);

        const float t = (float) voice.phase;
        // polyBlep rounds off the saw's jump at the wrap. The triangle goes from -1 at t = 0 to 1
        // at t = 0.5 and back, so it has no jump to correct.
        const float saw = 2.0f * t - 1.0f - polyBlep (t, increment);
        const float triangle = 1.0f - 4.0f * std::fabs (t - 0.5f);
        const float raw = std::lerp (triangle, saw, source);

        // The shift CV widens the shift to +-2 octaves.
        const auto cursor =
            makeFormantVowelCursor (std::clamp (readInputChannel (in[2], n) * 0.1f + p[3], 0.0f, 1.0f),
                                    std::clamp (readInputChannel (in[3], n) * 0.1f + p[4], -2.0f, 2.0f));

        float* s1[3] = { &voice.stateB, &state.resonatorS1[0][n], &state.resonatorS1[1][n] };
        float* s2[3] = { &voice.stateA, &state.resonatorS2[0][n], &state.resonatorS2[1][n] };
        float r[3];
        for (int i = 0; i < 3; ++i)
            r[i] = formantResonatorTick (rate, sampleTime, k, raw, vowelFormantValue (cursor, i), *s1[i], *s2[i]);

        // The weights add up to 1.1 and tanh holds the body within +-1 however hard the resonators
        // ring.
        const float body = std::tanh ((0.52f * r[0] + 0.34f * r[1] + 0.24f * r[2]) * bodyGain);
        const float mixed = std::lerp (raw, body, bodyMix);
        // Dividing by tanh (q) keeps a full-scale 1 at 1 while smaller values rise: at full drive
        // 0.2 becomes about 0.76.
        const float out = std::lerp (mixed, std::tanh (q * mixed) / std::tanh (q), drive);

        m.outputs[0].voltages[n] = flushSubnormal (clampFinite (out * gain, -outputLimit, outputLimit));
        m.outputs[1].voltages[n] = flushSubnormal (clampFinite (raw * gain, -outputLimit, outputLimit));
        m.outputs[2].voltages[n] = flushSubnormal (clampFinite (body * gain, -outputLimit, outputLimit));
        m.outputs[3].voltages[n] =
            flushSubnormal (clampFinite (std::sin (twoPi * (float) subPhase) * gain, -outputLimit, outputLimit));
    }
}

} // namespace vemla::orvek
