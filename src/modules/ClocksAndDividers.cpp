// Clocks and dividers. clockwork, event-orvek and ratio-mesh count their clocks per channel in
// the channel's ChannelState; pulse-orchestra keeps one clock for the module in its type state.
// Parameters are read raw every sample.

#include "modules/ClocksAndDividers.h"

#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/GatePulses.h"
#include "modules/dsp/HostPositionCap.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/PackedWordEdge.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SlotRandom.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr std::uint32_t maxCount32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t maxCount64 = std::numeric_limits<std::uint64_t>::max();

// Rounded half away from zero, then limited.
int roundedIndex (float value, int low, int high) noexcept
{
    return std::clamp ((int) std::lround (value), low, high);
}

bool isConnected (const PortValue& input) noexcept
{
    return input.flag != 0;
}

// Clock, reset and run of one channel (inputs 0..2 of clockwork, pulse-orchestra and ratio-mesh):
// with no cable in RUN the channel always runs.
struct ClockChannel
{
    float clock;
    float reset;
    bool running;
};

ClockChannel readClockChannel (const ModuleContext& m, int c) noexcept
{
    return { readInputChannel (m.inputs[0], c), readInputChannel (m.inputs[1], c),
             ! isConnected (m.inputs[2]) || isGateHigh (readInputChannel (m.inputs[2], c)) };
}

template <typename Count> void countUp (Count& count, Count maximum) noexcept
{
    if (count < maximum)
        ++count;
}
} // namespace

std::uint32_t secondsToSamples (float seconds, float timeFactor, double sampleRate, bool zeroAllowed) noexcept
{
    if (zeroAllowed && seconds <= 0.0f)
        return 0;
    const double samples = std::round ((double) (seconds * timeFactor) * sampleRate);
    return (std::uint32_t) std::clamp (samples, 1.0, (double) maxCount32);
}

//==============================================================================
// clockwork: a counter of clock edges whose bits are the /2 .. /16 outputs.
void processClockwork (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int channels = polyphonicChannelCount (m.inputs, { 0, 1, 2 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3 }, channels);
    const auto phaseOffset = (std::uint32_t) roundedIndex (p[0], 0, 15);
    const bool squareMode = p[1] >= 0.5f;

    for (int c = 0; c < channels; ++c)
    {
        auto& ch = channelStateAt (m.slot, c);
        const auto [clock, reset, running] = readClockChannel (m, c);

        if (risingEdgeKeptIn (reset, ch.auxE))
        {
            ch.auxF.setUint (0);
            ch.auxG.setUint (0);
        }

        const bool clockEdge = risingEdge (clock, ch.lastInputA);
        if (running)
        {
            auto samplesSinceEdge = ch.auxG.asUint();
            if (clockEdge)
            {
                if (samplesSinceEdge != 0)
                {
                    // The first measurement is taken as it is, later ones smoothed 0.2 / 0.8.
                    const auto measured = (float) (m.engine.sampleRate * 60.0 / (double) samplesSinceEdge);
                    const float previousTempo = ch.auxH.asFloat();
                    ch.auxH.setFloat (previousTempo > 0.0f ? 0.2f * measured + 0.8f * previousTempo : measured);
                }
                samplesSinceEdge = 0;
                ch.auxF.setUint (ch.auxF.asUint() + 1);
            }
            countUp (samplesSinceEdge, maxCount32);
            ch.auxG.setUint (samplesSinceEdge);
        }

        const std::uint32_t step = ch.auxF.asUint() + phaseOffset;
        for (int k = 1; k <= 4; ++k)
        {
            bool high = false;
            if (running)
            {
                const std::uint32_t division = 1u << k;
                high = squareMode ? (step & (division >> 1)) == 0 : isGateHigh (clock) && step % division == 0;
            }
            m.outputs[(size_t) (k - 1)].voltages[c] = gateVolts (high);
        }
    }

    storeReadout (m.readoutWord(), channelStateAt (m.slot, 0).auxH.asFloat());
}

//==============================================================================
// pulse-orchestra: one beat position for the module; each lane reads it at its own rate and
// phase, decides per step whether it plays (Euclidean hit and chance) and shapes the step.
namespace
{
// Beat multipliers selected by the rate knob.
constexpr double laneRates[] = { 1.0 / 16.0, 1.0 / 8.0, 1.0 / 4.0, 1.0 / 2.0, 1.0, 2.0, 3.0, 4.0, 6.0, 8.0, 16.0 };

// h hits spread over 16 steps: step p (after rotation) plays when (p h mod 16) < h.
bool isEuclideanHit (std::int64_t step, int hits, int rotation) noexcept
{
    if (hits >= 16)
        return true;
    if (hits <= 0)
        return false;
    const auto position = (int) (((step + rotation) % 16 + 16) % 16);
    return (position * hits) % 16 < hits;
}

float laneShapeVolts (int shape, double swungPosition, float randomLevel) noexcept
{
    const auto w = (float) swungPosition;
    switch (shape)
    {
    case 0:
        return w < 0.5f ? gateHighVolts : 0.0f;
    case 1:
        return 10.0f * w;
    case 2:
        return 10.0f * (1.0f - std::fabs (2.0f * w - 1.0f));
    case 3:
        return 5.0f - 5.0f * std::cos (6.2831855f * w);
    default:
        return randomLevel * 10.0f;
    }
}
} // namespace

