// The logic and gate types rendered through the rig with scripted input voltages: switching
// points and hysteresis, flip-flop modes, votes, window zones and their pulses, edge pulses and
// probability routing, each timed in samples, with channel counts and readouts.

#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// A module with a scripted source on every input and every output watched; step() renders one
// sample with the inputs as last set and returns what each output gave in it.
struct Bench
{
    // Members are constructed in the order of declaration: the source needs the rig, and the
    // module is added to that same rig. Moving rig below either of them would use it before it
    // exists.
    Rig rig;
    TestSource source;
    std::uint32_t module;
    // Position o holds the recording handle for output o. Recordings are looked up through this
    // list, not by output number.
    std::vector<int> watches;

    // Only the listed inputs are patched. Some types treat an unplugged input differently from one
    // at 0 V, so a test chooses its connections as deliberately as its voltages.
    Bench (ModuleType type, std::initializer_list<int> connectedInputs, double sampleRate = 48000.0)
        : rig (sampleRate), source (rig), module (rig.add (type))
    {
        for (int input : connectedInputs)
            rig.connect (source.id(), input, module, input);
        for (int o = 0; o < RackEngine::outputCountOf (type); ++o)
            watches.push_back (rig.watch (module, o));
        rig.apply();
    }

    // Puts one voltage on the given number of channels. The overload below takes one voltage per
    // channel, and the list's length sets the channel count.
    void set (int input, float volts, int channels = 1) { source.set (input, volts, channels); }
    void set (int input, std::initializer_list<float> volts) { source.set (input, volts); }
    void parameter (int index, float value) { rig.setParameter (module, index, value); }

    Recording render (std::int64_t samples) { return rig.renderSamples (samples); }

    // Output voltages (channel n) of one rendered sample.
    std::vector<float> step (int channel = 0)
    {
        auto out = rig.renderSamples (1);
        std::vector<float> volts;
        for (int w : watches)
            volts.push_back (out.voltages (w, channel).back());
        return volts;
    }

    float readout() { return readoutOf (rig, module); }
};

// An exact comparison: a gate has to give 10 V precisely, and any other voltage counts as not
// high.
bool high (float volts)
{
    return volts == 10.0f;
}

// Samples from the start of a recording while an output stays at 10 V.
std::size_t pulseLength (const std::vector<float>& volts, std::size_t from = 0)
{
    // Gives 0 if the sample at `from` is not already high, so a pulse that starts late is not
    // found. A pulse still running at the end of the recording counts only up to that end.
    std::size_t i = from;
    while (i < volts.size() && volts[i] == 10.0f)
        ++i;
    return i - from;
}
} // namespace

//==============================================================================
TEST (LogicAndGatesLogicArray, SwitchesOnAboveAndOffBelowTheHysteresisBand)
{
    // Threshold 2 V, hysteresis 0.2 V: on at 2.1 V, off at 1.9 V or below.
    struct Step
    {
        float volts;
        bool on;
    };
    // The sequence matters because the same band gives both answers: 2.05 V is off when reached
    // from 0 V, while 1.95 V and 1.91 V stay on after 2.1 V. Both switching points belong to the
    // new state, so exactly 2.1 V turns on and exactly 1.9 V turns off.
    const Step steps[] = { { 0.0f, false }, { 2.05f, false }, { 2.1f, true }, { 1.95f, true },  { 1.91f, true },
                           { 1.9f, false }, { 2.09f, false }, { 2.1f, true }, { -10.0f, false } };
    // One bench serves all steps, since the hysteresis needs the state left by the step before.
    Bench bench (ModuleType::logicArray, { 0 });
    for (auto& s : steps)
    {
        bench.set (0, s.volts);
        const auto out = bench.step();
        EXPECT_EQ (high (out[3]), ! s.on) << s.volts; // NOT A
        EXPECT_EQ (high (out[1]), s.on) << s.volts;   // OR, with B at 0 V
    }
}

TEST (LogicAndGatesLogicArray, GivesTheTruthTableAndReadsTheThresholdWithItsCv)
{
    // The threshold is 2 V plus its CV, limited to 10 V either way: 2 + 4 = 6, 2 - 8 = -6, and 2 +
    // 20 stops at 10. The readout shows that final threshold.
    struct Case
    {
        float a, b, thresholdCv;
        bool andOn, orOn, xorOn, notAOn;
        float readout;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, false, false, false, true, 2.0f },   { 5.0f, 0.0f, 0.0f, false, true, true, false, 2.0f },
        { 0.0f, 5.0f, 0.0f, false, true, true, true, 2.0f },     { 5.0f, 5.0f, 0.0f, true, true, false, false, 2.0f },
        { 5.0f, 5.0f, 4.0f, false, false, false, true, 6.0f },   // threshold 6 V: both below
        { -3.0f, 0.0f, -8.0f, true, true, false, false, -6.0f }, // threshold -6 V: both above
        { 9.0f, 9.0f, 20.0f, false, false, false, true, 10.0f }, // clamped to 10 V
    };
    for (auto& c : cases)
    {
        // A new bench for each case starts both inputs from off, so no state held by the
        // hysteresis decides a result.
        Bench bench (ModuleType::logicArray, { 0, 1, 2 });
        bench.set (0, c.a);
        bench.set (1, c.b);
        bench.set (2, c.thresholdCv);
        const auto out = bench.step();
        SCOPED_TRACE (::testing::Message() << c.a << " " << c.b << " cv " << c.thresholdCv);
        EXPECT_EQ (out[0], c.andOn ? 10.0f : 0.0f);
        EXPECT_EQ (out[1], c.orOn ? 10.0f : 0.0f);
        EXPECT_EQ (out[2], c.xorOn ? 10.0f : 0.0f);
        EXPECT_EQ (out[3], c.notAOn ? 10.0f : 0.0f);
        EXPECT_FLOAT_EQ (bench.readout(), c.readout);
    }
}

