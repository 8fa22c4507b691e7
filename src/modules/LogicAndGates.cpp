// The logic and gate types. Parameters are read raw every sample; every gate output is 10 V or
// 0 V, and the pulses of memory-gates and window-scout last 1 ms.

#include "modules/LogicAndGates.h"

#include "engine/TimingConstants.h"
#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/GatePulses.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/SlotRandom.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

// Turns voltages into gates and pulses by comparing them with thresholds and carrying memory per
// channel from one sample to the next. Each process function handles one sample: it sets the
// channel counts of its outputs, decides the new state from the stored one and writes the outputs.
// The memory sits in the slot's own state struct or in the general-purpose fields of the channel
// state, where the four decision routers share a channel through separate fields and bits. An edge
// exists only against a stored value, so that value has to be refreshed after the comparison, even
// in samples where nothing fires.
float DecisionTriggerRef::get() const noexcept
{
    switch (router)
    {
    case 0:
        return channel.lastInputA;
    case 1:
        return channel.lastInputB;
    case 2:
        return channel.auxB;
    default:
        return channel.auxE.asFloat();
    }
}

// Has to mirror get case for case; otherwise a router would compare its trigger with another
// router's value. Router 3 takes the default branch in both.
void DecisionTriggerRef::set (float volts) noexcept
{
    switch (router)
    {
    case 0:
        channel.lastInputA = volts;
        break;
    case 1:
        channel.lastInputB = volts;
        break;
    case 2:
        channel.auxB = volts;
        break;
    default:
        channel.auxE.setFloat (volts);
        break;
    }
}

void processLogicArray (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3 }, count);

    // The hysteresis is the width of the band around the threshold, so half of it on each side.
    const float halfBand = std::max (p[1], 0.0f) * 0.5f;
    float readoutThreshold = 0.0f;

    for (int n = 0; n < count; ++n)
    {
        auto& c = channelStateAt (m.slot, n);
        const float threshold = std::clamp (readInputChannel (m.inputs[2], n) + p[0], -10.0f, 10.0f);
        // With a threshold of 1 V and a hysteresis of 0.4 V, halfBand is 0.2: an input that is off
        // turns on at 1.2 V, and one that is on turns off at 0.8 V. Between the two the stored
        // flag decides.
        const bool a = schmittTest (threshold, halfBand, c.flagA != 0, readInputChannel (m.inputs[0], n));
        const bool b = schmittTest (threshold, halfBand, c.flagB != 0, readInputChannel (m.inputs[1], n));
        c.flagA = a ? 1 : 0;
        c.flagB = b ? 1 : 0;

        m.outputs[0].voltages[n] = gateVolts (a && b);
        m.outputs[1].voltages[n] = gateVolts (a || b);
        // Unequal flags make this the exclusive or; the output after it inverts A alone and
        // ignores B.
        m.outputs[2].voltages[n] = gateVolts (a != b);
        m.outputs[3].voltages[n] = gateVolts (! a);

        if (n == 0)
            readoutThreshold = threshold;
    }
    storeReadout (m.readoutWord(), readoutThreshold);
}