void processPulseOrchestra (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& state = m.slot.state<PulseOrchestraState>();
    const auto& host = m.engine.transport;
    const auto [clock, reset, run] = readClockChannel (m, 0);
    const bool clockConnected = isConnected (m.inputs[0]);

    if (risingEdge (reset, state.previousReset))
    {
        state.beatPosition = 0.0;
        state.samplesSinceEdge = 0;
        state.periodSamples = 0.0;
        state.clockSeen = false;
        for (auto& lane : state.lanes)
            lane.lastStep = noLaneStep;
    }

    const bool hostSync = ! clockConnected && p[18] >= 0.5f && host.positionValid;
    const bool active = run && ! (hostSync && ! host.playing);

    if (clockConnected)
    {
        if (risingEdge (clock, state.previousClock) && active)
        {
            if (state.clockSeen && state.samplesSinceEdge != 0)
            {
                const auto interval = (double) state.samplesSinceEdge;
                state.periodSamples = state.periodSamples > 0.0 ? 0.2 * interval + 0.8 * state.periodSamples : interval;
                state.beatPosition = std::floor (state.beatPosition) + 1.0;
            }
            else
            {
                state.beatPosition = 0.0; // the first edge after a reset or a start
            }
            state.clockSeen = true;
            state.samplesSinceEdge = 0;
        }

        if (active && state.clockSeen)
        {
            // The beat runs on at the measured rate but waits just short of the next whole beat
            // for the next edge: reaching it early would make that edge skip a beat.
            if (state.periodSamples > 1.0)
                state.beatPosition = std::min (state.beatPosition + 1.0 / state.periodSamples,
                                               std::nextafter (std::floor (state.beatPosition) + 1.0, 0.0));
            countUp (state.samplesSinceEdge, maxCount64);
        }
    }
    else
    {
        state.clockSeen = false;
        state.periodSamples = 0.0;
        state.previousClock = 0.0f;
        if (hostSync)
            state.beatPosition = capPositionCount (host.position);
        else if (active)
            state.beatPosition += (double) (p[0] / 60.0f) * (1.0 / m.engine.sampleRate);
    }

    float tempoReadout = p[0];
    if (clockConnected && state.periodSamples > 1.0)
        tempoReadout = (float) (m.engine.sampleRate * 60.0 / state.periodSamples);
    else if (hostSync)
        tempoReadout = (float) host.tempo;
    storeReadout (m.readoutWord(), tempoReadout);

    // Swing moves the middle of each step to a, 0.5..0.6875 of it.
    const double a = 0.5 + 0.25 * (double) std::clamp (p[1], 0.0f, 0.75f);
    const double b = 1.0 - a;

    for (int l = 0; l < 4; ++l)
    {
        auto& lane = state.lanes[l];
        const float* knobs = p + 2 + 4 * l; // rate, phase, shape, chance
        if (! active)
        {
            m.outputs[(size_t) l].voltages[0] = 0.0f;
            continue;
        }

        // Capped so a far host position cannot overflow the step index.
        const double x =
            capPositionCount (laneRates[roundedIndex (knobs[0], 0, 10)] * state.beatPosition + (double) knobs[1]);
        const double wholeSteps = std::floor (x);
        const auto step = (std::int64_t) wholeSteps;
        const double f = x - wholeSteps;

        if (step != lane.lastStep)
        {
            lane.lastStep = step;
            const bool hit =
                isEuclideanHit (step, roundedIndex (p[19 + 2 * l], 0, 16), roundedIndex (p[20 + 2 * l], 0, 15));
            const float chance = std::clamp (knobs[3], 0.0f, 1.0f);
            // Both values are drawn on every step, so the sequence never depends on the hits.
            const float chanceDraw = nextRandomUnipolar (m.slot.random);
            lane.randomLevel = nextRandomUnipolar (m.slot.random);
            lane.on = hit && (chance >= 1.0f || (chance > 0.0f && chanceDraw < chance));
        }

        const double w = f < a ? 0.5 * f / a : 0.5 + 0.5 * (f - a) / b;
        m.outputs[(size_t) l].voltages[0] =
            lane.on ? laneShapeVolts (roundedIndex (knobs[2], 0, 4), w, lane.randomLevel) : 0.0f;
    }
}