TEST (LogicAndGatesLogicArray, RunsTheWidestInputsChannelsWithEachChannelsOwnState)
{
    Bench bench (ModuleType::logicArray, { 0, 1, 2 });
    bench.set (0, { 0.0f, 5.0f, 1.0f });
    // B has a single channel, yet its 5 V has to count for all three channels of A.
    bench.set (1, 5.0f);
    bench.set (2, { 0.0f, 0.0f, -2.0f }); // channel 2's threshold is 0 V
    auto out = bench.render (1);
    for (std::size_t w = 0; w < 4; ++w)
        EXPECT_EQ (out.channelCounts (bench.watches[w]).back(), 3) << w;
    // Channel 0 fails because A is at 0 V. Channel 1 has 5 V on both inputs against 2 V. Channel 2
    // has only 1 V on A, which is enough against its own threshold of 0 V but would not be against
    // 2 V.
    const bool expectedAnd[] = { false, true, true };
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ (high (out.voltages (bench.watches[0], n).back()), expectedAnd[n]) << n;
}

//==============================================================================
TEST (LogicAndGatesMemoryGates, ToggleHalvesTheClockUnlessThePluggedDataIsLow)
{
    // An unplugged data input acts as high, while one plugged at 0 V stops the toggling. The first
    // and last cases have the same voltage and differ only in the cable.
    struct Case
    {
        const char* name;
        bool dataPlugged;
        float dataVolts;
        int expectedToggles;
    };
    const Case cases[] = {
        { "data unplugged", false, 0.0f, 8 },
        { "data plugged high", true, 5.0f, 8 },
        { "data plugged low", true, 0.0f, 0 },
    };
    for (auto& c : cases)
    {
        // The cable itself is part of the case, so input 1 is connected only when the case asks
        // for it.
        Bench bench (ModuleType::memoryGates,
                     c.dataPlugged ? std::initializer_list<int>{ 0, 1 } : std::initializer_list<int>{ 0 });
        bench.parameter (0, 0.0f); // A toggle
        if (c.dataPlugged)
            bench.set (1, c.dataVolts);
        std::vector<float> q;
        for (int i = 0; i < 160; ++i)
        {
            bench.set (0, (i / 10) % 2 == 1 ? 5.0f : 0.0f); // rises every 20 samples from sample 10
            q.push_back (bench.step()[0]);
        }
        // Counts every change of Q, up or down. The clock rises at samples 10, 30 and so on to
        // 150, which makes 8 edges and 8 changes, so Q runs at half the clock's rate.
        int toggles = 0;
        for (std::size_t i = 1; i < q.size(); ++i)
            toggles += q[i] != q[i - 1] ? 1 : 0;
        SCOPED_TRACE (c.name);
        EXPECT_EQ (toggles, c.expectedToggles);
        if (c.expectedToggles > 0)
        {
            EXPECT_EQ (q[9], 0.0f);
            EXPECT_EQ (q[10], 10.0f); // the edge's own sample
            // The second rising edge turns Q off again. The clock's fall at sample 20 must not
            // have changed it.
            EXPECT_EQ (q[30], 0.0f);
        }
    }
}

