// Inline effects. fold-chamber and harmonic-press are memoryless; raster-mill holds a quantised
// value per channel; undertone-array counts Schmitt edges per channel and divides by them.
// The residue outputs carry what the effect changed in the dry signal.

#include "modules/InlineEffects.h"

#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vemla::orvek
{
namespace
{
constexpr float outputLimit = 20.0f;

float limitOutput (float volts) noexcept
{
    return flushSubnormal (clampFinite (volts, -outputLimit, outputLimit));
}

// Full squares swing 10 V peak to peak around 0.
float squareVolts (bool positive) noexcept
{
    return positive ? 5.0f : -5.0f;
}
} // namespace

// A triangle of period 20 V that passes -5 to 5 V unchanged and reflects what lies beyond: 7 gives
// a = 12 and returns 3, while -8 gives a = 17 and returns -2.
float foldVoltage (float x) noexcept
{
    float a = std::fmod (x + 5.0f, 20.0f);
    // fmod keeps the sign of its dividend, so negative remainders are moved up into 0 to 20 before
    // the two slopes are told apart.
    if (a < 0.0f)
        a += 20.0f;
    return a <= 10.0f ? a - 5.0f : 15.0f - a;
}

// Works on the difference d between folded and dry signal. The main output adds d scaled by the
// mix, while the residue output carries d at level whatever the mix is.
void processFoldChamber (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3 });
    setOutputChannels (m.outputs, { 0, 1 }, count);

    const float drive = std::clamp (p[0], 0.25f, 4.0f);
    const float mix = std::clamp (p[4], 0.0f, 1.0f);
    const float level = std::clamp (p[5], 0.0f, 1.0f);

    for (int n = 0; n < count; ++n)
    {
        const float x = readInputChannel (m.inputs[0], n);
        const float fold = std::clamp (0.1f * readInputChannel (m.inputs[1], n) + p[1], 0.0f, 1.0f);
        // Bias CV adds volt for volt, whereas fold and symmetry take a tenth per volt.
        const float bias = std::clamp (readInputChannel (m.inputs[2], n) + p[2], -10.0f, 10.0f);
        const float symmetry = std::clamp (0.1f * readInputChannel (m.inputs[3], n) + p[3], -1.0f, 1.0f);

        // Symmetry folds one half harder than the other: 1 +- 0.45 times.
        const float y = x * drive + bias;
        // At symmetry 1 positive values are scaled by 1.45 and negative ones by 0.55. Both
        // branches give 0 at y = 0, so the switch makes no step.
        const float asymmetry = y >= 0.0f ? 1.0f + 0.45f * symmetry : 1.0f - 0.45f * symmetry;
        // Fold raises the gain from 1 to 8. With x = 2, drive 1, no bias or symmetry and full
        // fold, 16 V folds to -4 V and d is -6.
        const float d = foldVoltage (asymmetry * y * (7.0f * fold + 1.0f)) - x;

        m.outputs[0].voltages[n] = limitOutput ((x + d * mix) * level);
        m.outputs[1].voltages[n] = limitOutput (d * level);
    }
}

// Evaluates tanh on both sides of an operating point and weights the odd and even halves
// separately, so each can also go to its own output before the dry mix.
void processHarmonicPress (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3 }, count);

    const float oddLevel = p[2];
    const float evenLevel = p[3];
    const float mix = p[4];
    const float level = std::clamp (p[5], 0.0f, 1.0f);

    for (int n = 0; n < count; ++n)
    {
        const float x = readInputChannel (m.inputs[0], n);
        // A quarter octave of drive per volt.
        const float drive = std::clamp (p[0] * std::exp2 (0.25f * readInputChannel (m.inputs[1], n)), 0.1f, 16.0f);
        const float s = std::clamp (0.1f * readInputChannel (m.inputs[2], n) + p[1], -1.5f, 1.5f);
        // 5 V at drive 1 gives u = 1, and the factor 5 on the wet sum returns to that voltage
        // scale.
        const float u = std::clamp (0.2f * x * drive, -4.0f, 4.0f);

        // tanh around the operating point s splits into an odd and an even part of u.
        const float plus = std::tanh (s + u);
        const float minus = std::tanh (s - u);
        const float odd = 0.5f * (plus - minus) * oddLevel;
        // Subtracting tanh(s) removes the constant offset, so silence in gives 0 out. At s = 0
        // plus and minus cancel and there is no even part at all.
        const float even = (0.5f * (plus + minus) - std::tanh (s)) * evenLevel;

        const float wet = 5.0f * (odd + even);
        const float mainVolts = (x + (wet - x) * mix) * level;

        m.outputs[0].voltages[n] = limitOutput (mainVolts);
        m.outputs[1].voltages[n] = limitOutput (5.0f * odd * level);
        m.outputs[2].voltages[n] = limitOutput (5.0f * even * level);
        // Equals (wet - x) * mix * level, so this residue vanishes at mix 0, unlike the one of
        // processFoldChamber.
        m.outputs[3].voltages[n] = limitOutput (mainVolts - level * x);
    }
}

