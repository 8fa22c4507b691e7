// The mixers and routers rendered through the rig: gains and pan laws at known voltages, the
// +-20 V clamp, channel counts from the widest input, pathfinder's steps per clock edge, address
// and reset with their routing and readout, and the vector mixer's corners and curve.

#include "modules/MixersAndRouters.h"

#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// This is the square root of one half, the gain of each side at the midpoint of an equal power
// law. The two squares add to 1, so a centred signal keeps its power.
constexpr float equalPower = 0.70710678f;

// One module of the type under test fed by a scripted source: source output i drives input i.
struct Bench
{
    explicit Bench (ModuleType type) : module (rig.add (type)) {}

    // Each list element becomes one channel of the input. The cable is made on the first call for
    // an input, and a later call only changes the voltages it carries.
    void feed (int input, std::initializer_list<float> volts)
    {
        connectOnce (input);
        source.set (input, volts);
    }
    void feed (int input, const std::vector<float>& volts)
    {
        connectOnce (input);
        source.set (input, volts);
    }
    // An empty optional leaves the input unpatched, which is not the same as patching 0 V. The
    // tables use it to reach what a module does when a CV or a right side is missing.
    void feed (int input, std::optional<float> volts)
    {
        // The braces in the call select the initializer_list overload. A bare float would convert
        // to std::optional and bring the call back here without end.
        if (volts)
            feed (input, { *volts });
    }
    void set (int parameter, float value) { rig.setParameter (module, parameter, value); }

    // Entry o of the result is the probe for output o. These probe numbers, not the output
    // numbers, are what a Recording is read with, because the rig may hold other probes too.
    std::vector<int> watchAll (int outputs)
    {
        std::vector<int> probes;
        for (int o = 0; o < outputs; ++o)
            probes.push_back (rig.watch (module, o));
        return probes;
    }

    // The order of the members matters. They are initialised as declared, and both the source and
    // the module id are made from the rig, so the rig has to come first.
    Rig rig;
    TestSource source{ rig };
    std::uint32_t module;
    std::set<int> connected;

private:
    // The insert reports true only for an input not seen before, so feeding the same input twice
    // does not lay a second cable.
    void connectOnce (int input)
    {
        if (connected.insert (input).second)
            rig.connect (source.id(), input, module, input);
    }
};

// Gives the whole port of a probe in the last rendered sample, for checks on its channel count as
// well as its voltages. At least one sample must have been rendered, and the reference lives only
// as long as the recording.
const PortValue& last (const Recording& recording, int probe)
{
    return recording.ports[(size_t) probe].back();
}
} // namespace

//==============================================================================
TEST (MixersAndRoutersCrossroads, EachOutputSumsTheFourInputsThroughItsRowOfGains)
{
    struct Case
    {
        const char* name;
        float gains[16]; // input j to output k at 4k + j
        float inputs[4];
        float expected[4];
    };
    // In the bipolar case output 1 is -1 * 2 + 0.5 * 4 = 0, output 2 is 0.25 * 8 - 0.5 * -4 = 4
    // and output 3 is the plain sum 10. In the clamp case the first two rows reach +40 V and -40 V
    // and are cut, while the last row gives 0.5 * 40 = 20 and lands on the limit by itself.
    const Case cases[] = {
        { "defaults pass A to 1 .. D to 4",
          { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 },
          { 1.0f, -2.0f, 3.0f, 4.5f },
          { 1.0f, -2.0f, 3.0f, 4.5f } },
        { "bipolar mixes",
          { -1, 0.5f, 0, 0, 0, 0, 0.25f, -0.5f, 1, 1, 1, 1, 0, 0, 0, 0 },
          { 2.0f, 4.0f, 8.0f, -4.0f },
          { 0.0f, 4.0f, 10.0f, 0.0f } },
        { "sums clamp to +-20 V",
          { 1, 1, 1, 1, -1, -1, -1, -1, 1, -1, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f },
          { 10.0f, 10.0f, 10.0f, 10.0f },
          { 20.0f, -20.0f, 0.0f, 20.0f } },
    };
    for (auto& c : cases)
    {
        Bench bench (ModuleType::crossroadsMatrix);
        for (int i = 0; i < 4; ++i)
            bench.feed (i, { c.inputs[i] });
        // All sixteen gains are written, zeros included, because a new matrix already passes each
        // input to its own output and those defaults would otherwise leak into the mixes.
        for (int p = 0; p < 16; ++p)
            bench.set (p, c.gains[p]);
        const auto outputs = bench.watchAll (4);
        auto out = bench.rig.renderSamples (1);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ (out.voltages (outputs[(size_t) k]).back(), c.expected[k])
                << c.name << ", output " << k + 1;
    }
}