TEST (LogicAndGatesMemoryGates, SetResetAndClockedDataFollowTheirRules)
{
    // Per sample: clock, data, reset, then the expected Q.
    struct Step
    {
        float clock, data, reset;
        bool q;
    };
    // Data sets by level: with data held high, Q returns as soon as reset drops, without a new
    // edge. Reset wins while both are high, and the clock has no effect in this mode.
    const Step setReset[] = {
        { 0, 0, 0, false }, { 0, 5, 0, true }, { 0, 0, 0, true },  { 5, 0, 0, true },  { 0, 0, 5, false },
        { 0, 5, 5, false }, { 0, 5, 0, true }, { 0, 5, 5, false }, { 0, 0, 0, false },
    };
    // Q takes the data only at a rising clock, so the third step keeps Q on although data fell
    // while the clock stayed high. In the seventh, reset wins over the edge. In the eighth, reset
    // is gone but the clock never fell, so Q waits for the next rise in the last step.
    const Step clockedData[] = {
        { 0, 5, 0, false }, { 5, 5, 0, true },  { 5, 0, 0, true },  { 0, 0, 0, true },  { 5, 0, 0, false },
        { 0, 5, 0, false }, { 5, 5, 5, false }, { 5, 5, 0, false }, { 0, 5, 0, false }, { 5, 5, 0, true },
    };
    struct Case
    {
        const char* name;
        // A float because the mode arrives as an ordinary parameter value. 1.6 has to round to 2;
        // cutting it to 1 would select set-reset and fail the same table.
        float mode;
        const Step* steps;
        // The tables have different lengths and a pointer does not carry its size, so the count
        // travels beside it.
        std::size_t count;
    };
    const Case cases[] = { { "set-reset", 1.0f, setReset, std::size (setReset) },
                           { "clocked data", 2.0f, clockedData, std::size (clockedData) },
                           { "mode 1.6 rounds to clocked data", 1.6f, clockedData, std::size (clockedData) } };
    for (auto& c : cases)
    {
        // Section B, so its own inputs 3..5 and outputs 3..5 are the ones that move.
        Bench bench (ModuleType::memoryGates, { 3, 4, 5 });
        // Parameter 2 is section B's mode, as parameter 0 is section A's.
        bench.parameter (2, c.mode);
        for (std::size_t i = 0; i < c.count; ++i)
        {
            const auto& s = c.steps[i];
            bench.set (3, s.clock);
            bench.set (4, s.data);
            bench.set (5, s.reset);
            const auto out = bench.step();
            SCOPED_TRACE (::testing::Message() << c.name << " step " << i);
            // Outputs 3 and 4 are section B's Q and its inverse, so they have to differ in every
            // step, including the first, where nothing has been set yet.
            EXPECT_EQ (high (out[3]), s.q);
            EXPECT_EQ (high (out[4]), ! s.q);
            EXPECT_EQ (out[0], 0.0f); // section A untouched: Q off
        }
    }
}

TEST (LogicAndGatesMemoryGates, DetectsClockEdgesAtItsOwnThreshold)
{
    Bench bench (ModuleType::memoryGates, { 0 });
    bench.parameter (0, 0.0f);
    // Parameter 1 is section A's threshold.
    bench.parameter (1, 0.8f);
    bench.set (0, 0.5f);
    EXPECT_EQ (bench.step()[0], 0.0f);
    bench.set (0, 0.9f); // below the 1 V gate level, above the section's threshold
    EXPECT_EQ (bench.step()[0], 10.0f);
    // Dropping just below 0.8 V makes the clock low again. Without this step the following 0.8 V
    // would continue the earlier high and give no edge.
    bench.set (0, 0.79f);
    bench.step();
    // The second edge toggles Q back off, so a result of 0 V here proves that the edge was seen.
    bench.set (0, 0.8f);
    EXPECT_EQ (bench.step()[0], 0.0f); // exactly at the threshold is high
}

TEST (LogicAndGatesMemoryGates, ChangePulseLastsOneMillisecondAtEveryRate)
{
    // The length is one thousandth of the rate in whole samples; 44.1 samples at 44.1 kHz come out
    // as 44.
    struct Case
    {
        double rate;
        std::size_t samples;
    };
    const Case cases[] = { { 48000.0, 48 }, { 44100.0, 44 }, { 8000.0, 8 }, { 96000.0, 96 } };
    for (auto& c : cases)
    {
        Bench bench (ModuleType::memoryGates, { 4 }, c.rate); // B: set-reset by default
        bench.set (4, 5.0f);
        // 400 samples are far more than the longest pulse of 96, so the recording always contains
        // the pulse's end.
        auto out = bench.render (400);
        const auto change = out.voltages (bench.watches[5]);
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (pulseLength (change), c.samples);
        // Searching from the expected end onward shows that the pulse does not come back while
        // data stays high.
        EXPECT_EQ (peak (change, c.samples), 0.0f);
        // Only the change output is a pulse. Q itself stays on after it has ended.
        EXPECT_EQ (out.voltages (bench.watches[3]).back(), 10.0f);
    }
}

TEST (LogicAndGatesMemoryGates, SectionsTakeTheirOwnInputsChannelCounts)
{
    Bench bench (ModuleType::memoryGates, { 1, 3 });
    bench.parameter (0, 1.0f); // A set-reset
    bench.set (1, { 5.0f, 0.0f, 5.0f, 0.0f });
    // Two channels at 0 V on B's clock: the voltage does nothing, but the width has to set the
    // count of section B's outputs without touching section A's four.
    bench.set (3, 0.0f, 2);
    auto out = bench.render (1);
    for (int o = 0; o < 3; ++o)
        EXPECT_EQ (out.channelCounts (bench.watches[(size_t) o]).back(), 4) << o;
    for (int o = 3; o < 6; ++o)
        EXPECT_EQ (out.channelCounts (bench.watches[(size_t) o]).back(), 2) << o;
    // In set-reset mode each channel of Q follows its own data voltage, which shows that the four
    // channels keep separate states.
    const float expectedQ[] = { 10.0f, 0.0f, 10.0f, 0.0f };
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ (out.voltages (bench.watches[0], n).back(), expectedQ[n]) << n;
}