// Runs two independent flip-flops through the same code: section 0 uses ports 0 to 2 and
// parameters 0 and 1, section 1 uses ports 3 to 5 and parameters 2 and 3. Each section has its own
// channel count.
void processMemoryGates (ModuleContext& m) noexcept
{
    enum Mode
    {
        toggle,
        setReset,
        clockedData,
    };

    const auto* p = m.slot.parameters;
    auto& memory = m.slot.state<MemoryGatesState>();
    const auto changePulse = (std::uint32_t) m.engine.timing.samples1ms;

    for (int section = 0; section < 2; ++section)
    {
        const int in = section * 3, out = section * 3;
        const auto& clockIn = m.inputs[(size_t) in];
        const auto& dataIn = m.inputs[(size_t) in + 1];
        const auto& resetIn = m.inputs[(size_t) in + 2];
        const int mode = (int) std::clamp (std::lround (p[section * 2]), 0L, 2L);
        const float threshold = p[section * 2 + 1];
        // Matters only in toggle mode: without a data cable each clock edge flips the state, with
        // one the edge counts only while data is high.
        const bool dataConnected = dataIn.flag != 0;

        const int count = polyphonicChannelCount (m.inputs, { in, in + 1, in + 2 });
        setOutputChannels (m.outputs, { out, out + 1, out + 2 }, count);

        for (int n = 0; n < count; ++n)
        {
            const float clock = readInputChannel (clockIn, n);
            const bool dataHigh = readInputChannel (dataIn, n) >= threshold;
            // Going from 0.9 V to 1.2 V at a threshold of 1 V is an edge, staying at 1.2 V is not.
            // As the stored value is a voltage and not a flag, moving the threshold across a
            // steady clock makes no edge.
            const bool clockEdge = clock >= threshold && memory.previousClock[section][n] < threshold;
            // Stored during a reset as well, so a clock that rose while reset was held does not
            // fire once it is released.
            memory.previousClock[section][n] = clock;

            const bool wasOn = memory.q[section][n] != 0;
            bool on = wasOn;
            // Reset acts by level and is tested first, so it beats a clock edge in the same sample
            // and wins over high data in setReset mode. That mode ignores the clock, and
            // clockedData copies data only on an edge.
            if (readInputChannel (resetIn, n) >= threshold)
                on = false;
            else if (mode == toggle)
                on = clockEdge && (! dataConnected || dataHigh) ? ! wasOn : wasOn;
            else if (mode == setReset)
                on = dataHigh ? true : wasOn;
            else if (clockEdge)
                on = dataHigh;

            // A change in either direction starts the pulse, including one made by reset. A
            // further change while it runs reloads the full length, so the two pulses merge into
            // one.
            if (on != wasOn)
                memory.changeSamplesLeft[section][n] = changePulse;
            memory.q[section][n] = on ? 1 : 0;

            m.outputs[(size_t) out].voltages[n] = gateVolts (on);
            m.outputs[(size_t) out + 1].voltages[n] = gateVolts (! on);
            m.outputs[(size_t) out + 2].voltages[n] = stepPulse (memory.changeSamplesLeft[section][n]);
        }
    }
}

void processGateJury (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& jury = m.slot.state<GateJuryState>();
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3, 4 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4, 5 }, count);

    const float hysteresis = std::clamp (p[1], 0.0f, 2.0f);
    int readoutVotes = 0;

    for (int n = 0; n < count; ++n)
    {
        // The lower limit of 0.1 V keeps an input resting at 0 V from starting a vote.
        const float threshold = std::clamp (readInputChannel (m.inputs[4], n) + p[0], 0.1f, 10.0f);
        auto votes = jury.votes[n];
        int on = 0;
        for (int i = 0; i < 4; ++i)
        {
            const auto bit = (std::uint8_t) (1u << i);
            const float x = readInputChannel (m.inputs[(size_t) i], n);
            // The hysteresis lies wholly below the threshold: at 5 V with a hysteresis of 1 V, a
            // vote starts at 5 V and lasts down to 4 V.
            const bool vote = (votes & bit) != 0 ? x >= threshold - hysteresis : x >= threshold;
            // Only bit i changes, so votes of 0101 become 0111 when input 1 turns on.
            votes = (std::uint8_t) (vote ? votes | bit : votes & ~bit);
            on += vote ? 1 : 0;
        }
        jury.votes[n] = votes;

        // Each vote is worth 2.5 V. Three votes give 7.5 V here and raise outputs 1, 2 and 3 as
        // well as the odd-count output 5, while output 4 waits for all four.
        m.outputs[0].voltages[n] = 2.5f * (float) on;
        m.outputs[1].voltages[n] = gateVolts (on >= 1);
        m.outputs[2].voltages[n] = gateVolts (on >= 2);
        m.outputs[3].voltages[n] = gateVolts (on >= 3);
        m.outputs[4].voltages[n] = gateVolts (on == 4);
        m.outputs[5].voltages[n] = gateVolts (on % 2 == 1);

        if (n == 0)
            readoutVotes = on;
    }
    storeReadout (m.readoutWord(), (float) readoutVotes);
}