// The gains stay at their defaults except for one. Output 1 carries A plus B, output 2 carries B
// alone, and output 3 carries the unpatched C.
TEST (MixersAndRoutersCrossroads, WidestInputSetsEveryOutputsChannelsAndMonoFeedsThemAll)
{
    Bench bench (ModuleType::crossroadsMatrix);
    bench.feed (0, { 1.0f, 2.0f, 3.0f, 4.0f });
    bench.feed (1, { 0.5f });
    bench.set (1, 1.0f); // B to 1 as well
    const auto outputs = bench.watchAll (4);
    auto out = bench.rig.renderSamples (1);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (last (out, outputs[(size_t) k]).channels, 4) << k;
    // Output 1 reads 1.5, 2.5, 3.5 and 4.5 V, since the single channel of B is added to each
    // channel of A. Outputs 2 and 3 never see A, yet they still run four channels, because the
    // count belongs to the module and not to a row.
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_FLOAT_EQ (out.voltages (outputs[0], n).back(), (float) (n + 1) + 0.5f) << n;
        EXPECT_FLOAT_EQ (out.voltages (outputs[1], n).back(), 0.5f) << n;
        EXPECT_FLOAT_EQ (out.voltages (outputs[2], n).back(), 0.0f) << n;
    }

    // With nothing patched the widest input still counts as one channel, so an output never drops
    // to zero channels.
    Bench unpatched (ModuleType::crossroadsMatrix);
    const int first = unpatched.rig.watch (unpatched.module, 0);
    // The temporary recording lives until the end of the full expression, so the reference from
    // last is still valid when the channel count is read.
    EXPECT_EQ (last (unpatched.rig.renderSamples (1), first).channels, 1);
}

//==============================================================================
TEST (MixersAndRoutersStageMix, StripLevelPanMuteSendAndReturn)
{
    // The settings of strip A, the only strip this test patches. An empty level CV leaves that
    // input unpatched, and mute is a float because it is a parameter that switches at 0.5.
    struct Strip
    {
        float volts;
        std::optional<float> levelCv;
        float level, pan, send, mute;
    };
    // A missing right side makes the left return feed both sides, so an empty value and 0 V give
    // different results here.
    struct Return
    {
        std::optional<float> left, right;
        float level;
    };
    struct Case
    {
        const char* name;
        Strip a;
        Return back;
        float master;
        float left, right, send;
    };
    // The 5 V input at level 0.8 gives 4 V, the centre pan takes equalPower of that for each side,
    // and the master of 0.8 comes last, which makes about 2.26 V.
    const float centre = 4.0f * equalPower * 0.8f;
    // The order of the stages shows in the numbers. The send case gives 5 * 0.5 = 2.5 V whatever
    // the master is, while the left output gets 5 * 0.2 = 1 V. The lone left return gives 2 * 1.5
    // * 0.5 = 1.5 V on both sides. Strip and return together give (5 + 2) * 0.5 = 3.5 V on the
    // left and 1 * 0.5 = 0.5 V on the right. In the clamp case the right output holds only the
    // return, 20 * 1.5 * 1.5 = 45 V before the cut.
    const Case cases[] = {
        { "centre pan at defaults", { 5, {}, 0.8f, 0, 0, 0 }, { {}, {}, 0.8f }, 0.8f, centre, centre, 0 },
        { "pan -1 is left only", { 5, {}, 0.8f, -1, 0, 0 }, { {}, {}, 0.8f }, 1, 4, 0, 0 },
        { "pan +1 is right only", { 5, {}, 0.8f, 1, 0, 0 }, { {}, {}, 0.8f }, 1, 0, 4, 0 },
        { "level CV at 5 V halves the strip", { 5, 5.0f, 1, -1, 0, 0 }, { {}, {}, 0.8f }, 1, 2.5f, 0, 0 },
        { "level CV at 15 V is full level", { 5, 15.0f, 1, -1, 0, 0 }, { {}, {}, 0.8f }, 1, 5, 0, 0 },
        { "level CV below 0 V closes the strip", { 5, -3.0f, 1, -1, 1, 0 }, { {}, {}, 0.8f }, 1, 0, 0, 0 },
        { "send ignores the master", { 5, {}, 1, -1, 0.5f, 0 }, { {}, {}, 0.8f }, 0.2f, 1, 0, 2.5f },
        { "mute at 0.5 removes the strip and its send", { 5, {}, 1, 0, 1, 0.5f }, { {}, {}, 0.8f }, 1, 0, 0, 0 },
        { "mute below 0.5 plays", { 5, {}, 1, -1, 1, 0.49f }, { {}, {}, 0.8f }, 1, 5, 0, 5 },
        { "a left return alone feeds both sides", { 0, {}, 1, 0, 1, 0 }, { 2.0f, {}, 1.5f }, 0.5f, 1.5f, 1.5f, 0 },
        { "a stereo return keeps its sides", { 0, {}, 1, 0, 1, 0 }, { 2.0f, -4.0f, 1 }, 1, 2, -4, 0 },
        { "return and strip add before the master", { 5, {}, 1, -1, 0, 0 }, { 2.0f, 1.0f, 1 }, 0.5f, 3.5f, 0.5f, 0 },
        { "the outputs clamp to 20 V", { 20, {}, 1.5f, -1, 1, 0 }, { 20.0f, {}, 1.5f }, 1.5f, 20, 20, 20 },
    };
    for (auto& c : cases)
    {
        Bench bench (ModuleType::stageMix);
        bench.feed (0, { c.a.volts });
        // Input 4 is the level CV of strip A, and inputs 8 and 9 are the two return sides. Where
        // the case has no voltage they stay unpatched.
        bench.feed (4, c.a.levelCv);
        bench.feed (8, c.back.left);
        bench.feed (9, c.back.right);
        bench.set (0, c.a.level);
        bench.set (1, c.a.pan);
        bench.set (2, c.a.send);
        bench.set (3, c.a.mute);
        bench.set (16, c.back.level);
        bench.set (17, c.master);
        const auto outputs = bench.watchAll (3);
        auto out = bench.rig.renderSamples (1);

        SCOPED_TRACE (c.name);
        EXPECT_NEAR (out.voltages (outputs[0]).back(), c.left, 1.0e-5f);
        EXPECT_NEAR (out.voltages (outputs[1]).back(), c.right, 1.0e-5f);
        EXPECT_NEAR (out.voltages (outputs[2]).back(), c.send, 1.0e-5f);
    }
}

