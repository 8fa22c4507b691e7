/*
 * Turns an internal or external clock into a jittered master ramp and two random gate streams with
 * ramps of their own. Each frame, process works out the clock's phase increment, scales it by k
 * into the master phase and runs one tick when that phase passes 1. A tick expands one loop value
 * into several random numbers, picks a new k and lets the selected model decide which channels
 * fire or at what ratios they run. Both channels then advance by the same scaled increment, which
 * keeps them tied to the master. init must come first, because the loop draws through the stream
 * it receives.
 */
#include "hosted/chance/GateGenerator.h"

#include "hosted/chance/RandomDistributions.h"

#include "hosted/common/HostedMath.h"
#include "hosted/common/SemitoneRatio.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
struct Ratio
{
    std::int32_t numerator, denominator;
};
// Multipliers for the external clock in rising order, with 1/1 in the middle at index 4.
constexpr std::array<Ratio, 9> externalClockRatios { { { 1, 4 }, { 1, 3 }, { 1, 2 }, { 2, 3 }, { 1, 1 }, { 3, 2 }, { 2, 1 }, { 3, 1 }, { 4, 1 } } };
// Hertz, indexed by range, before rate scales them.
constexpr std::array<float, 3> baseFrequencies { 0.5f, 2.0f, 8.0f };

// One row per pattern, eight ticks long. An entry is the flag set handed to fireGates: 1 fires
// channel 0, 2 fires channel 1, 0 fires neither.
constexpr std::uint8_t drumPatterns[18][8] = {
    { 1, 0, 0, 0, 2, 0, 0, 0 }, { 0, 0, 1, 0, 2, 0, 0, 0 }, { 1, 0, 1, 0, 2, 0, 0, 0 }, { 0, 0, 1, 0, 2, 0, 0, 2 },
    { 1, 0, 1, 0, 2, 0, 1, 0 }, { 0, 2, 1, 0, 2, 0, 0, 2 }, { 1, 0, 0, 0, 2, 0, 1, 0 }, { 0, 2, 1, 0, 2, 0, 1, 2 },
    { 1, 0, 0, 1, 2, 0, 0, 0 }, { 0, 2, 1, 1, 2, 0, 1, 2 }, { 1, 0, 0, 1, 2, 0, 1, 0 }, { 0, 2, 1, 1, 2, 2, 1, 2 },
    { 1, 0, 0, 1, 2, 0, 1, 2 }, { 0, 2, 0, 1, 2, 0, 1, 2 }, { 1, 0, 1, 1, 2, 0, 1, 2 }, { 2, 0, 1, 2, 0, 1, 2, 0 },
    { 1, 2, 1, 1, 2, 0, 1, 2 }, { 2, 0, 1, 2, 0, 1, 2, 2 },
};

// The two channels' speeds relative to the master, and the number of master cycles after which
// both have made whole cycles and can restart together. { 1, 1.5f, 2 } makes 2 cycles against 3 in
// two ticks.
struct RatioEntry
{
    float first, second;
    std::int32_t span;
};
constexpr std::array<RatioEntry, 17> clusterRatios { {
    { 1, 1, 1 }, { 1, 2, 1 }, { 0.5f, 1, 2 }, { 1, 4, 1 }, { 0.5f, 2, 2 }, { 1, 1.5f, 2 }, { 0.25f, 4, 4 },
    { 0.25f, 2, 4 }, { 0.5f, 1.5f, 2 }, { 1, 8, 1 }, { 1, 3, 1 }, { 1.0f / 3, 1, 3 }, { 1, 1.25f, 4 },
    { 0.5f, 1.25f, 4 }, { 1, 6, 1 }, { 1.0f / 3, 2, 3 }, { 1, 16, 1 },
} };
// The second speed is the reciprocal of the first and the list mirrors around index 8, so equal
// distances either side of it swap the channels' parts.
constexpr std::array<RatioEntry, 17> dividerRatios { {
    { 8, 1.0f / 8, 8 }, { 6, 1.0f / 6, 6 }, { 4, 0.25f, 4 }, { 3, 1.0f / 3, 3 }, { 2, 0.5f, 2 }, { 1.5f, 2.0f / 3, 6 },
    { 4.0f / 3, 0.75f, 12 }, { 1.25f, 0.8f, 20 }, { 1, 1, 1 }, { 0.8f, 1.25f, 20 }, { 0.75f, 4.0f / 3, 12 },
    { 2.0f / 3, 1.5f, 6 }, { 0.5f, 2, 2 }, { 1.0f / 3, 3, 3 }, { 0.25f, 4, 4 }, { 1.0f / 6, 6, 6 }, { 1.0f / 8, 8, 8 },
} };