//==============================================================================
// event-orvek: per channel and section a burst runs idle -> delay -> gate -> spacing -> gate ...
// -> idle; END fires for 1 ms from the last gate's last sample.
namespace
{
enum BurstStage : std::uint32_t
{
    burstIdle = 0,
    burstDelay = 1,
    burstGate = 2,
    burstSpacing = 3,
};

// One section's burst, unpacked from where its ChannelState keeps it.
struct Burst
{
    std::uint32_t stage = burstIdle;
    std::uint32_t gatesLeft = 0;
    std::uint32_t samplesLeft = 0;
    std::uint32_t endSamplesLeft = 0;
};

struct BurstSection
{
    int firstInput;  // trigger, reset, time CV
    int firstOutput; // gate, end
    int firstParameter;
    int stageShift; // in auxC: stage in 2 bits, gates left in 4 bits
    int gatesShift;
    bool isB;
};

constexpr BurstSection burstSections[] = { { 0, 0, 0, 0, 4, false }, { 3, 2, 5, 2, 8, true } };

Burst loadBurst (const ChannelState& ch, const BurstSection& section) noexcept
{
    const auto packed = ch.auxC.asUint();
    Burst burst;
    burst.stage = (packed >> section.stageShift) & 0x3u;
    burst.gatesLeft = (packed >> section.gatesShift) & 0xFu;
    burst.samplesLeft = section.isB ? ch.auxG.asUint() : ch.auxD.asUint();
    burst.endSamplesLeft = section.isB ? (std::uint32_t) ch.auxA : ch.auxF.asUint();
    return burst;
}

void storeBurst (ChannelState& ch, const BurstSection& section, const Burst& burst) noexcept
{
    auto packed = ch.auxC.asUint();
    packed &= ~((0x3u << section.stageShift) | (0xFu << section.gatesShift));
    packed |= (burst.stage & 0x3u) << section.stageShift;
    packed |= (burst.gatesLeft & 0xFu) << section.gatesShift;
    ch.auxC.setUint (packed);
    if (section.isB)
    {
        ch.auxG.setUint (burst.samplesLeft);
        ch.auxA = (float) burst.endSamplesLeft;
    }
    else
    {
        ch.auxD.setUint (burst.samplesLeft);
        ch.auxF.setUint (burst.endSamplesLeft);
    }
}

void processBurstSection (ModuleContext& m, const BurstSection& section) noexcept
{
    const float* knobs = m.slot.parameters + section.firstParameter; // delay, width, repeats, spacing, chance
    const auto& trigger = m.inputs[(size_t) section.firstInput];
    const auto& reset = m.inputs[(size_t) section.firstInput + 1];
    const auto& timeCv = m.inputs[(size_t) section.firstInput + 2];
    auto& gateOut = m.outputs[(size_t) section.firstOutput];
    auto& endOut = m.outputs[(size_t) section.firstOutput + 1];

    const int channels =
        polyphonicChannelCount (m.inputs, { section.firstInput, section.firstInput + 1, section.firstInput + 2 });
    setOutputChannels (m.outputs, { section.firstOutput, section.firstOutput + 1 }, channels);
    const auto endSamples = roundedPulseSamples (0.001, m.engine.sampleRate);
    const auto repeats = (std::uint32_t) roundedIndex (knobs[2], 1, 8);
    const float chance = std::clamp (knobs[4], 0.0f, 1.0f);

    for (int c = 0; c < channels; ++c)
    {
        auto& ch = channelStateAt (m.slot, c);
        const bool triggered = risingEdge (readInputChannel (trigger, c), section.isB ? ch.lastInputB : ch.lastInputA);

        // The time CV scales every stage by 2^V, -5..+5 octaves of time.
        const float timeFactor = std::exp2 (std::clamp (readInputChannel (timeCv, c), -5.0f, 5.0f));
        const auto delaySamples = secondsToSamples (knobs[0], timeFactor, m.engine.sampleRate, true);
        const auto widthSamples = secondsToSamples (knobs[1], timeFactor, m.engine.sampleRate, false);
        const auto spacingSamples = secondsToSamples (knobs[3], timeFactor, m.engine.sampleRate, false);

        if (isGateHigh (readInputChannel (reset, c)))
        {
            storeBurst (ch, section, Burst{});
            gateOut.voltages[c] = 0.0f;
            continue;
        }

        auto burst = loadBurst (ch, section);
        if (triggered && nextRandomUnipolar (m.slot.random) < chance)
        {
            burst.gatesLeft = repeats;
            burst.endSamplesLeft = 0;
            if (delaySamples != 0)
            {
                burst.stage = burstDelay;
                burst.samplesLeft = delaySamples;
            }
            else
            {
                burst.stage = burstGate;
                burst.samplesLeft = widthSamples;
            }
        }
        // A trigger that loses the chance leaves the burst and its gate as they were.
        gateOut.voltages[c] = gateVolts (burst.stage == burstGate);

        if (burst.stage != burstIdle && burst.samplesLeft != 0 && --burst.samplesLeft == 0)
        {
            if (burst.stage == burstGate)
            {
                burst.gatesLeft = burst.gatesLeft > 0 ? burst.gatesLeft - 1 : 0;
                if (burst.gatesLeft > 0)
                {
                    burst.stage = burstSpacing;
                    burst.samplesLeft = spacingSamples;
                }
                else
                {
                    burst.stage = burstIdle;
                    burst.endSamplesLeft = endSamples;
                }
            }
            else // delay or spacing: the gate rises in the next sample
            {
                burst.stage = burstGate;
                burst.samplesLeft = widthSamples;
            }
        }

        endOut.voltages[c] = stepPulse (burst.endSamplesLeft);
        storeBurst (ch, section, burst);
    }
}
} // namespace