// Strip s owns input s, level CV input 4 + s and the four parameters from 4 * s on. The voltages
// are powers of two, so a strip that lands on the wrong side or uses another strip's settings
// changes the sum visibly.
TEST (MixersAndRoutersStageMix, FourStripsUseTheirOwnParametersAndTheWidestInputSetsChannels)
{
    Bench bench (ModuleType::stageMix);
    // Strip s gets 1, 2, 4, 8 V, panned hard left except D, which is hard right, each with its own send.
    const float volts[] = { 1.0f, 2.0f, 4.0f, 8.0f };
    for (int s = 0; s < 4; ++s)
    {
        bench.feed (s, { volts[s] });
        // Level here and the master below are set to 1, so the expected sums are the input
        // voltages themselves.
        bench.set (4 * s, 1.0f);
        bench.set (4 * s + 1, s == 3 ? 1.0f : -1.0f);
        bench.set (4 * s + 2, 0.25f * (float) (s + 1));
    }
    bench.set (17, 1.0f);
    bench.feed (7, { 10.0f, 5.0f, 0.0f }); // D's level CV, three channels
    const auto outputs = bench.watchAll (3);
    auto out = bench.rig.renderSamples (1);

    for (int o = 0; o < 3; ++o)
        EXPECT_EQ (last (out, outputs[(size_t) o]).channels, 3) << o;
    // The level CV is read as a tenth per volt, so 10, 5 and 0 V scale strip D by 1, 0.5 and 0.
    const float dLevels[] = { 1.0f, 0.5f, 0.0f };
    for (int n = 0; n < 3; ++n)
    {
        // A, B and C are on the left, 1 + 2 + 4 = 7 V, and their single channels repeat on all
        // three. Only D changes from channel to channel.
        EXPECT_NEAR (out.voltages (outputs[0], n).back(), 7.0f, 1.0e-5f) << n;
        EXPECT_NEAR (out.voltages (outputs[1], n).back(), 8.0f * dLevels[n], 1.0e-5f) << n;
        // The sends are 0.25, 0.5, 0.75 and 1, so the strips add 0.25 * 1, 0.5 * 2, 0.75 * 4 and 1
        // * 8 V. The level CV of D acts before its send.
        EXPECT_NEAR (out.voltages (outputs[2], n).back(), 0.25f + 1.0f + 3.0f + 8.0f * dLevels[n], 1.0e-5f) << n;
    }
}

//==============================================================================
namespace
{
// Inputs 1 to 4, absent from this list, are A to D, the sources in four-to-one flow. Input 1 + k
// belongs to step k.
enum PathfinderInput
{
    commonIn = 0,
    clockIn = 5,
    resetIn = 6,
    addressIn = 7,
};

// A pathfinder in one-to-four flow with 3 V on its common input, so the selected step shows twice:
// in the readout and as the one output of A..D that carries 3 V.
struct PathfinderBench : Bench
{
    // Clock and reset are patched at 0 V here because step only changes the source's voltages and
    // makes no cables. The address stays unpatched, so the clock decides the step until a test
    // feeds it.
    PathfinderBench() : Bench (ModuleType::pathfinder)
    {
        feed (commonIn, { 3.0f });
        feed (clockIn, { 0.0f });
        feed (resetIn, { 0.0f });
        outputs = watchAll (5);
    }

    // Runs one sample with the given clock and reset and returns the selected step, -1 when the
    // routing and the readout disagree.
    int step (float clockVolts, float resetVolts = 0.0f)
    {
        source.set (clockIn, clockVolts);
        source.set (resetIn, resetVolts);
        auto out = rig.renderSamples (1);
        int carrying = -1;
        // Output 0 is the common output, so the output of step k is found at 1 + k. The comparison
        // is exact because the router has to copy 3 V unchanged.
        for (int k = 0; k < 4; ++k)
            if (out.voltages (outputs[(size_t) (1 + k)]).back() == 3.0f)
                carrying = carrying < 0 ? k : -2;
        // The readout counts steps from 1, while the tests count from 0.
        const int shown = (int) readoutOf (rig, module) - 1;
        return carrying == shown ? shown : -1;
    }

    // Returns the step selected in the sample of the edge itself. The second sample takes the
    // clock low again, without which the next call would find it still high and see no edge. Reset
    // is held at 0 V in both samples.
    int clockEdge()
    {
        const int selected = step (10.0f);
        step (0.0f);
        return selected;
    }