// Filled when the library loads, so the audio thread never builds them.
struct GateTables
{
    // 1 / (1 + 2^-s) for a score s from -10 to 10, stored at index 12.8 s + 128. A score of 0
    // gives 0.5.
    std::array<float, 257> markovCurve {};

    GateTables()
    {
        for (int i = 0; i < 257; ++i)
            markovCurve[(size_t) i] = (float) (1.0 / (1.0 + std::exp2 (-(i - 128) / 12.8)));

    }
};
const GateTables gateTables;

// The distribution of bias 1/2 and spread 3/8: Beta(2 sqrt 2, 2 sqrt 2).
float readJitter (float r) noexcept
{
    return readDistributionCentre (randomDistributionTables()[4][3], r);
}

} // namespace

// The public settings return to their defaults as well, so set them after this call.
void GateGenerator::init (RandomStream stream, float sampleRate) noexcept
{
    // Every field starts from its initial value; only the rate, the stream and the tracker's
    // maximum frequency depend on the arguments.
    *this = GateGenerator {};
    samplePeriod = 1.0f / sampleRate;
    loop.init (stream, 8);
    tracker.init (1000.0f * samplePeriod);
}

// One loop value seeds all six numbers, so a value that the loop repeats brings back the same
// decisions. r[2] and r[3] choose the gates, r[4] the Markov repeat and r[5] the jitter.
void GateGenerator::tick (bool withJitter) noexcept
{
    const float v = loop.next();
    // A value that rounded up to 1 gives 2^32, which fits the 64-bit step and then wraps to 0.
    // Converting it straight to 32 bits would be undefined.
    std::uint32_t n = (std::uint32_t) (std::uint64_t) ((double) v * 4294967296.0);
    std::array<float, 6> r {};
    for (float& x : r)
    {
        x = (float) ((double) n * 0x1.0p-32);
        n = n * 1664525u + 1013904223u;
    }
    if (withJitter)
    {
        const float t = readJitter (r[5]);
        const float j2 = jitter * jitter;
        // The fourth power keeps low settings subtle: the widest offset is 36 at jitter 1 but only
        // 2.25 at jitter 0.5.
        const float o = j2 * j2 * 36.0f * (2.0f * t - 1.0f);
        // drift is how far the master lags behind the clock, so the factor pulls it back: a lag of
        // 0.25 gives 1.25, a lead of 0.25 gives 0.8.
        k = semitoneRatio (o) * (drift > 0.0f ? 1.0f + drift : 1.0f / (1.0f - drift));
    }
    stepModel (r);
}

// Works one tick ahead: flags name the channels whose gate starts at the next tick, so that their
// ramps can arrive at 1 just then. A channel flagged by the previous call starts its new ramp and
// pulse now.
void GateGenerator::fireGates (const std::array<float, 6>&, std::uint32_t flags) noexcept
{
    const float w = pulseWidthFor();
    for (std::uint32_t i = 0; i < 2; ++i)
    {
        Channel& c = channels[i];
        const bool fires = (flags & (1u << i)) != 0;
        c.freeRun = true;
        if (c.fired)
        {
            c.pulseWidth = w;
            c.phase = 0.0f;
            c.speed = 1.0f;
            c.count = 0;
        }
        // A channel due next tick covers all the remaining phase, any other only half of it. After
        // a gate, the decisions no, no, yes give speeds 0.5, 0.25, 0.25 and take the phase through
        // 0.5 and 0.75 to 1.
        c.speed = (1.0f - c.phase) * (fires ? 1.0f : 0.5f);
        c.fired = fires;
    }
}