// The channel state holds the last taken signal in auxA, the current zone in auxC, and the samples
// left of the enter and exit pulses in auxD and auxF.
void processWindowScout (ModuleContext& m) noexcept
{
    enum Zone : std::int32_t
    {
        below = 0,
        inside = 1,
        above = 2,
    };

    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4, 5 }, count);

    const bool sampled = m.inputs[1].flag != 0;
    const float hysteresisLimit = std::clamp (p[2], 0.0f, 2.0f);
    const auto transitionPulse = (std::uint32_t) m.engine.timing.samples1ms;
    float readoutSignal = 0.0f;

    for (int n = 0; n < count; ++n)
    {
        auto& c = channelStateAt (m.slot, n);
        const float signal = readInputChannel (m.inputs[0], n);
        const bool sampleEdge = risingEdge (readInputChannel (m.inputs[1], n), c.lastInputA);
        // Without a cable in the sample input the held value follows the signal. With one it
        // changes only on an edge, but the zone below is still worked out every sample, because
        // the bounds can move under a held value.
        if (! sampled || sampleEdge)
            c.auxA = signal;

        const float lowBound = std::clamp (readInputChannel (m.inputs[2], n) + p[0], -20.0f, 20.0f);
        const float highBound = std::clamp (readInputChannel (m.inputs[3], n) + p[1], -20.0f, 20.0f);
        // The bounds may arrive in either order: 3 V and -1 V give a window from -1 to 3.
        const float hi = std::max (lowBound, highBound), lo = std::min (lowBound, highBound);
        const float width = hi - lo;
        const float x = clampFinite (c.auxA, -20.0f, 20.0f);

        // Never more than just under half the window, so the two bands cannot overlap.
        const float h = std::min (0.49f * width, hysteresisLimit);
        const auto from = c.auxC.asInt();
        std::int32_t zone;
        // Each boundary has a band of h on both sides, and the zone changes only past its far
        // edge. With lo 0, hi 4 and h 0.5, below becomes inside at 0.5 V, and inside becomes below
        // under -0.5 V. The nested tests let a jump to 5 V go straight from below to above.
        switch (from)
        {
        case below:
            zone = x >= lo + h ? (x > hi + h ? above : inside) : below;
            break;
        case inside:
            zone = x < lo - h ? below : (x > hi + h ? above : inside);
            break;
        case above:
            zone = x <= hi - h ? (x < lo - h ? below : inside) : above;
            break;
        default: // not yet classified
            zone = x < lo ? below : (x > hi ? above : inside);
            break;
        }
        // A channel not yet classified fires nothing. Leaving the window starts the exit pulse and
        // arriving from either side the enter pulse; a jump right across it starts neither.
        if (from >= below && from <= above && zone != from)
        {
            if (from == inside)
                c.auxF.setUint (transitionPulse);
            else if (zone == inside)
                c.auxD.setUint (transitionPulse);
        }
        c.auxC.setInt (zone);

        // The counters pass through locals because the fields are reached by accessors. What
        // stepPulse leaves in them has to be written back below, or the pulses would not run out.
        auto enterLeft = c.auxD.asUint(), exitLeft = c.auxF.asUint();
        m.outputs[0].voltages[n] = gateVolts (zone == below);
        m.outputs[1].voltages[n] = gateVolts (zone == inside);
        m.outputs[2].voltages[n] = gateVolts (zone == above);
        m.outputs[3].voltages[n] = stepPulse (enterLeft);
        m.outputs[4].voltages[n] = stepPulse (exitLeft);
        c.auxD.setUint (enterLeft);
        c.auxF.setUint (exitLeft);

        float position;
        // With lo 0 and hi 4, 1 V gives 2.5 V, and signals outside the window stay at 0 or 10 V.
        // The hysteresis plays no part here. A window of almost no width would make the division
        // blow up, so it turns into a step at hi.
        if (width > 0.000001f)
            position = 10.0f * std::clamp ((x - lo) / width, 0.0f, 1.0f);
        else
            position = x >= hi ? 10.0f : 0.0f;
        m.outputs[5].voltages[n] = position;

        if (n == 0)
            readoutSignal = x;
    }
    storeReadout (m.readoutWord(), readoutSignal);
}