    // Holds the common output's probe first, then those of A to D.
    std::vector<int> outputs;
};
} // namespace

TEST (MixersAndRoutersPathfinder, ClockEdgesWalkTheStepsByDirection)
{
    struct Case
    {
        const char* name;
        float direction, length;
        std::vector<int> steps; // selected after each clock edge
    };
    // Backward from step 0 wraps to the last step, 3 of 4. Ping-pong turns at the ends without
    // repeating them, so over 3 steps it walks 0, 1, 2, 1, 0. A fractional length is rounded
    // before it is used.
    const Case cases[] = {
        { "forward over 3", 0.0f, 3.0f, { 1, 2, 0, 1 } },
        { "backward over 4", 1.0f, 4.0f, { 3, 2, 1, 0, 3 } },
        { "ping-pong over 3", 2.0f, 3.0f, { 1, 2, 1, 0, 1, 2 } },
        { "ping-pong over 2", 2.0f, 2.0f, { 1, 0, 1, 0 } },
        { "length 1 ignores the clock", 0.0f, 1.0f, { 0, 0, 0 } },
        { "length 2.5 rounds to 3", 0.0f, 2.5f, { 1, 2, 0 } },
    };
    for (auto& c : cases)
    {
        PathfinderBench bench;
        // Parameter 1 is the length and parameter 2 the direction, where 0 is forward, 1 backward,
        // 2 ping-pong and 3 random.
        bench.set (1, c.length);
        bench.set (2, c.direction);
        SCOPED_TRACE (c.name);
        // A sample with the clock low comes first, to show that the walk starts on step 0 and
        // moves only with an edge.
        EXPECT_EQ (bench.step (0.0f), 0); // the readout shows 1 for step 0
        EXPECT_FLOAT_EQ (readoutOf (bench.rig, bench.module), 1.0f);
        std::vector<int> steps;
        for (size_t e = 0; e < c.steps.size(); ++e)
            steps.push_back (bench.clockEdge());
        EXPECT_EQ (steps, c.steps);
    }
}

TEST (MixersAndRoutersPathfinder, StepsChangeOnlyInTheSampleOfTheRisingEdge)
{
    PathfinderBench bench;
    EXPECT_EQ (bench.step (0.99f), 0);
    EXPECT_EQ (bench.step (1.0f), 1); // exactly 1 V is high
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (bench.step (10.0f), 1) << i; // a held clock is one edge
    // Falling below 1 V moves nothing but ends the high state, so the 5 V that follows counts as a
    // new edge.
    EXPECT_EQ (bench.step (0.5f), 1);
    EXPECT_EQ (bench.step (5.0f), 2);
}

TEST (MixersAndRoutersPathfinder, RandomDirectionStaysWithinTheLengthAndVisitsEveryStep)
{
    for (int length = 2; length <= 4; ++length)
    {
        PathfinderBench bench;
        bench.set (1, (float) length);
        bench.set (2, 3.0f);
        std::set<int> visited;
        // The many edges give each step ample chance to come up, so the set can be held to exactly
        // the length.
        for (int e = 0; e < 200; ++e)
        {
            const int selected = bench.clockEdge();
            // This also catches a readout that disagrees with the routing, since step reports that
            // as -1.
            ASSERT_GE (selected, 0) << length;
            ASSERT_LT (selected, length) << length;
            visited.insert (selected);
        }
        EXPECT_EQ ((int) visited.size(), length);
    }
}

TEST (MixersAndRoutersPathfinder, AddressSelectsTheStepAndOverridesTheClock)
{
    struct Case
    {
        float addressVolts, length;
        int expected;
    };
    // The step is the address over 10 V times the length, rounded down and kept between 0 and the
    // last step. Over 4 steps 2.5 V gives 1.0 and selects 1, while 2.49 V gives 0.996 and selects
    // 0. Over 3 steps 6.6 V gives 1.98 and 6.7 V gives 2.01. At 10 V the product equals the
    // length, so it has to be held at the last step.
    const Case cases[] = {
        { 10.0f, 4.0f, 3 }, { 20.0f, 4.0f, 3 }, { 2.5f, 4.0f, 1 }, { 2.49f, 4.0f, 0 }, { 7.4f, 4.0f, 2 },
        { -5.0f, 4.0f, 0 }, { 10.0f, 3.0f, 2 }, { 6.6f, 3.0f, 1 }, { 6.7f, 3.0f, 2 },  { 10.0f, 1.0f, 0 },
    };
    for (auto& c : cases)
    {
        PathfinderBench bench;
        bench.feed (addressIn, { c.addressVolts });
        bench.set (1, c.length);
        SCOPED_TRACE (::testing::Message() << c.addressVolts << " V over " << c.length);
        EXPECT_EQ (bench.step (0.0f), c.expected);
        // Two edges are sent because a clock that still moved the step would show a change, even
        // where one move happened to be hidden.
        EXPECT_EQ (bench.clockEdge(), c.expected);
        EXPECT_EQ (bench.clockEdge(), c.expected);
    }
}

