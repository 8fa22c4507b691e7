// The rhythm lattice and the state river. Both read their parameters raw every sample; rounding
// takes halves away from zero (std::lround).

#include "modules/RhythmLatticeAndStateRiver.h"

#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/GatePulses.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SlotRandom.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// The lane number is added to the two CV bases, which lie four apart, so a fifth lane would read
// its fill CV from the first rotate input.
enum LatticeInput
{
    clockInput = 0,
    resetInput = 1,
    runInput = 2,
    firstFillCvInput = 3,
    firstRotateCvInput = 7,
};

// Outputs below this are the lane gates; the CYCLE pulses follow in the same lane order.
constexpr int firstCycleOutput = 4;

int roundToInt (float x) noexcept
{
    return (int) std::lround (x);
}

// One counted clock of lane k: advance its step, fire CYCLE on step 0 and open the gate on a hit
// that passes the chance. The slot's generator steps once per lane, hit or not.
void advanceLane (ModuleContext& m, RhythmLatticeState& lattice, int k, double gateSamples,
                  std::uint32_t cycleSamples) noexcept
{
    // Each lane owns four parameters in a row: steps, fills, rotation and chance.
    const auto* p = m.slot.parameters + 4 * k;
    const std::int64_t steps = std::clamp (roundToInt (p[0]), 1, 16);
    // CV and knob are summed before rounding. 5 V adds 8 fills and 10 V adds 16, the longest
    // pattern; the result cannot exceed the step count.
    const std::int64_t fills = std::clamp (
        (std::int64_t) roundToInt (1.6f * readInputChannel (m.inputs[(size_t) (firstFillCvInput + k)], 0) + p[1]),
        std::int64_t{ 0 }, steps);
    const std::int64_t x = roundToInt (1.5f * readInputChannel (m.inputs[(size_t) (firstRotateCvInput + k)], 0) + p[2]);
    // The second modulo makes negative values wrap: -3 with 8 steps gives 5. Three fills on 8
    // steps hit positions 0, 3 and 6 without rotation, and 2, 5 and 7 with a rotation of 1.
    const std::int64_t rotation = ((x % steps) + steps) % steps;

    auto& position = lattice.stepPosition[k];
    // After a reset the first clock lands on step 0 and so fires CYCLE. If the pattern was
    // shortened to 8 while at position 12, the next step is 13 mod 8 = 5.
    position = position == noLatticeStep ? 0 : (position + 1) % steps;
    if (position == 0)
        channelStateAt (m.slot, k).auxD.setUint (cycleSamples);

    // Euclidean spread: step i is a hit when (fills x i) mod steps < fills.
    const bool hit = fills >= 1 && (fills * (position + rotation)) % steps < fills;

    m.slot.random = xorshiftStep (m.slot.random);
    const float draw = (float) (m.slot.random & 0xFFFFFFu) * 0x1.0p-24f;
    // The draw stays below 1, so full chance lets every hit through. A new hit restarts the gate
    // time rather than adding to it.
    if (hit && draw < std::clamp (p[3], 0.0f, 1.0f))
        lattice.gateSamplesLeft[k] = gateSamples;
}
} // namespace