// Per channel, auxA is the held value, auxF the position within the hold and auxE the last reset
// voltage. The reset is handled before the position is tested, so a reset edge takes a new value
// in the same sample.
void processRasterMill (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3 });
    setOutputChannels (m.outputs, { 0, 1, 2 }, count);

    const float mix = p[4];
    const float level = std::clamp (p[5], 0.0f, 1.0f);

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        const float x = readInputChannel (m.inputs[0], n);

        // At depth 1, +10 V adds 7 bits to the setting before rounding and the clamp to 2 to 16.
        const int bits =
            (int) std::clamp (std::round (0.7f * readInputChannel (m.inputs[2], n) * p[2] + p[0]), 2.0f, 16.0f);
        // +4 V at depth 1 halves the division; the CV may reach 128 though the knob stops at 64.
        const auto division = (std::uint32_t) std::clamp (
            std::round (std::exp2 (-0.25f * readInputChannel (m.inputs[1], n) * p[3]) * p[1]), 1.0f, 128.0f);

        float lastReset = voice.auxE.asFloat();
        if (risingEdge (readInputChannel (m.inputs[3], n), lastReset))
            voice.auxF.setUint (0);
        voice.auxE.setFloat (lastReset);

        const bool takesValue = voice.auxF.asUint() == 0;
        if (takesValue)
        {
            // +-10 V in 2^bits steps, the top step one below +10 V.
            const float steps = std::exp2 ((float) (bits - 1));
            const float s = std::clamp (0.1f * x, -1.0f, 1.0f);
            // With 2 bits there are 2 steps per side, 5 V apart: 4 V becomes 5 V, and 10 V also
            // gives 5 V because the top step is held at steps - 1. The lowest value is -10 V.
            voice.auxA = 10.0f / steps * std::clamp (std::round (s * steps), -steps, steps - 1.0f);
        }
        // The modulo uses the current division, so a shortened hold stays in range: position 9
        // with the division now 4 goes to 2. The lower limit of 1 rules out a zero divisor, and a
        // division of 1 takes every sample.
        voice.auxF.setUint ((voice.auxF.asUint() + 1u) % division);

        const float mainVolts = (x + (voice.auxA - x) * mix) * level;
        m.outputs[0].voltages[n] = limitOutput (mainVolts);
        m.outputs[1].voltages[n] = limitOutput (mainVolts - level * x);
        // High for the one sample in which a value is taken, hence steadily high at division 1.
        m.outputs[2].voltages[n] = takesValue ? gateHighVolts : 0.0f;

        // Packs two integers into one float: 8 bits and division 4 give 2052. Division stays at or
        // below 128, so it never spills into the multiple of 256.
        if (n == 0)
            storeReadout (m.readoutWord(), (float) (bits * 256 + (int) division));
    }
}