TEST (MixersAndRoutersPathfinder, ResetReturnsToTheFirstStepAndRestartsThePingPong)
{
    PathfinderBench bench;
    bench.set (2, 2.0f);
    EXPECT_EQ (bench.clockEdge(), 1);
    EXPECT_EQ (bench.clockEdge(), 2);
    EXPECT_EQ (bench.clockEdge(), 3);
    EXPECT_EQ (bench.clockEdge(), 2);         // walking down now
    // The edge before this left the clock low, so clock and reset both rise in this one sample.
    // Were the clock to win, the step would not be 0.
    EXPECT_EQ (bench.step (10.0f, 10.0f), 0); // a reset wins over a clock edge in the same sample
    EXPECT_EQ (bench.step (0.0f, 10.0f), 0);
    EXPECT_EQ (bench.clockEdge(), 1); // walking up again
    EXPECT_EQ (bench.clockEdge(), 2);

    // The address is patched only now, and from here it takes over from the clock. 10 V selects
    // the last of the four steps.
    bench.feed (addressIn, { 10.0f });
    EXPECT_EQ (bench.step (0.0f, 0.0f), 3);
    EXPECT_EQ (bench.step (0.0f, 10.0f), 0); // a reset wins over the address for its sample
    // The reset is still high but no longer rising, so it has no more effect and the address
    // selects again.
    EXPECT_EQ (bench.step (0.0f, 10.0f), 3);
}

// With length 2 the highest step is 1, so step 3 is pulled back to it without waiting for a clock
// edge. Going back to length 4 does not restore step 3, and the next edge carries on from 1.
TEST (MixersAndRoutersPathfinder, ShorterLengthPullsTheStepBackToTheLastOne)
{
    PathfinderBench bench;
    for (int e = 0; e < 3; ++e)
        bench.clockEdge();
    EXPECT_EQ (bench.step (0.0f), 3);
    bench.set (1, 2.0f);
    EXPECT_EQ (bench.step (0.0f), 1);
    bench.set (1, 4.0f);
    EXPECT_EQ (bench.step (0.0f), 1); // the pulled-back step is kept
    EXPECT_EQ (bench.clockEdge(), 2);
}

TEST (MixersAndRoutersPathfinder, FlowRoutesWithTheSourcesChannelCount)
{
    // Step 2 by address: 5 V is half-way over 4 steps.
    {
        Bench bench (ModuleType::pathfinder);
        bench.feed (addressIn, { 5.0f });
        const std::vector<float> common{ -1.0f, 2.0f, 3.5f, 4.0f, 5.0f };
        bench.feed (commonIn, common);
        // This is input C, the one the selected step would read in the other flow. Its 9 V must
        // not show up anywhere.
        bench.feed (3, { 9.0f });
        const auto outputs = bench.watchAll (5);
        auto out = bench.rig.renderSamples (1);

        SCOPED_TRACE ("one to four");
        EXPECT_EQ (last (out, outputs[0]).channels, 1);
        EXPECT_EQ (last (out, outputs[0]).voltages[0], 0.0f);
        for (int k = 0; k < 4; ++k)
        {
            const auto& port = last (out, outputs[(size_t) (1 + k)]);
            // The outputs that are not selected also take the five channels of the common input
            // and carry 0 V on them. The count is asserted first, since the loop below reads that
            // many channels.
            ASSERT_EQ (port.channels, 5) << k;
            EXPECT_EQ (port.flag, 0) << k;
            for (int n = 0; n < 5; ++n)
                EXPECT_EQ (port.voltages[n], k == 2 ? common[(size_t) n] : 0.0f) << k << "/" << n;
        }
    }
    {
        Bench bench (ModuleType::pathfinder);
        // Parameter 0 is the flow, and 0.5 is already enough to turn it to four-to-one.
        bench.set (0, 0.5f);
        bench.feed (addressIn, { 5.0f });
        // Six channels here and two on input B are there to be ignored. Only the selected input C
        // may set the count of the common output, which is three.
        bench.feed (commonIn, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f });
        bench.feed (2, { 7.0f, 7.0f });
        bench.feed (3, { -20.0f, 0.25f, 20.0f });
        const auto outputs = bench.watchAll (5);
        auto out = bench.rig.renderSamples (1);

        SCOPED_TRACE ("four to one copies input C");
        const auto& common = last (out, outputs[0]);
        ASSERT_EQ (common.channels, 3);
        EXPECT_EQ (common.voltages[0], -20.0f);
        EXPECT_EQ (common.voltages[1], 0.25f);
        EXPECT_EQ (common.voltages[2], 20.0f);
        for (int k = 0; k < 4; ++k)
        {
            // In this flow the four step outputs are idle and fall back to one channel at 0 V, as
            // the common output does in the other flow.
            EXPECT_EQ (last (out, outputs[(size_t) (1 + k)]).channels, 1) << k;
            EXPECT_EQ (last (out, outputs[(size_t) (1 + k)]).voltages[0], 0.0f) << k;
        }
        EXPECT_FLOAT_EQ (readoutOf (bench.rig, bench.module), 3.0f);
    }
}

