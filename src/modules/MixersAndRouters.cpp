// The mixers and routers read their parameters raw every sample. Every computed output is clamped
// to +-20 V; pathfinder's routed signals are copied unchanged.

#include "modules/MixersAndRouters.h"

#include "modules/dsp/InputReading.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/SlotRandom.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// Computes mixing, panning, crossfading and switching one sample at a time. Five of the six
// process functions follow one path: the channel count is taken from the inputs and set on the
// outputs, then each channel is calculated by itself and limited on the way out. The switch
// instead first updates its position from reset, address or clock, and then copies one signal with
// that signal's own channel count. Its position, direction and last clock and reset voltages are
// the state that carries over to the next sample.
constexpr float pi = 3.1415927f;
constexpr float quarterPi = 0.7853982f;

// Products of tiny voltages and gains can fall below the normal range; they leave as 0, as the
// processor's flush-to-zero mode would give them.
float outputVolts (float x) noexcept
{
    return flushSubnormal (clampFinite (x, -20.0f, 20.0f));
}

bool isConnected (const PortValue& port) noexcept
{
    return port.flag != 0;
}
} // namespace

float powerCurve (float power, float x) noexcept
{
    x = std::clamp (x, 0.0f, 1.0f);
    // The end points return exactly 0 or 1 without going through the powers.
    if (x == 0.0f || x == 1.0f)
        return x;
    const float rising = std::pow (x, power);
    // Power 2 at x = 0.75 gives 0.5625 / (0.5625 + 0.0625) = 0.9. The floor guards the division
    // when both powers are vanishingly small; for powers from 0.25 to 4 the sum is at least 0.125
    // and the floor has no effect.
    return rising / std::max (rising + std::pow (1.0f - x, power), 1.0e-9f);
}

void processCrossroadsMatrix (ModuleContext& m) noexcept
{
    const auto* gain = m.slot.parameters; // gain from input j to output k at 4k + j
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3 }, count);

    for (int n = 0; n < count; ++n)
    {
        const float a = readInputChannel (m.inputs[0], n);
        const float b = readInputChannel (m.inputs[1], n);
        const float c = readInputChannel (m.inputs[2], n);
        const float d = readInputChannel (m.inputs[3], n);
        for (int k = 0; k < 4; ++k)
        {
            const float* g = gain + 4 * k;
            // The limit applies to the finished sum, so large contributions of opposite sign may
            // still cancel inside it.
            m.outputs[(size_t) k].voltages[n] = outputVolts (g[0] * a + g[1] * b + g[2] * c + g[3] * d);
        }
    }
}

void processStageMix (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    setOutputChannels (m.outputs, { 0, 1, 2 }, count);
    const bool rightReturnConnected = isConnected (m.inputs[9]);

    for (int n = 0; n < count; ++n)
    {
        float left = 0.0f, right = 0.0f, send = 0.0f;
        for (int strip = 0; strip < 4; ++strip)
        {
            // Strip 2 starts at parameter 8. The four strips fill 0 to 15, leaving 16 for the
            // return level and 17 for the master.
            const float* s = p + 4 * strip; // level, pan, send, mute
            // Skipping the strip mutes its send as well as its share of the stereo mix.
            if (s[3] >= 0.5f)
                continue;

            const auto& levelCv = m.inputs[(size_t) (4 + strip)];
            // An unpatched level input must count as fully open, not as 0 V, which would close the
            // strip. Patched, 5 V gives 0.5 and negative voltages close it.
            const float cv =
                isConnected (levelCv) ? std::clamp (readInputChannel (levelCv, n) * 0.1f, 0.0f, 1.0f) : 1.0f;
            const float v = readInputChannel (m.inputs[(size_t) strip], n) * s[0] * cv;

            // Equal-power pan: the angle runs over a quarter turn, 0.7071 to each side at the centre.
            const float angle = (std::clamp (s[1], -1.0f, 1.0f) + 1.0f) * quarterPi;
            left += std::cos (angle) * v;
            right += std::sin (angle) * v;
            // Taken after level and level CV but before the pan, so panning does not change the
            // send.
            send += v * s[2];
        }

        const float returnLeft = readInputChannel (m.inputs[8], n);
        // A single cable in the left return feeds both sides.
        const float returnRight = rightReturnConnected ? readInputChannel (m.inputs[9], n) : returnLeft;

        m.outputs[0].voltages[n] = outputVolts ((p[16] * returnLeft + left) * p[17]);
        m.outputs[1].voltages[n] = outputVolts ((p[16] * returnRight + right) * p[17]);
        m.outputs[2].voltages[n] = outputVolts (send); // the master level leaves the send alone
    }
}