// Scores each channel from the flags of 1, 4 and 8 ticks ago and compares the score's probability
// with a random number. markovHead moves downwards through the ring, so head + n is the slot
// written n ticks ago.
std::uint32_t GateGenerator::markovStep (const std::array<float, 6>& r) noexcept
{
    const float a = 1.5f * bias - 0.5f;
    const std::int32_t i = markovHead;
    const std::uint8_t h1 = markovHistory[(size_t) ((i + 1) & 15)];
    const std::uint8_t h4 = markovHistory[(size_t) ((i + 4) & 15)];
    const std::uint8_t h8 = markovHistory[(size_t) ((i + 8) & 15)];
    markovHistory[(size_t) i] = 0;
    std::uint32_t flags = 0;
    for (std::uint32_t g = 0; g < 2; ++g)
    {
        const std::uint8_t own = (std::uint8_t) (1u << g);
        const std::uint8_t other = (std::uint8_t) (1u << (1 - g));
        // At bias 1/3, a is 0 and the score stays at -1.5, about a 25% chance. At bias 1 with only
        // this channel set eight ticks ago it is -1.5 + 8 + 2 = 8.5, so the pattern nearly always
        // repeats. More than 24 ticks without a gate add 10 to end the silence.
        float s = (markovCounters[g] > 24 ? 10.0f : 0.0f) - 1.5f + 8.0f * std::abs (a) * ((h8 & own) ? a : -a)
                - 2.0f * ((h8 & other) ? a : -a) - ((h1 & own) ? a : 0.0f) + ((h4 & other) ? a : 0.0f);
        s = std::clamp (s, -10.0f, 10.0f);
        const int index = std::clamp ((int) (s * 12.8f + 128.0f), 0, 256);
        bool fires = gateTables.markovCurve[(size_t) index] > r[2 + g];
        // The stored decision replaces the drawn one: at length 8, the flag from eight ticks ago.
        if (loop.dejaVu >= r[4])
            fires = (markovHistory[(size_t) ((i + loop.length) & 15)] & own) != 0;
        if (fires)
            flags |= own;
    }
    for (std::uint32_t g = 0; g < 2; ++g)
        markovCounters[g] = (flags & (1u << g)) ? 0 : markovCounters[g] + 1;
    markovHistory[(size_t) i] = (std::uint8_t) flags;
    markovHead = (i + 15) & 15;
    return flags;
}

void GateGenerator::stepModel (const std::array<float, 6>& r) noexcept
{
    switch (model)
    {
        case 0:
            // Exactly one channel fires per tick, and a higher bias favours channel 1.
            fireGates (r, r[2] > bias ? 1u : 2u);
            break;
        case 3:
            // Two independent draws, so both channels or neither can fire.
            fireGates (r, (r[2] > bias ? 1u : 0u) | (r[3] <= bias ? 2u : 0u));
            break;
        case 5:
        {
            // Draws up to c stay silent, and a splits the rest between the channels. At bias 0.5,
            // c is 0.75 and a is 0.875, so each channel takes an eighth of the range.
            const float c = 0.75f - std::abs (bias - 0.5f);
            std::uint32_t flags = 0;
            if (r[2] > c)
            {
                const float a = (0.5f * bias + 0.25f) * (1.0f - c) + c;
                flags = r[2] > a ? 1u : 2u;
            }
            fireGates (r, flags);
            break;
        }
        case 2:
        {
            std::int32_t step = drumCounter + 1;
            if (step > 7)
            {
                drumCounter = 0;
                step = 0;
                // Distance from the centre opens up more of the table. With r[2] at 0.5, bias 1
                // picks row 9, while bias 0 also reaches 9 and is then cleared to the even row 8.
                drumPattern = std::min ((std::int32_t) (std::abs (bias - 0.5f) * 2.0f * r[2] * 18.0f), 17);
                if (bias <= 0.5f)
                    drumPattern &= ~1;
            }
            else
            {
                drumCounter = step;
            }
            fireGates (r, drumPatterns[drumPattern][step]);
            break;
        }
        case 1:
        case 4:
        {
            // The ratios chosen earlier keep running until their span of ticks is over. A
            // countdown of 0 makes the next tick choose at once.
            if (--countdown > 0)
                break;
            RatioEntry entry {};
            if (model == 4)
            {
                entry = dividerRatios[(size_t) dividerQuantizer.process (bias)];
            }
            else
            {
                const float g = 2.0f * std::abs (bias - 0.5f);
                // At bias 0.5 g is 0, which always selects { 1, 1, 1 }; at either extreme the
                // index is simply 17 r[2]. Bias 0.75 with r[2] at 0.5 gives 2.65, so entry 2.
                const int index = std::min ((int) ((g * g * (1.0f - r[2]) + r[2]) * r[2] * g * 17.0f), 16);
                entry = clusterRatios[(size_t) index];
                if (bias < 0.5f)
                    std::swap (entry.first, entry.second);
            }
            const float ratios[2] = { entry.first, entry.second };
            for (size_t i = 0; i < 2; ++i)
                channels[i] = Channel { 0.0f, (float) entry.span * 0.9999f, ratios[i], pulseWidthFor(), 1.0f, 0, false, channels[i].fired };
            countdown = entry.span;
            break;
        }
        default:
            fireGates (r, markovStep (r));
            break;
    }
}