//==============================================================================
TEST (MixersAndRoutersBlendArray, CrossfadesFromAToBWithTheCurveAndAComplement)
{
    struct Case
    {
        const char* name;
        float curve, position, positionCv;
        float gainA, gainB; // of output X; output Y swaps them
    };
    // At curve 0.5 each gain is the mean of the two laws. A quarter of the way, A gets the mean of
    // cos (pi / 8) = 0.924 and 0.75, about 0.837, and B the mean of 0.383 and 0.25, about 0.316. A
    // CV of 2.5 V moves the position by 0.25, and one of -20 V takes it from 1 to -1, which is
    // held at 0.
    const Case cases[] = {
        { "linear at the start", 0.0f, 0.0f, 0.0f, 1.0f, 0.0f },
        { "linear half-way", 0.0f, 0.5f, 0.0f, 0.5f, 0.5f },
        { "linear at the end", 0.0f, 1.0f, 0.0f, 0.0f, 1.0f },
        { "equal power half-way", 1.0f, 0.5f, 0.0f, equalPower, equalPower },
        { "equal power at the end", 1.0f, 1.0f, 0.0f, 0.0f, 1.0f },
        { "half curve a quarter of the way", 0.5f, 0.25f, 0.0f, 0.5f * (std::cos (0.125f * 3.1415927f) + 0.75f),
          0.5f * (std::sin (0.125f * 3.1415927f) + 0.25f) },
        { "CV adds a tenth per volt", 0.0f, 0.0f, 2.5f, 0.75f, 0.25f },
        { "CV clamps the position", 0.0f, 1.0f, -20.0f, 1.0f, 0.0f },
    };
    // The inputs differ in size and sign, so swapped gains or outputs cannot pass unseen. With
    // gains 0.75 and 0.25, X is 1.75 V and Y is -0.75 V.
    const float a = 3.0f, b = -2.0f;
    for (auto& c : cases)
    {
        Bench bench (ModuleType::blendArray);
        bench.feed (0, { a });
        bench.feed (1, { b });
        // All four crossfaders get the same settings and must agree. Crossfader k has position
        // parameter k, CV input 2 + k and outputs 2 * k and 2 * k + 1, while the curve in
        // parameter 4 is shared.
        for (int k = 0; k < 4; ++k)
        {
            bench.feed (2 + k, { c.positionCv });
            bench.set (k, c.position);
        }
        bench.set (4, c.curve);
        const auto outputs = bench.watchAll (8);
        auto out = bench.rig.renderSamples (1);

        SCOPED_TRACE (c.name);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR (out.voltages (outputs[(size_t) (2 * k)]).back(), c.gainA * a + c.gainB * b, 1.0e-5f) << k;
            EXPECT_NEAR (out.voltages (outputs[(size_t) (2 * k + 1)]).back(), c.gainA * b + c.gainB * a, 1.0e-5f) << k;
        }
    }
}

TEST (MixersAndRoutersBlendArray, EachCrossfaderHasItsPositionAndTheWidestInputSetsChannels)
{
    Bench bench (ModuleType::blendArray);
    bench.feed (0, { 20.0f });
    // B is silent on the first channel and at 20 V from the second on, because an input narrower
    // than the module repeats its last channel. This lets channel 0 show the gain of A alone.
    bench.feed (1, { 0.0f, 20.0f });
    bench.feed (4, { 0.0f, 0.0f, 5.0f, -10.0f }); // C's position CV on four channels
    bench.set (4, 1.0f);
    const auto outputs = bench.watchAll (8);
    auto out = bench.rig.renderSamples (1);

    for (int o = 0; o < 8; ++o)
        EXPECT_EQ (last (out, outputs[(size_t) o]).channels, 4) << o;
    // Defaults 0, 0.33, 0.67, 1 on channel 0, where B is silent: X follows cos of the position.
    const float positions[] = { 0.0f, 0.33f, 0.67f, 1.0f };
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR (out.voltages (outputs[(size_t) (2 * k)], 0).back(),
                     20.0f * std::cos (positions[k] * 3.1415927f * 0.5f), 1.0e-4f)
            << k;
    // Third channel of C: position 0.67 + 0.5 clamps to 1, so X is all B.
    EXPECT_FLOAT_EQ (out.voltages (outputs[4], 2).back(), 20.0f);
    // Second channel of B: A and B at 20 V each sum above 20 V on both outputs and clamp.
    EXPECT_FLOAT_EQ (out.voltages (outputs[2], 1).back(), 20.0f);
    // At position 0.33 the equal power gains are about 0.87 and 0.50, so both mixes would reach
    // about 27.3 V.
    EXPECT_FLOAT_EQ (out.voltages (outputs[3], 1).back(), 20.0f);
    // Fourth channel of C: -1 V pulls the position to 0, so X is A alone and Y is B alone.
    EXPECT_NEAR (out.voltages (outputs[4], 3).back(), 20.0f, 1.0e-5f);
    EXPECT_NEAR (out.voltages (outputs[5], 3).back(), 20.0f, 1.0e-5f);
}