void processEdgeLantern (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& lanes = m.slot.state<EdgeLanternState>();
    const float threshold = std::clamp (p[0], 0.1f, 5.0f);
    const auto pulseLength =
        (std::uint32_t) samplesForDuration ((double) std::clamp (p[1], 0.001f, 1.0f), m.engine.sampleRate);
    const auto& resetIn = m.inputs[4];

    // Lane 2, for example, reads input 2 and writes outputs 2, 6 and 10; the reset on input 4
    // serves all lanes and is included in each lane's channel count.
    for (int lane = 0; lane < 4; ++lane)
    {
        const int count = polyphonicChannelCount (m.inputs, { lane, 4 });
        setOutputChannels (m.outputs, { lane, lane + 4, lane + 8 }, count);

        for (int n = 0; n < count; ++n)
        {
            auto& rise = lanes.riseSamplesLeft[lane][n];
            auto& fall = lanes.fallSamplesLeft[lane][n];
            const bool high = readInputChannel (m.inputs[(size_t) lane], n) >= threshold;

            // A held reset follows the input without pulses.
            if (isGateHigh (readInputChannel (resetIn, n)))
            {
                rise = fall = 0;
            }
            else if (high != (lanes.level[lane][n] >= 0.5f))
            {
                // The two counters are independent, so a short gate can leave its rise and fall
                // pulses running side by side.
                if (high)
                    rise = pulseLength;
                else
                    fall = pulseLength;
            }
            // Stored during a reset too, so releasing the reset fires nothing until the input next
            // changes.
            lanes.level[lane][n] = high ? 1.0f : 0.0f;

            // Taken before stepPulse touches the counters, so this gate covers the same samples as
            // the pulses.
            const bool changing = rise != 0 || fall != 0;
            m.outputs[(size_t) lane].voltages[n] = stepPulse (rise);
            m.outputs[(size_t) lane + 4].voltages[n] = stepPulse (fall);
            m.outputs[(size_t) lane + 8].voltages[n] = gateVolts (changing);
        }
    }
}

void processDecisionMesh (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    int counts[4];
    for (int router = 0; router < 4; ++router)
        counts[router] = polyphonicChannelCount (m.inputs, { router * 2, router * 2 + 1 });

    // One shared toss per sample in which any router fires, drawn before the private ones.
    bool anyEdge = false;
    // This pass only reads the stored triggers. If it updated them, the routing loop below would
    // find no edge left to act on.
    for (int router = 0; router < 4 && ! anyEdge; ++router)
        for (int n = 0; n < counts[router] && ! anyEdge; ++n)
            anyEdge = isGateHigh (readInputChannel (m.inputs[(size_t) router * 2], n)) &&
                      ! isGateHigh (decisionOutputRef (channelStateAt (m.slot, n), router).get());
    // Samples without an edge draw nothing and leave the random sequence where it was. The 0.5
    // then goes unused, as no router decides.
    const float shared = anyEdge ? nextRandomUnipolar (m.slot.random) : 0.5f;

    const float correlation = std::clamp (p[8], -1.0f, 1.0f);
    const float weight = std::fabs (correlation);

    for (int router = 0; router < 4; ++router)
    {
        const int count = counts[router];
        setOutputChannels (m.outputs, { router * 2, router * 2 + 1 }, count);
        // Negative correlation mirrors the shared toss for B and D, so they oppose A and C.
        const float sharedHere = correlation < 0.0f && (router == 1 || router == 3) ? 1.0f - shared : shared;
        const auto bit = 1u << router;

        for (int n = 0; n < count; ++n)
        {
            auto& c = channelStateAt (m.slot, n);
            auto previous = decisionOutputRef (c, router);
            const float trigger = readInputChannel (m.inputs[(size_t) router * 2], n);

            if (isGateHigh (trigger) && ! isGateHigh (previous.get()))
            {
                const float probabilityCv = readInputChannel (m.inputs[(size_t) router * 2 + 1], n);
                // A chance of 0.5 with 5 V of CV at depth 0.5 becomes 0.5 + 5 x 0.1 x 0.5 = 0.75.
                const float chance = std::clamp (probabilityCv * 0.1f * p[router * 2 + 1] + p[router * 2], 0.0f, 1.0f);
                const float own = nextRandomUnipolar (m.slot.random);
                // At weight 0 each router and channel follows its own toss, at weight 1 the shared
                // one alone. An own toss of 0.2 and a shared one of 0.8 at weight 0.5 blend to
                // 0.5, a yes for any chance above that. The strict comparison keeps a chance of 0
                // from passing.
                const bool yes = own * (1.0f - weight) + sharedHere * weight < chance;
                // The verdict stays in this router's bit until its next edge, so a CV that moves
                // during a trigger cannot switch the output halfway.
                c.auxF.setUint (yes ? c.auxF.asUint() | bit : c.auxF.asUint() & ~bit);
            }
            // Low values have to be stored as well, or the next rise would not count as an edge.
            previous.set (trigger);

            const bool high = isGateHigh (trigger);
            const bool yes = (c.auxF.asUint() & bit) != 0;
            // The verdict outlives its trigger, so both outputs also need the trigger to be high;
            // while it is, exactly one of them is on.
            m.outputs[(size_t) router * 2].voltages[n] = gateVolts (high && yes);
            m.outputs[(size_t) router * 2 + 1].voltages[n] = gateVolts (high && ! yes);
        }
    }
}

} // namespace vemla::orvek
