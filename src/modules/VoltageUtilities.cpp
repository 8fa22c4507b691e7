// The voltage utilities. Each reads its parameters raw every sample; pitches are 1 V per octave
// with 0 V = MIDI note 60, and every rounding takes halves away from zero (std::lround).

#include "modules/VoltageUtilities.h"

#include "modules/dsp/GatePulses.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/ScaleQuantizer.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vemla::orvek
{
namespace
{
// Shared by the palette's lanes and sum and by the mirror lab.
constexpr float voltageLimit = 20.0f;

int roundToInt (float x) noexcept
{
    return (int) std::lround (x);
}
} // namespace

//==============================================================================
void processPitchCompass (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1 });
    setOutputChannels (m.outputs, { 0, 1 }, count);

    const int root = std::clamp (roundToInt (p[0]), 0, 11);
    const int scale = std::clamp (roundToInt (p[1]), 0, 6);
    // The pulse length comes from p[3] in seconds and is worked out before the loop, as it is the
    // same for all channels.
    const auto gateSamples = roundedPulseSamples ((double) p[3], m.engine.sampleRate);

    for (int n = 0; n < count; ++n)
    {
        // In this module auxC holds the channel's last note and auxD the samples left of its
        // CHANGE pulse.
        auto& channel = channelStateAt (m.slot, n);
        const float pitch = readInputChannel (m.inputs[0], n);
        const float transposeCv = readInputChannel (m.inputs[1], n);

        // All parts are added before rounding, so their fractions count together: 0.5 V, a
        // transpose CV of 1 V and p[2] = 0 give 12 + 6 + 60 = 78.
        const int note = roundToInt (12.0f * transposeCv + (12.0f * pitch + 60.0f + p[2]));
        const int quantized = quantizeNoteToScale (note, scale, root);

        // The last note starts at -1, so every channel's first sample fires CHANGE.
        if (quantized != channel.auxC.asInt())
        {
            channel.auxC.setInt (quantized);
            // A further note change during a pulse loads the full length again, so the pulse is
            // extended rather than repeated.
            channel.auxD.setUint (gateSamples);
        }

        // Back to volts from the note number: 64 gives 4 / 12, about 0.333 V.
        m.outputs[0].voltages[n] = (float) (quantized - 60) / 12.0f;
        m.outputs[1].voltages[n] = stepPulse (channel.auxD.bits);
    }

    storeReadout (m.readoutWord(), (float) channelStateAt (m.slot, 0).auxC.asInt());
}

//==============================================================================
void processVoltagePalette (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4, 5, 6 }, count);

    for (int n = 0; n < count; ++n)
    {
        float lanes[4];
        for (int k = 0; k < 4; ++k)
        {
            // Amount and offset alternate in the parameters, so lane 2 uses p[4] and p[5].
            const float amount = p[2 * k], offset = p[2 * k + 1];
            lanes[k] =
                clampFinite (amount * readInputChannel (m.inputs[(size_t) k], n) + offset, -voltageLimit, voltageLimit);
            m.outputs[(size_t) k].voltages[n] = lanes[k];
        }

        // Adds the lanes after their own limit, so four lanes at 20 V would make 80 V and are
        // limited to 20 V again. The brackets fix the order of the additions and with it the
        // rounding.
        m.outputs[4].voltages[n] =
            clampFinite (((lanes[0] + lanes[1]) + lanes[2]) + lanes[3], -voltageLimit, voltageLimit);
        // The smallest and largest lane need no further limit, since each lane is already within
        // it.
        m.outputs[5].voltages[n] = std::min ({ lanes[0], lanes[1], lanes[2], lanes[3] });
        m.outputs[6].voltages[n] = std::max ({ lanes[0], lanes[1], lanes[2], lanes[3] });
    }
}

//==============================================================================
void processMirrorLab (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;

    // Lane k has its own channel count: POS 2k, NEG 2k + 1, ABS 8 + 2k, SIGN 9 + 2k.
    for (int k = 0; k < 4; ++k)
    {
        const auto& input = m.inputs[(size_t) k];
        // At least one channel is processed even if the input reports none, so the bias still
        // reaches the outputs; the upper bound keeps the loop inside the voltage arrays.
        const int count = std::clamp ((int) input.channels, 1, maxChannels);
        auto& positive = m.outputs[(size_t) (2 * k)];
        auto& negative = m.outputs[(size_t) (2 * k + 1)];
        auto& absolute = m.outputs[(size_t) (8 + 2 * k)];
        auto& sign = m.outputs[(size_t) (9 + 2 * k)];
        // Lane 1, for example, writes outputs 2, 3, 10 and 11.
        setOutputChannels (m.outputs, { 2 * k, 2 * k + 1, 8 + 2 * k, 9 + 2 * k }, count);

        const float gain = p[2 * k], bias = p[2 * k + 1];
        for (int n = 0; n < count; ++n)
        {
            const float v = clampFinite (readInputChannel (input, n) * gain + bias, -voltageLimit, voltageLimit);
            // For v = -3, POS is 0, NEG is 3, ABS is 3 and SIGN is low. POS minus NEG gives v
            // back.
            positive.voltages[n] = v > 0.0f ? v : 0.0f;
            negative.voltages[n] = -v > 0.0f ? -v : 0.0f;
            absolute.voltages[n] = std::fabs (v);
            sign.voltages[n] = gateVolts (v > 0.0f); // 0 V is not positive
        }
    }
}