//==============================================================================
TEST (MixersAndRoutersStereoLathe, WidthBalanceAndMidSide)
{
    struct Case
    {
        const char* name;
        float left;
        std::optional<float> right;
        float width, widthCv, balance, balanceCv, level;
        float outLeft, outRight, mid, side;
    };
    // At balance 0.5 the left keeps the square root of 1 - 0.5, while the right stays at full
    // level.
    const float halfPower = std::sqrt (0.5f);
    // Mid is half the sum of the inputs, and side is half their difference times the width. Left
    // is mid plus side and right is mid minus side. With 4 and 2 V the mid is 3 and the side 1, so
    // width 2 gives 3 + 2 = 5 and 3 - 2 = 1. Balance touches only left and right, not the mid and
    // side outputs. In the CV case -1 + 15 * 0.1 = 0.5, the same balance as the case before it.
    const Case cases[] = {
        { "a left input alone is centred", 4.0f, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.85f, 3.4f, 3.4f, 3.4f, 0.0f },
        { "unity passes the pair", 4.0f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 4.0f, 2.0f, 3.0f, 1.0f },
        { "width 0 is mono", 4.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 3.0f, 3.0f, 3.0f, 0.0f },
        { "width 2 doubles the side", 4.0f, 2.0f, 2.0f, 0.0f, 0.0f, 0.0f, 1.0f, 5.0f, 1.0f, 3.0f, 2.0f },
        { "width CV adds a fifth per volt", 4.0f, 2.0f, 0.0f, 5.0f, 0.0f, 0.0f, 1.0f, 4.0f, 2.0f, 3.0f, 1.0f },
        { "width CV clamps at 2", 4.0f, 2.0f, 2.0f, 20.0f, 0.0f, 0.0f, 1.0f, 5.0f, 1.0f, 3.0f, 2.0f },
        { "balance +1 silences the left", 4.0f, 2.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 2.0f, 3.0f, 1.0f },
        { "balance -1 silences the right", 4.0f, 2.0f, 1.0f, 0.0f, -1.0f, 0.0f, 1.0f, 4.0f, 0.0f, 3.0f, 1.0f },
        { "balance 0.5 lowers the left by the square root", 4.0f, 2.0f, 1.0f, 0.0f, 0.5f, 0.0f, 1.0f, 4.0f * halfPower,
          2.0f, 3.0f, 1.0f },
        { "balance CV adds a tenth per volt", 4.0f, 2.0f, 1.0f, 0.0f, -1.0f, 15.0f, 1.0f, 4.0f * halfPower, 2.0f, 3.0f,
          1.0f },
        { "outputs clamp to 20 V", 20.0f, -20.0f, 2.0f, 0.0f, 0.0f, 0.0f, 1.0f, 20.0f, -20.0f, 0.0f, 20.0f },
    };
    for (auto& c : cases)
    {
        Bench bench (ModuleType::stereoLathe);
        bench.feed (0, { c.left });
        // An unpatched right input takes the left signal, which is why the first case has no side.
        // A patched 0 V would give one.
        bench.feed (1, c.right);
        bench.feed (2, { c.widthCv });
        bench.feed (3, { c.balanceCv });
        bench.set (0, c.width);
        bench.set (1, c.balance);
        bench.set (2, c.level);
        const auto outputs = bench.watchAll (4);
        auto out = bench.rig.renderSamples (1);

        SCOPED_TRACE (c.name);
        EXPECT_NEAR (out.voltages (outputs[0]).back(), c.outLeft, 1.0e-5f);
        EXPECT_NEAR (out.voltages (outputs[1]).back(), c.outRight, 1.0e-5f);
        EXPECT_NEAR (out.voltages (outputs[2]).back(), c.mid, 1.0e-5f);
        EXPECT_NEAR (out.voltages (outputs[3]).back(), c.side, 1.0e-5f);
    }
}

TEST (MixersAndRoutersStereoLathe, WidestInputSetsChannelsOfAllFourOutputs)
{
    Bench bench (ModuleType::stereoLathe);
    bench.feed (0, { 4.0f });
    bench.feed (1, { 2.0f });
    // The width parameter is not set here, so the CV counts from its default of 1, at a fifth per
    // volt.
    bench.feed (2, { -5.0f, 0.0f, 5.0f }); // width 0, 1, 2
    bench.set (2, 1.0f);
    const auto outputs = bench.watchAll (4);
    auto out = bench.rig.renderSamples (1);
    for (int o = 0; o < 4; ++o)
        EXPECT_EQ (last (out, outputs[(size_t) o]).channels, 3) << o;
    for (int n = 0; n < 3; ++n)
    {
        // The side of 4 and 2 V is 1 V at width 1, so on channel n, where the width is n, it is n
        // volts and the left output is 3 + n.
        EXPECT_FLOAT_EQ (out.voltages (outputs[3], n).back(), (float) n) << n;
        EXPECT_FLOAT_EQ (out.voltages (outputs[0], n).back(), 3.0f + (float) n) << n;
    }
}