//==============================================================================
TEST (LogicAndGatesGateJury, CountsVotesIntoLevelsAndGates)
{
    struct Case
    {
        float volts[4];
        int n;
    };
    // The last case mixes the limits: 1.9 V is just short of the 2 V threshold, 2.0 V counts
    // because the threshold is included, 10 V counts and -5 V does not, which makes 2 votes.
    const Case cases[] = {
        { { 0, 0, 0, 0 }, 0 }, { { 5, 0, 0, 0 }, 1 }, { { 0, 5, 0, 5 }, 2 },
        { { 5, 5, 5, 0 }, 3 }, { { 5, 5, 5, 5 }, 4 }, { { 1.9f, 2.0f, 10.0f, -5.0f }, 2 },
    };
    for (auto& c : cases)
    {
        Bench bench (ModuleType::gateJury, { 0, 1, 2, 3 });
        for (int i = 0; i < 4; ++i)
            bench.set (i, c.volts[i]);
        const auto out = bench.step();
        SCOPED_TRACE (c.n);
        // Each vote is worth 2.5 V, so four votes reach the full 10 V.
        EXPECT_FLOAT_EQ (out[0], 2.5f * (float) c.n);
        EXPECT_EQ (high (out[1]), c.n >= 1);
        EXPECT_EQ (high (out[2]), c.n >= 2);
        EXPECT_EQ (high (out[3]), c.n >= 3);
        // Outputs 1 to 3 mean at least that many votes, output 4 means all four, and output 5 is
        // on for an odd count, here 1 or 3.
        EXPECT_EQ (high (out[4]), c.n == 4);
        EXPECT_EQ (high (out[5]), c.n % 2 == 1);
        EXPECT_FLOAT_EQ (bench.readout(), (float) c.n);
    }
}

TEST (LogicAndGatesGateJury, HoldsAVoteDownToThresholdMinusHysteresis)
{
    // Threshold 2 V, hysteresis 0.2 V: on at 2 V, held down to 1.8 V.
    struct Step
    {
        float volts;
        bool on;
    };
    // The band lies wholly below the threshold, unlike the logic array's, which surrounds it. The
    // last step shows the memory: 1.9 V would hold a vote that is on but cannot start one after
    // 1.79 V ended it.
    const Step steps[] = { { 1.99f, false }, { 2.0f, true }, { 1.8f, true }, { 1.79f, false }, { 1.9f, false } };
    // Only one of the four voting inputs is patched, so the level can only be 0 V or one vote's
    // 2.5 V. The unplugged ones must not vote.
    Bench bench (ModuleType::gateJury, { 2 });
    for (auto& s : steps)
    {
        bench.set (2, s.volts);
        EXPECT_EQ (bench.step()[0], s.on ? 2.5f : 0.0f) << s.volts;
    }
}

TEST (LogicAndGatesGateJury, ThresholdCvIsClampedAndTheWidestInputSetsEveryOutput)
{
    Bench bench (ModuleType::gateJury, { 0, 4 });
    // Channel 0 sits exactly on the lower limit of 0.1 V and votes, channel 1 is just under it,
    // and channel 2 is just under the upper limit of 10 V. A threshold left unclamped would change
    // the outcome: -18 V would let channel 1 vote.
    bench.set (0, { 0.1f, 0.05f, 9.9f });
    bench.set (4, { -20.0f, -20.0f, 20.0f }); // thresholds 0.1, 0.1 and 10 V
    auto out = bench.render (1);
    for (std::size_t w = 0; w < 6; ++w)
        EXPECT_EQ (out.channelCounts (bench.watches[w]).back(), 3) << w;
    const float expectedCount[] = { 2.5f, 0.0f, 0.0f };
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ (out.voltages (bench.watches[0], n).back(), expectedCount[n]) << n;
}

//==============================================================================
namespace
{
// Indices of the window type's outputs. The first three double as zone numbers in the tests below,
// so they have to stay first and in this order.
enum Outputs
{
    below,
    inside,
    above,
    enter,
    exitPulse,
    position,
};
}