// Per channel, flagA is the comparator state, flagB tells that an edge has been seen, auxF counts
// edges, auxG counts samples since the last one, auxH keeps the period and auxD the remaining edge
// pulse.
void processUndertoneArray (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4, 5 }, count);

    const auto edgePulseSamples = std::max<std::int32_t> (m.engine.timing.samples1ms, 1);
    // The lower clamp keeps the two switching points apart, so noise right at the threshold does
    // not count as a run of edges.
    const float half = 0.5f * std::clamp (p[1], 0.01f, 2.0f);
    const float dry = std::clamp (p[6], 0.0f, 1.0f);
    const float w2 = std::clamp (p[2], 0.0f, 1.0f), w3 = std::clamp (p[3], 0.0f, 1.0f);
    const float w4 = std::clamp (p[4], 0.0f, 1.0f), w5 = std::clamp (p[5], 0.0f, 1.0f);
    // The mix is a weighted mean, so raising one weight lowers the share of the others: dry and w2
    // both at 1 count half each.
    const float weightSum = dry + w2 + w3 + w4 + w5;
    const float mixLevel = std::clamp (p[7], 0.0f, 1.0f);

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        const float x = readInputChannel (m.inputs[0], n);

        float lastReset = voice.auxE.asFloat();
        const bool resetEdge = risingEdge (readInputChannel (m.inputs[1], n), lastReset);
        voice.auxE.setFloat (lastReset);
        if (resetEdge)
        {
            // Clears the comparator too, so an input already above the threshold switches it on
            // again just below.
            voice.flagA = 0;
            voice.flagB = 0;
            voice.auxF.setUint (0);
            voice.auxG.setUint (0);
            voice.auxH.setFloat (0.0f);
            voice.auxD.setInt (0);
        }

        const float threshold = std::clamp (readInputChannel (m.inputs[2], n) + p[0], -10.0f, 10.0f);
        bool edge = false;
        if (voice.flagA != 0)
        {
            if (x <= threshold - half)
                voice.flagA = 0;
        }
        else if (x >= threshold + half)
        {
            voice.flagA = 1;
            // That switch-on in the reset sample is not counted; the input must first fall below
            // the lower point, then rise again, to give edge number one.
            edge = ! resetEdge;
        }

        if (edge)
        {
            // The period counts the samples strictly between two edges.
            if (voice.flagB != 0 && voice.auxG.asUint() != 0)
                voice.auxH.setFloat ((float) voice.auxG.asUint());
            // The period above is read before the sample count is cleared, and flagB must still
            // hold its old value there: the first edge after a reset has no predecessor to measure
            // from.
            voice.flagB = 1;
            voice.auxG.setUint (0);
            voice.auxF.setUint (voice.auxF.asUint() + 1u);
            voice.auxD.setInt (edgePulseSamples);
        }
        else if (voice.flagB != 0 && voice.auxG.asUint() < std::numeric_limits<std::uint32_t>::max())
        {
            // The count stops at its maximum, since wrapping to 0 would make a very long pause
            // look like a short period.
            voice.auxG.setUint (voice.auxG.asUint() + 1u);
        }

        float divided[4]{};
        if (voice.flagB != 0)
        {
            // The squares repeat every 2, 3, 4 and 5 edges and are high for 1, 2, 2 and 3 of them.
            // After the first edge c is 1, giving -5, 5, 5 and 5 V; before it all four stay at 0
            // V.
            const auto c = voice.auxF.asUint();
            divided[0] = squareVolts ((c & 1u) == 0);
            divided[1] = squareVolts (c % 3u < 2u);
            divided[2] = squareVolts ((c & 2u) == 0);
            divided[3] = squareVolts (c % 5u < 3u);
        }

        // With all weights at 0 the quotient would be undefined, so the mix is 0 V.
        const float mixVolts =
            weightSum > 0.0001f
                ? (dry * x + w2 * divided[0] + w3 * divided[1] + w4 * divided[2] + w5 * divided[3]) / weightSum
                : 0.0f;

        for (int d = 0; d < 4; ++d)
            m.outputs[(size_t) d].voltages[n] = divided[d];
        m.outputs[4].voltages[n] = flushSubnormal (clampFinite (mixVolts * mixLevel, -10.0f, 10.0f));

        // Tested before the decrement, so the sample of the edge is already high and the pulse
        // lasts exactly edgePulseSamples. An edge during a pulse reloads the count and extends it.
        const bool pulsing = voice.auxD.asInt() > 0;
        if (pulsing)
            voice.auxD.setInt (voice.auxD.asInt() - 1);
        m.outputs[5].voltages[n] = pulsing ? gateHighVolts : 0.0f;

        if (n == 0)
        {
            // The period is 0 until two edges have followed a reset, and the readout then shows 0
            // instead of dividing by it. A stored 100 at 48 kHz reads 480 Hz.
            const float period = voice.auxH.asFloat();
            storeReadout (m.readoutWord(), period > 0.0f ? (float) (m.engine.sampleRate / period) : 0.0f);
        }
    }
}

} // namespace vemla::orvek