// A free-running channel moves at the speed set by fireGates. Otherwise phase counts master
// cycles, and the fraction of phase times speed is the ramp.
float GateGenerator::runChannel (Channel& c, float inc, bool& gate) noexcept
{
    float ramp = 0.0f;
    if (c.freeRun)
    {
        c.phase += inc * c.speed;
        ramp = std::min (1.0f, c.phase);
    }
    else
    {
        // The limit lies just below the whole span, so the ramp waits near 1 for the next tick
        // instead of wrapping into an extra pulse.
        c.phase = std::min (c.phase + inc, c.limit);
        const float x = c.phase * c.speed;
        if (x > c.next)
        {
            c.next += 1.0f;
            c.count = 0;
        }
        ramp = x - std::floor (x);
    }
    // A width of 0 marks a channel that no tick has set up yet; it gets a pulse of at most 32
    // frames instead of a share of the ramp.
    gate = c.pulseWidth == 0.0f ? (c.count < 32 && ramp <= 0.5f) : c.pulseWidth > ramp;
    ++c.count;
    return ramp;
}

void GateGenerator::process (bool clockPatched, bool& resetTrigger, std::uint8_t edges, std::array<float, 4>& ramps,
                             std::array<bool, 2>& gates) noexcept
{
    float increment = 0.0f;
    if (clockPatched)
    {
        if (! wasPatched)
            tracker.reset();
        Ratio ratio = externalClockRatios[(size_t) ratioQuantizer.process (rate * 1.05f / 96.0f + 0.5f)];
        if (range == 0)
            ratio.denominator *= 4;
        else if (range == 2)
            ratio.numerator *= 4;
        // The tracker restarts every d pulses, so the smallest d is wanted. Only factors of 2 can
        // be shared here: { 1, 4 } in range 2 becomes 4/4 and then 1/1.
        while (ratio.numerator % 2 == 0 && ratio.denominator % 2 == 0)
        {
            ratio.numerator /= 2;
            ratio.denominator /= 2;
        }
        ramps[0] = tracker.process (ratio.numerator, ratio.denominator, true, resetTrigger, edges);
    }
    else
    {
        increment = semitoneRatio (rate) * baseFrequencies[(size_t) std::clamp (range, 0, 2)] * samplePeriod;
    }
    wasPatched = clockPatched;

    if (resetTrigger)
    {
        // Phase 1 is cut to the limit on the next advance, which holds the gate low until a tick
        // sets the channel up.
        for (Channel& c : channels)
            c = Channel { 1.0f, 0.9999f, 1.0f, 0.0f, 1.0f, 0, false, false };
        countdown = 0;
        // One step before the start, so the next sequential draw lands on step 0. In the same way,
        // a drumCounter of 8 forces a new pattern from its first step.
        loop.step = loop.length - 1;
        drumCounter = 8;
        if (model != 4)
            tick (false);
    }

    float d = increment;
    if (clockPatched)
    {
        // A falling ramp has wrapped: from 0.9 to 0.1 is an advance of 0.2.
        d = ramps[0] - previousRamp;
        if (d < 0.0f)
            d += 1.0f;
    }
    const float a = d * k;
    drift += d - a;
    masterPhase += a;
    if (masterPhase > 1.0f)
    {
        masterPhase -= 1.0f;
        tick (true);
    }

    if (! clockPatched)
        ramps[0] = masterPhase;
    previousRamp = ramps[0];
    ramps[1] = masterPhase;

    const float inc = d * k;
    bool gate = false;
    ramps[2] = runChannel (channels[0], inc, gate);
    gates[0] = gate;
    ramps[3] = runChannel (channels[1], inc, gate);
    gates[1] = gate;
}

} // namespace vemla::orvek