TEST (LogicAndGatesWindowScout, RisingSignalEntersAndLeavesPastTheHysteresis)
{
    // Low -1 V, high 1 V, hysteresis 0.1 V (the defaults): a rise from -2 V enters at -0.9 V
    // and leaves to above once beyond 1.1 V; a fall back enters at 0.9 V.
    struct Step
    {
        float volts;
        int zone;
        bool enters, exits;
    };
    // Both boundaries shift by 0.1 V depending on the current zone. From outside, the signal must
    // reach -0.9 V or 0.9 V to count as inside. Once inside, it has to go beyond 1.1 V or below
    // -1.1 V to leave, so exactly 1.1 V still counts as inside.
    const Step steps[] = {
        { -2.0f, below, false, false }, { -0.95f, below, false, false },  { -0.9f, inside, true, false },
        { 1.1f, inside, false, false }, { 1.11f, above, false, true },    { 0.91f, above, false, false },
        { 0.9f, inside, true, false },  { -1.05f, inside, false, false }, { -1.11f, below, false, true },
    };
    Bench bench (ModuleType::windowScout, { 0 });
    for (auto& s : steps)
    {
        bench.set (0, s.volts);
        const auto out = bench.step();
        // Each step stays 60 samples so the 48-sample pulses end between steps.
        const auto rest = bench.render (59);
        SCOPED_TRACE (s.volts);
        // Checks all three zone outputs, so exactly one of them may be high in any step.
        for (int z = below; z <= above; ++z)
            EXPECT_EQ (high (out[(size_t) z]), z == s.zone) << z;
        EXPECT_EQ (high (out[enter]), s.enters);
        EXPECT_EQ (high (out[exitPulse]), s.exits);
        // The step above already rendered the first sample of the 48-sample pulse, so 47 remain in
        // this recording.
        EXPECT_EQ (pulseLength (rest.voltages (bench.watches[enter])), s.enters ? 47u : 0u);
        EXPECT_EQ (pulseLength (rest.voltages (bench.watches[exitPulse])), s.exits ? 47u : 0u);
        EXPECT_FLOAT_EQ (bench.readout(), s.volts);
    }
}

TEST (LogicAndGatesWindowScout, FirstClassificationAndJumpsAcrossGiveNoPulse)
{
    Bench bench (ModuleType::windowScout, { 0 });
    // The first voltage places the signal inside without a previous zone to come from, so there is
    // nothing to enter and no pulse.
    bench.set (0, 0.0f);
    auto out = bench.step();
    EXPECT_TRUE (high (out[inside]));
    EXPECT_EQ (out[enter], 0.0f);

    bench.set (0, -5.0f);
    out = bench.step();
    EXPECT_TRUE (high (out[below]));
    EXPECT_TRUE (high (out[exitPulse]));
    // Lets the exit pulse from the previous jump run out. Without this wait its remaining samples
    // would still be high in the next step and look like a new pulse.
    bench.render (100);

    bench.set (0, 5.0f); // straight from below to above
    out = bench.step();
    EXPECT_TRUE (high (out[above]));
    EXPECT_EQ (out[enter], 0.0f);
    EXPECT_EQ (out[exitPulse], 0.0f);
}

TEST (LogicAndGatesWindowScout, PositionScalesAcrossTheWindowAndSwappedBoundsAreSorted)
{
    // Position runs from 0 V at the lower bound to 10 V at the upper and stops at both ends. For
    // 0.5 V between -1 V and 1 V it is 10 x 1.5 / 2 = 7.5 V. Bounds of 4 and 0 work as 0 to 4, so
    // 1 V gives 2.5 V. With equal bounds there is no width to scale over: position is 10 V from
    // the bound upward and 0 V below it.
    struct Case
    {
        float low, high, signal;
        float position;
        int zone;
    };
    const Case cases[] = {
        { -1.0f, 1.0f, 0.0f, 5.0f, inside }, { -1.0f, 1.0f, 0.5f, 7.5f, inside }, { -1.0f, 1.0f, -3.0f, 0.0f, below },
        { -1.0f, 1.0f, 3.0f, 10.0f, above }, { 4.0f, 0.0f, 1.0f, 2.5f, inside },  { 4.0f, 0.0f, -0.5f, 0.0f, below },
        { 2.0f, 2.0f, 2.0f, 10.0f, inside }, { 2.0f, 2.0f, 1.99f, 0.0f, below },  { 2.0f, 2.0f, 2.01f, 10.0f, above },
    };
    for (auto& c : cases)
    {
        // A new bench makes every case a first classification, so the plain bounds apply. That is
        // why 1.99 V and 2.01 V count as outside a window at exactly 2 V, although both are within
        // 0.1 V of it.
        Bench bench (ModuleType::windowScout, { 0 });
        bench.parameter (0, c.low);
        bench.parameter (1, c.high);
        bench.set (0, c.signal);
        const auto out = bench.step();
        SCOPED_TRACE (::testing::Message() << c.low << ".." << c.high << " at " << c.signal);
        EXPECT_FLOAT_EQ (out[position], c.position);
        EXPECT_TRUE (high (out[(size_t) c.zone]));
    }
}