void processPathfinder (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& router = m.slot.state<PathfinderState>();

    const int length = std::clamp ((int) std::round (p[1]), 1, 4);
    // After the length shrinks, the position moves to the new last step: position 3 with length 2
    // becomes 1. This runs before the branches below, which rely on a position inside the length.
    if (router.position > length - 1)
        router.position = (std::uint8_t) (length - 1);

    const float clock = readInputChannel (m.inputs[5], 0);
    const float reset = readInputChannel (m.inputs[6], 0);
    // An edge needs the previous sample below 1 V and this one at or above it. Reset takes
    // precedence over the address, and the address over the clock.
    const bool resetEdge = reset >= 1.0f && router.lastReset < 1.0f;
    const bool clockEdge = clock >= 1.0f && router.lastClock < 1.0f;

    if (resetEdge)
    {
        router.position = 0;
        // The ping-pong walk also starts upwards again after a reset.
        router.direction = 1;
    }
    else if (isConnected (m.inputs[7]))
    {
        // Just below 1, so a full-scale address still lands on the last step.
        constexpr float highestAddress = std::bit_cast<float> (0x3F7FFFEFu);
        const float address = std::clamp (readInputChannel (m.inputs[7], 0) * 0.1f, 0.0f, highestAddress);
        // The address divides 0 to 10 V evenly among the steps: 6 V with length 4 gives 0.6 * 4 =
        // 2.4, so position 2.
        router.position = (std::uint8_t) std::min ((int) (address * (float) length), length - 1);
    }
    else if (clockEdge && length >= 2)
    {
        // The length is at least 2 here. With a length of 1 the turning points below would leave
        // the range.
        const int position = router.position;
        switch (std::clamp ((int) std::round (p[2]), 0, 3))
        {
        case 0:
            router.position = (std::uint8_t) ((position + 1) % length);
            break;
        case 1:
            // The length is added before the remainder because -1 % 4 is -1 in C++; from position
            // 0 with length 4 the result is 3.
            router.position = (std::uint8_t) ((position - 1 + length) % length);
            break;
        case 2:
        {
            // The end steps are not repeated: length 4 walks 0, 1, 2, 3, 2, 1, 0, 1.
            const int next = position + router.direction;
            if (next >= length)
            {
                router.direction = -1;
                router.position = (std::uint8_t) (length - 2);
            }
            else if (next < 0)
            {
                router.direction = 1;
                router.position = 1;
            }
            else
            {
                router.position = (std::uint8_t) next;
            }
            break;
        }
        default:
            m.slot.random = xorshiftStep (m.slot.random);
            // The draw ignores the current position, so the same step can come up twice in a row.
            router.position = (std::uint8_t) (m.slot.random % (std::uint32_t) length);
            break;
        }
    }
    const int selected = router.position;

    // Stored whichever branch ran, so a clock edge that coincides with a reset or arrives under an
    // address is used up and does not step later.
    router.lastReset = reset;
    router.lastClock = clock;

    if (p[0] < 0.5f)
    {
        // One to four: the common input goes to the selected output, the others stay silent.
        const auto& source = m.inputs[0];
        // The lower limit of 1 routes an input that reports no channels as one channel.
        const int count = std::clamp ((int) source.channels, 1, maxChannels);
        setOutputChannels (m.outputs, { 1, 2, 3, 4 }, count);
        auto& target = m.outputs[(size_t) (1 + selected)];
        for (int n = 0; n < count; ++n)
            target.voltages[n] = readInputChannel (source, n);
    }
    else
    {
        // Four to one: the selected input goes to the common output with its own channel count.
        const auto& source = m.inputs[(size_t) (1 + selected)];
        const int count = std::clamp ((int) source.channels, 1, maxChannels);
        setOutputChannels (m.outputs, { 0 }, count);
        for (int n = 0; n < count; ++n)
            m.outputs[0].voltages[n] = readInputChannel (source, n);
    }

    storeReadout (m.readoutWord(), (float) (selected + 1));
}