//==============================================================================
TEST (MixersAndRoutersVectorPlane, PowerCurveShapesTheAxes)
{
    struct Case
    {
        float power, x, expected;
    };
    // The values follow x^p / (x^p + (1 - x)^p) with x first held between 0 and 1. For p = 4 and x
    // = 0.25 that is 1 / (1 + 81) = 0.0122, and x = 0.75 gives 81 / 82. The points 0, 0.5 and 1
    // stay where they are at the powers tried, and power 1 is a straight line.
    const Case cases[] = {
        { 4.0f, 0.25f, 0.0121951f }, { 0.25f, 0.25f, 0.4318f }, { 4.0f, 0.5f, 0.5f }, { 0.25f, 0.5f, 0.5f },
        { 1.0f, 0.3f, 0.3f },        { 2.0f, -1.0f, 0.0f },     { 2.0f, 2.0f, 1.0f }, { 4.0f, 0.75f, 0.9878049f },
        { 0.25f, 0.0f, 0.0f },       { 0.25f, 1.0f, 1.0f },
    };
    for (auto& c : cases)
        EXPECT_NEAR (powerCurve (c.power, c.x), c.expected, 1.0e-4f) << c.power << ", " << c.x;
}

TEST (MixersAndRoutersVectorPlane, CornersCentreAndCurveOnMixAndMirror)
{
    struct Case
    {
        const char* name;
        float x, y, xCv, yCv, xDepth, curve, level;
        float mix, mirror;
    };
    // A, B, C, D carry 1, 2, 4 and 8 V, so each mix names its corners.
    const float bentA = 1.0f - 0.0121951f; // curve 1 at x = -0.5: X = powerCurve (4, 0.25)
    // The mirror output uses the same point with both axes turned round, so A trades places with D
    // and B with C. Half-way from A to B the mix is (1 + 2) / 2 = 1.5 V and the mirror is (8 + 4)
    // / 2 = 6 V. A CV of 10 V adds 1 to x, or takes 1 away at depth -1. In the last case B weighs
    // 0.0122, so the mix is about 1.012 V, where a straight curve would give 1.25 V.
    const Case cases[] = {
        { "centre averages the four", 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.8f, 15.0f / 4.0f * 0.8f,
          15.0f / 4.0f * 0.8f },
        { "corner A mirrors to D", -1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 4.0f },
        { "corner B mirrors to C", 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 2.0f, 4.0f },
        { "corner C mirrors to B", -1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 4.0f, 2.0f },
        { "corner D mirrors to A", 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 8.0f, 1.0f },
        { "half-way along A to B", 0.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.5f, 6.0f },
        { "CV moves x a tenth per volt", -1.0f, -1.0f, 10.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.5f, 6.0f },
        { "negative depth inverts the CV", 1.0f, -1.0f, 10.0f, 0.0f, -1.0f, 0.0f, 1.0f, 1.5f, 6.0f },
        { "y CV clamps at the edge", -1.0f, 0.0f, 0.0f, 20.0f, 1.0f, 0.0f, 1.0f, 4.0f, 2.0f },
        { "curve 1 holds near the corner", -0.5f, -1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, bentA + (1.0f - bentA) * 2.0f,
          bentA * 8.0f + (1.0f - bentA) * 4.0f },
    };
    for (auto& c : cases)
    {
        Bench bench (ModuleType::vectorPlane);
        const float corners[] = { 1.0f, 2.0f, 4.0f, 8.0f };
        for (int i = 0; i < 4; ++i)
            bench.feed (i, { corners[i] });
        bench.feed (4, { c.xCv });
        bench.feed (5, { c.yCv });
        bench.set (0, c.x);
        bench.set (1, c.y);
        bench.set (2, c.xDepth);
        // Parameter 3 has no column in the table and stays at its default throughout.
        bench.set (4, c.curve);
        bench.set (5, c.level);
        const int mix = bench.rig.watch (bench.module, 0), mirror = bench.rig.watch (bench.module, 1);
        auto out = bench.rig.renderSamples (1);

        SCOPED_TRACE (c.name);
        EXPECT_NEAR (out.voltages (mix).back(), c.mix, 1.0e-4f);
        EXPECT_NEAR (out.voltages (mirror).back(), c.mirror, 1.0e-4f);
    }
}

TEST (MixersAndRoutersVectorPlane, WidestInputSetsChannelsAndLoudCornersClamp)
{
    Bench bench (ModuleType::vectorPlane);
    bench.feed (0, { 20.0f });
    bench.feed (3, { -20.0f });
    bench.feed (4, { -10.0f, 10.0f }); // x at -1 and +1
    // With y at -1 the mix runs along the edge from A to B and the mirror along the edge from D to
    // C. The x CV then picks a corner for each channel, A and D on the first and B and C on the
    // second.
    bench.set (1, -1.0f);
    bench.set (5, 1.0f);
    const int mix = bench.rig.watch (bench.module, 0), mirror = bench.rig.watch (bench.module, 1);
    auto out = bench.rig.renderSamples (1);
    EXPECT_EQ (last (out, mix).channels, 2);
    EXPECT_EQ (last (out, mirror).channels, 2);
    EXPECT_FLOAT_EQ (out.voltages (mix, 0).back(), 20.0f);
    EXPECT_FLOAT_EQ (out.voltages (mirror, 0).back(), -20.0f);
    EXPECT_FLOAT_EQ (out.voltages (mix, 1).back(), 0.0f);    // corner B, unpatched
    EXPECT_FLOAT_EQ (out.voltages (mirror, 1).back(), 0.0f); // corner C, unpatched
}