TEST (LogicAndGatesWindowScout, SampledSignalIsTakenOnlyAtSampleEdgesWhileBoundariesStillMove)
{
    // With input 1 patched the type works on a held value and not on the live signal. Inputs 2 and
    // 3 move the low and high boundaries.
    Bench bench (ModuleType::windowScout, { 0, 1, 2, 3 });
    bench.set (0, 5.0f);
    bench.set (1, 0.0f);
    auto out = bench.step();
    EXPECT_TRUE (high (out[inside])); // held value 0 V until the first edge
    EXPECT_FLOAT_EQ (bench.readout(), 0.0f);

    bench.set (1, 1.0f); // edge: takes 5 V
    out = bench.step();
    EXPECT_TRUE (high (out[above]));
    EXPECT_FLOAT_EQ (bench.readout(), 5.0f);

    bench.set (0, 0.0f); // no edge while the sample input stays high
    out = bench.step();
    EXPECT_TRUE (high (out[above]));
    EXPECT_FLOAT_EQ (bench.readout(), 5.0f);

    // The held 5 V does not change, but the zone is worked out again with the moved boundary. The
    // window is now -1 V to 7 V, so position is 10 x 6 / 8 = 7.5 V.
    bench.set (3, 6.0f); // high boundary moves to 7 V: the held 5 V is inside now
    out = bench.step();
    EXPECT_TRUE (high (out[inside]));
    EXPECT_TRUE (high (out[enter]));
    EXPECT_FLOAT_EQ (out[position], 7.5f);

    // The sample input has to fall before it can rise again; otherwise the 5 V below would just
    // continue the earlier high.
    bench.set (1, 0.0f);
    bench.step();
    bench.set (1, 5.0f); // next edge takes 0 V
    out = bench.step();
    EXPECT_FLOAT_EQ (bench.readout(), 0.0f);
    // The high boundary is still at 7 V, so the newly taken 0 V lies at 10 x 1 / 8 = 1.25 V.
    EXPECT_FLOAT_EQ (out[position], 1.25f);
}

TEST (LogicAndGatesWindowScout, EveryOutputCarriesTheWidestInputsChannels)
{
    Bench bench (ModuleType::windowScout, { 0, 2 });
    bench.set (0, { -5.0f, 0.0f, 5.0f });
    bench.set (2, 0.0f, 1);
    auto out = bench.render (1);
    for (std::size_t w = 0; w < 6; ++w)
        EXPECT_EQ (out.channelCounts (bench.watches[w]).back(), 3) << w;
    // The index serves as channel and output at once: channel 0 at -5 V belongs to output 0,
    // channel 1 at 0 V to output 1 and channel 2 at 5 V to output 2.
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE (high (out.voltages (bench.watches[(size_t) n], n).back())) << n; // below, inside, above
}

//==============================================================================
TEST (LogicAndGatesEdgeLantern, RiseFallAndChangePulsesLastTheSetLength)
{
    struct Case
    {
        double rate;
        float lengthSeconds;
        std::size_t samples;
    };
    // The expected count is rate x length in whole samples. The last case gives 44100 x 0.0105 =
    // 463.05 and therefore 463.
    const Case cases[] = {
        { 48000.0, 0.01f, 480 }, { 48000.0, 0.001f, 48 }, { 8000.0, 0.01f, 80 }, { 44100.0, 0.0105f, 463 }
    };
    for (auto& c : cases)
    {
        Bench bench (ModuleType::edgeLantern, { 2 }, c.rate);
        bench.parameter (1, c.lengthSeconds);
        bench.set (2, 0.0f);
        // A few samples at 0 V first, so that the following 5 V is a change from a known low
        // level.
        bench.render (10);
        bench.set (2, 5.0f);
        // 1000 samples outlast the longest pulse of 480, so the rise pulse has ended before the
        // fall begins and each recording holds one pulse.
        auto rising = bench.render (1000);
        bench.set (2, 0.0f);
        auto falling = bench.render (1000);
        // Outputs come in three groups of four lanes: rises at 0 to 3, falls at 4 to 7 and changes
        // at 8 to 11. Input 2 therefore shows up at 2, 6 and 10.
        const auto riseC = rising.voltages (bench.watches[2]), fallC = falling.voltages (bench.watches[6]);
        SCOPED_TRACE (::testing::Message() << c.rate << " Hz, " << c.lengthSeconds << " s");
        EXPECT_EQ (pulseLength (riseC), c.samples);
        EXPECT_EQ (peak (riseC, c.samples), 0.0f);
        EXPECT_EQ (pulseLength (fallC), c.samples);
        EXPECT_EQ (pulseLength (rising.voltages (bench.watches[10])), c.samples);
        EXPECT_EQ (pulseLength (falling.voltages (bench.watches[10])), c.samples);
        EXPECT_EQ (peak (rising.voltages (bench.watches[6])), 0.0f); // no fall while rising
        EXPECT_EQ (peak (rising.voltages (bench.watches[0])), 0.0f); // other lanes quiet
    }
}

TEST (LogicAndGatesEdgeLantern, ChangeStaysOnWhileEitherPulseRuns)
{
    Bench bench (ModuleType::edgeLantern, { 0 });
    bench.parameter (1, 0.001f); // 48 samples
    bench.set (0, 5.0f);
    auto first = bench.render (20);
    bench.set (0, 0.0f);
    auto second = bench.render (100);
    EXPECT_EQ (pulseLength (first.voltages (bench.watches[0])), 20u); // the first sample high gives a rise
    // 20 of the 48 samples were spent in the first recording, and the fall does not cut the rise
    // pulse short, so 28 are left.
    EXPECT_EQ (pulseLength (second.voltages (bench.watches[0])), 28u);
    EXPECT_EQ (pulseLength (second.voltages (bench.watches[4])), 48u);
    // The fall pulse starts while the rise pulse is still running, so the change output has no gap
    // between them. From the fall it stays on for that pulse's full 48 samples.
    EXPECT_EQ (pulseLength (second.voltages (bench.watches[8])), 48u);
}