//==============================================================================
void processRhythmLattice (ModuleContext& m) noexcept
{
    auto& lattice = m.slot.state<RhythmLatticeState>();

    // Counting starts after the first clock and stops at the largest value, so a very long pause
    // cannot wrap round to a short period.
    if (lattice.clockSeen && lattice.samplesSinceEdge != std::numeric_limits<std::uint64_t>::max())
        ++lattice.samplesSinceEdge;

    const bool clockEdge = risingEdge (readInputChannel (m.inputs[clockInput], 0), lattice.previousClock);
    const bool resetEdge = risingEdge (readInputChannel (m.inputs[resetInput], 0), lattice.previousReset);
    const bool running = m.inputs[runInput].flag == 0 || isGateHigh (readInputChannel (m.inputs[runInput], 0));

    // Reset is handled before the clock, so when both rise on one sample the lanes play step 0 at
    // once.
    if (resetEdge)
    {
        for (int k = 0; k < rhythmLatticeLanes; ++k)
        {
            lattice.stepPosition[k] = noLatticeStep;
            lattice.gateSamplesLeft[k] = 0.0;
            channelStateAt (m.slot, k).auxD.setUint (0);
        }
    }

    if (clockEdge)
    {
        // The first clock has nothing to measure against. The period is also updated while
        // stopped, so gates have the right length as soon as the lattice runs again.
        if (lattice.clockSeen && lattice.samplesSinceEdge != 0)
            lattice.periodSamples = (double) lattice.samplesSinceEdge;
        lattice.clockSeen = true;
        lattice.samplesSinceEdge = 0;

        if (running)
        {
            // Before a period is measured the gates last half of an eighth of a second.
            const double period = lattice.periodSamples > 0.0 ? lattice.periodSamples : m.engine.sampleRate * 0.125;
            // Clocks 24,000 samples apart give gates of 12,000; the lower bound keeps a gate at
            // least one sample long.
            const double gateSamples = std::max (1.0, std::round (0.5 * period));
            const auto cycleSamples = roundedPulseSamples (0.001, m.engine.sampleRate);
            for (int k = 0; k < rhythmLatticeLanes; ++k)
                advanceLane (m, lattice, k, gateSamples, cycleSamples);
        }
    }

    // Stopping ends gates and pulses at once but keeps the step positions, so the pattern
    // continues from where it stood.
    if (! running)
    {
        for (int k = 0; k < rhythmLatticeLanes; ++k)
        {
            lattice.gateSamplesLeft[k] = 0.0;
            channelStateAt (m.slot, k).auxD.setUint (0);
        }
    }

    for (int k = 0; k < rhythmLatticeLanes; ++k)
    {
        auto& gateLeft = lattice.gateSamplesLeft[k];
        // The gate is written before the count drops, so a gate of N samples is high for exactly
        // N.
        m.outputs[(size_t) k].voltages[0] = gateVolts (gateLeft > 0.0);
        gateLeft = std::max (0.0, gateLeft - 1.0);
        m.outputs[(size_t) (firstCycleOutput + k)].voltages[0] = stepPulse (channelStateAt (m.slot, k).auxD.bits);
    }

    const auto laneA = lattice.stepPosition[0];
    // The readout counts lane A's steps from 1 and shows 0 before the first clock after a reset.
    storeReadout (m.readoutWord(), laneA == noLatticeStep ? 0.0f : (float) (laneA + 1));
}

//==============================================================================
void processStateRiver (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4, 5, 6, 7 }, count);

    const float threshold = std::clamp (p[0], 0.1f, 10.0f);
    const int length = std::clamp (roundToInt (p[1]), 1, 8);
    // A length of 3 gives binary 111.
    const std::uint32_t mask = (1u << length) - 1u;
    const bool towardsFirstStage = p[2] >= 0.5f;
    const bool loop = p[3] >= 0.5f;

    for (int n = 0; n < count; ++n)
    {
        auto& channel = channelStateAt (m.slot, n);
        auto stages = channel.auxF.asUint(); // bit k is stage k + 1
        const float clock = readInputChannel (m.inputs[1], n);

        // Reset works by level: while it is held the register stays empty and clocks do not shift
        // it.
        if (readInputChannel (m.inputs[2], n) >= threshold)
        {
            stages = 0;
        }
        else
        {
            stages &= mask; // a shortened register drops the stages beyond its length
            if (clock >= threshold && channel.lastInputA < threshold)
            {
                const std::uint32_t data = readInputChannel (m.inputs[0], n) >= threshold ? 1u : 0u;
                if (towardsFirstStage)
                {
                    // The stage leaving at the low end is combined by exclusive or with the data
                    // and enters at the top. With length 4, loop on and no data, 0001 becomes
                    // 1000; with data high the two cancel and it becomes 0000. The shift has
                    // emptied the top bit, so the addition cannot carry.
                    const std::uint32_t fedBack = loop ? (stages & 1u) : 0u;
                    stages = (stages >> 1) + ((data ^ fedBack) << (length - 1));
                }
                else
                {
                    // The other direction feeds back the last stage: with length 4, loop on and no
                    // data, 1001 becomes 0011. The mask drops the bit pushed past the length.
                    const std::uint32_t fedBack = loop ? ((stages >> (length - 1)) & 1u) : 0u;
                    stages = ((stages << 1) + (data ^ fedBack)) & mask;
                }
            }
        }
        // Stored during a reset too, so a clock that rose while reset was held does not shift the
        // register on release.
        channel.lastInputA = clock;
        channel.auxF.setUint (stages);

        // The loop writes all eight outputs, so stages past the length read low.
        for (int k = 0; k < 8; ++k)
            m.outputs[(size_t) k].voltages[n] = gateVolts (k < length && ((stages >> k) & 1u) != 0);
    }
}

} // namespace vemla::orvek