//==============================================================================
void processBusBranch (ModuleContext& m) noexcept
{
    // Each bus takes its own input when a cable is in it, else the bus above: whole records,
    // channel count and flag included.
    const PortValue* source = &m.inputs[0];
    // The source carries over from one bus to the next. With an extra cable only in input 2, buses
    // 0 and 1 copy input 0 and buses 2 and 3 copy input 2.
    for (int bus = 0; bus < 4; ++bus)
    {
        if (bus > 0 && m.inputs[(size_t) bus].flag != 0)
            source = &m.inputs[(size_t) bus];
        // Bus 2 fills outputs 6, 7 and 8 with identical copies.
        for (int copy = 0; copy < 3; ++copy)
            m.outputs[(size_t) (3 * bus + copy)] = *source;
    }
}

//==============================================================================
void processVoltageAlgebra (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4, 5 }, count);

    const float offset = std::clamp (p[2], -5.0f, 5.0f);
    const float limit = std::clamp (p[3], 1.0f, 20.0f);
    // The offset is added before the limit, so it can't push a result past it. The limit is at
    // least 1 V, which keeps the lower bound below the upper one.
    const auto limited = [&] (float value) { return clampFinite (value + offset, -limit, limit); };

    for (int n = 0; n < count; ++n)
    {
        // 5 V of CV adds 1 to the gain; the sum may turn negative and then inverts the input.
        const float gainA = std::clamp (0.2f * readInputChannel (m.inputs[2], n) + p[0], -2.0f, 2.0f);
        const float gainB = std::clamp (0.2f * readInputChannel (m.inputs[3], n) + p[1], -2.0f, 2.0f);
        const float a = gainA * readInputChannel (m.inputs[0], n);
        const float b = gainB * readInputChannel (m.inputs[1], n);

        m.outputs[0].voltages[n] = limited (b + a);
        m.outputs[1].voltages[n] = limited (a - b);
        // 5 V times 5 V gives 5 V. Two tiny inputs can multiply into the subnormal range.
        m.outputs[2].voltages[n] = flushSubnormal (limited (0.2f * b * a));
        // These work on the inputs after their gains. With a = 3, b = 4 and an offset of 1 the
        // last three outputs are 4, 5 and 2.
        m.outputs[3].voltages[n] = limited (std::min (a, b));
        m.outputs[4].voltages[n] = limited (std::max (a, b));
        m.outputs[5].voltages[n] = limited (std::fabs (a - b));
    }
}

//==============================================================================
void processIntervalLedger (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4 }, count);

    // One-pole glide: c = 1 - exp (-T / glide); no glide below a microsecond.
    const float glideSeconds = std::clamp (p[6], 0.0f, 2.0f);
    // A coefficient of exactly 1 doubles as the mark for no glide and is tested in the loop.
    const float glide = glideSeconds <= 0.000001f ? 1.0f : 1.0f - std::exp (-m.engine.sampleTime / glideSeconds);
    const auto changeSamples = roundedPulseSamples (0.001, m.engine.sampleRate);
    constexpr float oneCentVolts = 1.0f / 1200.0f;

    for (int n = 0; n < count; ++n)
    {
        auto& channel = channelStateAt (m.slot, n);
        // In semitones: p[0] counts whole ones and p[1] cents. A CV of 0.5 V with p[0] = 1 and
        // p[1] = 50 gives 6 + 1.5 = 7.5, or 0.625 V.
        const float shift = 12.0f * readInputChannel (m.inputs[1], n) + (0.01f * p[1] + p[0]);
        const float target = clampFinite (readInputChannel (m.inputs[0], n) + shift / 12.0f, -20.0f, 20.0f);

        // An auxC of -1 marks a channel that has not run yet, so its first sample fires the pulse.
        // After that the target must jump by at least a cent, about 0.00083 V, from one sample to
        // the next.
        if (channel.auxC.asInt() == -1 || std::fabs (target - channel.auxA) >= oneCentVolts)
        {
            channel.auxD.setUint (changeSamples);
            channel.auxC.setInt (0);
        }
        // Stored on each sample and after the comparison, so a slow slide of less than a cent per
        // sample does not fire the pulse.
        channel.auxA = target;

        float root = glide >= 1.0f ? target : channel.auxB + (target - channel.auxB) * glide;
        // The glide decays towards its target and would pass through the subnormal range.
        root = flushSubnormal (clampFinite (root, -20.0f, 20.0f));
        // Keeps the limited root as the start of the next glide step.
        channel.auxB = root;
        m.outputs[0].voltages[n] = root;

        const float spread = readInputChannel (m.inputs[2], n) * p[5]; // semitones
        // The spread is dealt out in thirds: 6 semitones put the three voices 2, 4 and 6 above the
        // root, each plus its own offset from p[2] to p[4]. They build on the glided root and so
        // glide along with it.
        for (int k = 1; k <= 3; ++k)
            m.outputs[(size_t) k].voltages[n] =
                clampFinite (root + (((float) k / 3.0f) * spread + p[1 + k]) / 12.0f, -20.0f, 20.0f);

        m.outputs[4].voltages[n] = stepPulse (channel.auxD.bits);
    }

    // Shows channel 0's transposition in semitones, not its pitch.
    storeReadout (m.readoutWord(), 12.0f * readInputChannel (m.inputs[1], 0) + (0.01f * p[1] + p[0]));
}

} // namespace vemla::orvek