TEST (LogicAndGatesEdgeLantern, ThresholdDecidesTheLevelAndResetTracksSilently)
{
    Bench bench (ModuleType::edgeLantern, { 1, 4 });
    bench.parameter (0, 2.5f);
    // Just below and then exactly at the threshold: a level equal to it already counts as high and
    // gives a rise.
    bench.set (1, 2.49f);
    EXPECT_EQ (bench.step()[1], 0.0f);
    bench.set (1, 2.5f);
    EXPECT_EQ (bench.step()[1], 10.0f);

    bench.set (4, 10.0f); // reset held: the running pulse stops, edges are followed silently
    // While reset is held the input falls to 0 V and rises to 4 V again. Neither edge may reach
    // any of the twelve outputs, although the rise output was high just before.
    for (float volts : { 0.0f, 4.0f })
    {
        bench.set (1, volts);
        auto held = bench.render (10);
        for (int o = 0; o < 12; ++o)
            EXPECT_EQ (peak (held.voltages (bench.watches[(size_t) o])), 0.0f) << o << " at " << volts;
    }

    bench.set (4, 0.0f); // released with the input still high: no rise
    auto released = bench.render (10);
    EXPECT_EQ (peak (released.voltages (bench.watches[1])), 0.0f);
    bench.set (1, 0.0f);
    // The level was followed during the reset, so the input is known to be high and this drop
    // gives a normal fall on output 5.
    EXPECT_EQ (bench.step()[5], 10.0f);
}