void processBlendArray (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3, 4, 5 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4, 5, 6, 7 }, count);
    const float curve = std::clamp (p[4], 0.0f, 1.0f);

    for (int n = 0; n < count; ++n)
    {
        const float a = readInputChannel (m.inputs[0], n);
        const float b = readInputChannel (m.inputs[1], n);
        for (int k = 0; k < 4; ++k)
        {
            // Knob and CV add up before the limit: 0.25 on the knob with 5 V gives 0.75.
            const float position =
                std::clamp (readInputChannel (m.inputs[(size_t) (2 + k)], n) * 0.1f + p[k], 0.0f, 1.0f);
            const float angle = position * pi * 0.5f;

            // The curve morphs a linear crossfade (0) into an equal-power one (1).
            const float gainA = (std::cos (angle) - (1.0f - position)) * curve + (1.0f - position);
            const float gainB = (std::sin (angle) - position) * curve + position;

            // The pair uses the same two gains crosswise: at position 0 the first output carries
            // only a and the second only b.
            m.outputs[(size_t) (2 * k)].voltages[n] = outputVolts (gainB * b + gainA * a);
            m.outputs[(size_t) (2 * k + 1)].voltages[n] = outputVolts (gainA * b + gainB * a);
        }
    }
}

void processStereoLathe (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3 }, count);
    const bool rightConnected = isConnected (m.inputs[1]);
    const float level = std::clamp (p[2], 0.0f, 1.0f);

    for (int n = 0; n < count; ++n)
    {
        const float left = readInputChannel (m.inputs[0], n);
        // With the right input unpatched both sides are equal, so the side signal is 0 and width
        // has no effect.
        const float right = rightConnected ? readInputChannel (m.inputs[1], n) : left;
        const float width = std::clamp (readInputChannel (m.inputs[2], n) * 0.2f + p[0], 0.0f, 2.0f);
        const float balance = std::clamp (readInputChannel (m.inputs[3], n) * 0.1f + p[1], -1.0f, 1.0f);

        const float mid = (left + right) * 0.5f;
        // Width 0 folds to mono, 1 restores the inputs and 2 doubles the difference. Left 3 V and
        // right 1 V give mid 2 and, at width 1, side 1, hence 3 V and 1 V again.
        const float side = (left - right) * 0.5f * width;
        // Balance only lowers the side it moves away from: 0.75 leaves the right at 1 and brings
        // the left to the root of 0.25, which is 0.5.
        const float gainLeft = balance > 0.0f ? std::sqrt (1.0f - balance) : 1.0f;
        const float gainRight = balance < 0.0f ? std::sqrt (1.0f + balance) : 1.0f;

        m.outputs[0].voltages[n] = outputVolts ((mid + side) * gainLeft * level);
        m.outputs[1].voltages[n] = outputVolts ((mid - side) * gainRight * level);
        // Mid and side follow the level but not the balance.
        m.outputs[2].voltages[n] = outputVolts (mid * level);
        m.outputs[3].voltages[n] = outputVolts (side * level); // width-scaled
    }
}

void processVectorPlane (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3, 4, 5 });
    setOutputChannels (m.outputs, { 0, 1 }, count);
    const float power = std::pow (2.0f, 2.0f * std::clamp (p[4], -1.0f, 1.0f)); // 0.25..4
    const float level = std::clamp (p[5], 0.0f, 1.0f);

    for (int n = 0; n < count; ++n)
    {
        const float x = std::clamp (readInputChannel (m.inputs[4], n) * 0.1f * p[2] + p[0], -1.0f, 1.0f);
        const float y = std::clamp (readInputChannel (m.inputs[5], n) * 0.1f * p[3] + p[1], -1.0f, 1.0f);
        // The coordinate moves from -1..1 to 0..1 before shaping, so the centre stays at 0.5 for
        // every power.
        const float bx = powerCurve (power, x * 0.5f + 0.5f);
        const float by = powerCurve (power, y * 0.5f + 0.5f);

        // Corners: A at (-1, -1), B at (1, -1), C at (-1, 1), D at (1, 1).
        const float a = readInputChannel (m.inputs[0], n);
        const float b = readInputChannel (m.inputs[1], n);
        const float c = readInputChannel (m.inputs[2], n);
        const float d = readInputChannel (m.inputs[3], n);

        // The four weights sum to 1. With bx = 0.25 and by = 0.5, a and c get 0.375 each, b and d
        // 0.125 each.
        const float mix = (1.0f - bx) * a * (1.0f - by) + bx * b * (1.0f - by) + (1.0f - bx) * c * by + bx * d * by;
        // The same mix at the point opposite through the centre.
        const float mirror = (1.0f - bx) * b * by + bx * a * by + bx * c * (1.0f - by) + (1.0f - bx) * d * (1.0f - by);

        m.outputs[0].voltages[n] = outputVolts (mix * level);
        m.outputs[1].voltages[n] = outputVolts (mirror * level);
    }
}

} // namespace vemla::orvek