void processEventOrvek (ModuleContext& m) noexcept
{
    for (const auto& section : burstSections)
        processBurstSection (m, section);
}

//==============================================================================
// ratio-mesh: the second clock edge locks the channel to the measured period; each lane then
// runs at a ratio of the edge count plus the fraction of the period since the last edge.
namespace
{
constexpr float meshRatios[] = { 1.0f / 8.0f, 1.0f / 6.0f, 1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f,
                                 2.0f,        3.0f,        4.0f,        6.0f,        8.0f };

void unlockMesh (ChannelState& ch) noexcept
{
    ch.flagA = 0; // edge seen
    ch.flagB = 0; // locked
    ch.auxF.setUint (0);
    ch.auxD.setUint (0);
}
} // namespace

void processRatioMesh (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int channels = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3, 4, 5, 6 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4, 5 }, channels);
    const auto cycleSamples = roundedPulseSamples (0.001, m.engine.sampleRate);

    for (int c = 0; c < channels; ++c)
    {
        auto& ch = channelStateAt (m.slot, c);
        const auto [clock, reset, running] = readClockChannel (m, c);
        const bool clockEdge = risingEdge (clock, ch.lastInputA);
        ch.auxE.setFloat (reset);

        // Reset is a level: while it is high the channel is held cleared and silent.
        if (isGateHigh (reset))
        {
            unlockMesh (ch);
            ch.auxG.setUint (0);
            ch.auxH.setFloat (0.0f);
            continue;
        }

        auto samplesSinceEdge = ch.auxG.asUint();
        if (clockEdge)
        {
            if (ch.flagA != 0 && samplesSinceEdge != 0)
            {
                ch.auxH.setFloat ((float) samplesSinceEdge);
                ch.flagB = 1;
                ch.auxF.setUint (ch.auxF.asUint() + 1);
                if (ch.auxF.asUint() % 4 == 0)
                    ch.auxD.setUint (cycleSamples);
            }
            else
            {
                ch.flagA = 1;
                ch.auxF.setUint (0);
            }
            samplesSinceEdge = 0;
        }

        const float period = std::max (ch.auxH.asFloat(), 1.0f);
        double fraction = 0.0;
        if (ch.flagB != 0)
        {
            // No edge for 2.5 periods: the clock stopped or slowed too far to follow.
            if ((float) samplesSinceEdge > 2.5f * period)
                unlockMesh (ch);
            else
                fraction = (double) samplesSinceEdge / (double) period;
        }

        const bool locked = ch.flagB != 0;
        const double edgeCount = (double) ch.auxF.asUint() + fraction;
        for (int l = 0; l < 4; ++l)
        {
            const float* knobs = p + 3 * l; // ratio, phase, width
            const int index = roundedIndex (readInputChannel (m.inputs[(size_t) (3 + l)], c) + knobs[0], 0, 10);
            const double x = (double) std::clamp (knobs[1], 0.0f, 1.0f) + (double) meshRatios[index] * edgeCount;
            const bool high = locked && running && (x - std::floor (x)) < (double) std::clamp (knobs[2], 0.01f, 0.99f);
            m.outputs[(size_t) l].voltages[c] = gateVolts (high);
        }

        m.outputs[4].voltages[c] = gateVolts (locked);
        m.outputs[5].voltages[c] = stepPulse (ch.auxD.bits);

        if (c == 0)
            storeReadout (m.readoutWord(), locked ? (float) (m.engine.sampleRate * 60.0 / (double) period) : 0.0f);

        countUp (samplesSinceEdge, maxCount32);
        ch.auxG.setUint (samplesSinceEdge);
    }
}

} // namespace vemla::orvek