TEST (LogicAndGatesEdgeLantern, EachLaneTakesItsOwnAndTheResetsChannels)
{
    Bench bench (ModuleType::edgeLantern, { 0, 1, 4 });
    bench.set (0, { 5.0f, 0.0f, 5.0f, 0.0f, 5.0f });
    bench.set (1, 5.0f);
    bench.set (4, { 0.0f, 0.0f, 10.0f });
    auto out = bench.render (1);
    // Each lane is as wide as the wider of its own input and the reset: 5 against 3 for lane A, 1
    // against 3 for lane B.
    const int expected[] = { 5, 3, 3, 3 }; // lanes C and D: only the reset is wider than 1
    for (int lane = 0; lane < 4; ++lane)
        for (int o : { lane, lane + 4, lane + 8 })
            EXPECT_EQ (out.channelCounts (bench.watches[(size_t) o]).back(), expected[lane]) << o;
    // Channel 2 is held by the reset, and so is channel 4, which reads the reset's last channel.
    const float expectedRiseA[] = { 10.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    // Channels 1 and 3 are low because their input is at 0 V. Channels 2 and 4 are low at a 5 V
    // input, so only the reset can be holding them.
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ (out.voltages (bench.watches[0], n).back(), expectedRiseA[n]) << n;
}

//==============================================================================
namespace
{
// Fires the given routers' triggers together `count` times (10 samples high, 10 low) and
// returns, per firing and router, whether YES was on (true) or ELSE (false).
std::vector<std::vector<bool>> fireRouters (Bench& bench, std::initializer_list<int> routers, int count)
{
    std::vector<std::vector<bool>> decisions;
    for (int k = 0; k < count; ++k)
    {
        for (int r : routers)
            bench.set (r * 2, 10.0f);
        auto on = bench.render (10);
        std::vector<bool> firing;
        for (int r : routers)
        {
            const auto yes = on.voltages (bench.watches[(size_t) r * 2]);
            // The two lengths have to add up to 10. A gate that switched paths halfway would give
            // less, because the second path starts low, and one on both paths would give 20.
            const auto no = on.voltages (bench.watches[(size_t) r * 2 + 1]);
            // One decision for the whole gate, on exactly one of the two paths.
            EXPECT_EQ (pulseLength (yes) + pulseLength (no), 10u);
            firing.push_back (yes[0] == 10.0f);
        }
        decisions.push_back (firing);
        // The low half ends every gate, so the next pass is a new rising edge and a new decision.
        // Both paths have to be silent meanwhile.
        for (int r : routers)
            bench.set (r * 2, 0.0f);
        auto off = bench.render (10);
        for (int r : routers)
            EXPECT_EQ (peak (off.voltages (bench.watches[(size_t) r * 2])) +
                           peak (off.voltages (bench.watches[(size_t) r * 2 + 1])),
                       0.0f);
    }
    return decisions;
}

// The router argument is the position in the list given to fireRouters, not the router's own
// number. The two agree only when the list starts at 0 without gaps.
int yesCount (const std::vector<std::vector<bool>>& decisions, std::size_t router)
{
    int yes = 0;
    for (auto& firing : decisions)
        yes += firing[router] ? 1 : 0;
    return yes;
}
} // namespace

TEST (LogicAndGatesDecisionMesh, ChanceAndProbabilityCvSetHowOftenYesComes)
{
    struct Case
    {
        float chance, cv, depth;
        int minYes, maxYes; // of 400
    };
    // The probability is chance + 0.1 x cv x depth, held within 0 to 1. The extremes must give
    // exactly 0 or 400. At 0.5 the mean is 200 with a standard deviation of 10, and at 0.25, from
    // 2.5 V, it is 100 with about 8.7, so a margin of 40 either way spans at least four
    // deviations.
    const Case cases[] = {
        { 1.0f, 0.0f, 1.0f, 400, 400 },  { 0.0f, 0.0f, 1.0f, 0, 0 },   { 0.5f, 0.0f, 1.0f, 160, 240 },
        { 0.0f, 10.0f, 1.0f, 400, 400 }, { 1.0f, 10.0f, -1.0f, 0, 0 }, { 0.0f, 2.5f, 1.0f, 60, 140 },
        { 0.5f, -20.0f, 1.0f, 0, 0 },
    };
    for (auto& c : cases)
    {
        Bench bench (ModuleType::decisionMesh, { 0, 1 });
        bench.parameter (0, c.chance);
        bench.parameter (1, c.depth);
        bench.set (1, c.cv);
        const auto decisions = fireRouters (bench, { 0 }, 400);
        SCOPED_TRACE (::testing::Message() << "chance " << c.chance << " cv " << c.cv << " depth " << c.depth);
        EXPECT_GE (yesCount (decisions, 0), c.minYes);
        EXPECT_LE (yesCount (decisions, 0), c.maxYes);
    }
}

TEST (LogicAndGatesDecisionMesh, CorrelationMakesRoutersFiringTogetherAgreeOrOppose)
{
    // At 1 all four routers decide alike. At -1 neighbours take opposite paths, so A and C still
    // agree while B differs from A and D from C. At 0 each pair agrees about half the time.
    struct Case
    {
        float correlation;
        const char* name;
    };
    for (auto c : { Case{ 1.0f, "correlate 1" }, Case{ -1.0f, "correlate -1" }, Case{ 0.0f, "independent" } })
    {
        Bench bench (ModuleType::decisionMesh, { 0, 2, 4, 6 });
        // Parameter 8 is the correlation. The chances stay at their defaults.
        bench.parameter (8, c.correlation);
        const auto decisions = fireRouters (bench, { 0, 1, 2, 3 }, 200);
        int agreeAC = 0, opposeAB = 0, opposeCD = 0;
        for (auto& d : decisions)
        {
            agreeAC += d[0] == d[2] ? 1 : 0;
            opposeAB += d[0] != d[1] ? 1 : 0;
            opposeCD += d[2] != d[3] ? 1 : 0;
        }
        SCOPED_TRACE (c.name);
        if (c.correlation > 0.0f)
        {
            EXPECT_EQ (agreeAC, 200);
            EXPECT_EQ (opposeAB, 0);
            EXPECT_EQ (opposeCD, 0);
        }
        else if (c.correlation < 0.0f)
        {
            EXPECT_EQ (agreeAC, 200);
            EXPECT_EQ (opposeAB, 200);
            EXPECT_EQ (opposeCD, 200);
        }
        else
        {
            // Two independent even decisions agree in about 100 of 200 firings with a standard
            // deviation of about 7, so limits of 60 and 140 leave more than five deviations on
            // each side.
            EXPECT_GT (agreeAC, 60);
            EXPECT_LT (agreeAC, 140);
            EXPECT_GT (opposeAB, 60);
            EXPECT_LT (opposeAB, 140);
        }
        // Router A still has to give both answers in all three cases. Routers stuck on one path
        // would agree perfectly at correlation 1 without any correlation at work.
        EXPECT_GT (yesCount (decisions, 0), 60);
        EXPECT_LT (yesCount (decisions, 0), 140);
    }
}

TEST (LogicAndGatesDecisionMesh, EachRouterTakesItsOwnChannelCount)
{
    Bench bench (ModuleType::decisionMesh, { 0, 3 });
    bench.parameter (0, 1.0f);
    bench.set (0, { 10.0f, 0.0f, 10.0f, 10.0f });
    // Input 3 is the second router's probability CV. It stays at 0 V but has two channels, and
    // that alone has to widen that router's outputs to 2.
    bench.set (3, 0.0f, 2);
    auto out = bench.render (1);
    // Two outputs per router: four channels from the first router's trigger, two from the second's
    // CV, and one each for the two routers with nothing plugged in.
    const int expected[] = { 4, 4, 2, 2, 1, 1, 1, 1 };
    for (std::size_t o = 0; o < 8; ++o)
        EXPECT_EQ (out.channelCounts (bench.watches[o]).back(), expected[o]) << o;
    // Channel 1 receives no trigger, so it gives neither YES nor ELSE, even at a chance of 1.
    const float expectedYes[] = { 10.0f, 0.0f, 10.0f, 10.0f };
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_EQ (out.voltages (bench.watches[0], n).back(), expectedYes[n]) << n;
        EXPECT_EQ (out.voltages (bench.watches[1], n).back(), 0.0f) << n; // chance 1: never ELSE
    }
}
