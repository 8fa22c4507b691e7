// The core utilities and the host inlet rendered through the rig: sums, channel counts, the
// noise's three outputs, the multiple's copies and the host inlet's scaling and clamp.

#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

// Each case gets its own rig, so no level or voltage carries over to the next row. The expected
// value is the sum of input times level, times the master: the first row is 10 V x 0.75 x 0.8 = 6
// V.
TEST (CoreUtilitiesMixer, SumsLevelledInputsThroughMasterWithoutClamp)
{
    struct Case
    {
        const char* name;
        float inputs[4];
        float levels[4];
        float master;
        float expected;
    };
    // The 40 V row is the one that would catch a clamp on the sum. In the third row the 5 V input
    // is muted, leaving -2 V x 0.5 = -1 V.
    const Case cases[] = {
        { "defaults", { 1.0f, 2.0f, 3.0f, 4.0f }, { 0.75f, 0.75f, 0.75f, 0.75f }, 0.8f, 6.0f },
        { "four times 10 V at full levels is 40 V", { 10.0f, 10.0f, 10.0f, 10.0f }, { 1, 1, 1, 1 }, 1.0f, 40.0f },
        { "one level at 0 mutes its input", { 5.0f, -2.0f, 0.0f, 0.0f }, { 0.0f, 1.0f, 1.0f, 1.0f }, 0.5f, -1.0f },
        { "master 0 is silent", { 5.0f, 5.0f, 5.0f, 5.0f }, { 1, 1, 1, 1 }, 0.0f, 0.0f },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto mixer = rig.add (ModuleType::mixer);
        for (int i = 0; i < 4; ++i)
        {
            rig.connect (source.id(), i, mixer, i);
            source.set (i, c.inputs[i]);
            rig.setParameter (mixer, i, c.levels[i]);
        }
        // Parameters 0 to 3 are the input levels in input order, so the master sits at index 4.
        rig.setParameter (mixer, 4, c.master);
        const int mix = rig.watch (mixer, 0);
        EXPECT_FLOAT_EQ (rig.renderSamples (2).voltages (mix).back(), c.expected) << c.name;
    }
}

TEST (CoreUtilitiesMixer, WidestInputSetsTheChannelsAndNarrowOnesRepeatTheirLast)
{
    Rig rig;
    TestSource source (rig);
    auto mixer = rig.add (ModuleType::mixer);
    rig.connect (source.id(), 0, mixer, 0);
    rig.connect (source.id(), 2, mixer, 2);
    source.set (0, { 10.0f, 20.0f });
    source.set (2, { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f });
    // Sets the four levels and the master to 1, so the expected voltages are plain sums.
    for (int i = 0; i < 5; ++i)
        rig.setParameter (mixer, i, 1.0f);
    const int mix = rig.watch (mixer, 0);
    auto out = rig.renderSamples (1);
    // The count has to hold before channels 0 to 5 are read below, hence an assertion that ends
    // the test.
    ASSERT_EQ (out.channelCounts (mix).back(), 6);
    // Channel 1 is 20 + 2 = 22. From channel 2 on, the two-channel input repeats its last value,
    // so channel 5 is 20 + 6 = 26.
    const float expected[] = { 11.0f, 22.0f, 23.0f, 24.0f, 25.0f, 26.0f };
    for (int n = 0; n < 6; ++n)
        EXPECT_FLOAT_EQ (out.voltages (mix, n).back(), expected[n]) << n;
}

//==============================================================================
TEST (CoreUtilitiesNoise, WhiteNeverRestsAndPinkIsSmoother)
{
    Rig rig;
    auto noise = rig.add (ModuleType::noise);
    rig.setParameter (noise, 0, 1.0f);
    const int white = rig.watch (noise, 0), pink = rig.watch (noise, 1);
    auto out = rig.render (1.0);
    const auto w = out.voltages (white), p = out.voltages (pink);

    double whiteStep = 0.0, pinkStep = 0.0;
    for (std::size_t i = 1; i < w.size(); ++i)
    {
        // Compared exactly: two equal neighbours already count as resting, and the first such pair
        // ends the test.
        ASSERT_NE (w[i], w[i - 1]) << i;
        whiteStep += std::fabs (w[i] - w[i - 1]);
        // Both sums run over the same number of steps, so comparing them compares the average step
        // size of the two outputs.
        pinkStep += std::fabs (p[i] - p[i - 1]);
    }
    EXPECT_LE (peak (w), 5.0f);
    // A uniform spread over +-A has an RMS of A / sqrt 3, here about 2.887 V. The tolerance leaves
    // room for the scatter of one second of random samples.
    EXPECT_NEAR (rms (w), 5.0 / std::sqrt (3.0), 0.05); // uniform over +-5 V
    EXPECT_LT (pinkStep, whiteStep * 0.1);
    // A silent pink output would pass the step comparison above, so it also needs a minimum level.
    EXPECT_GT (rms (p), 0.2);
    EXPECT_EQ (out.channelCounts (white).back(), 1);
}

TEST (CoreUtilitiesNoise, SlowOutputChangesAtItsRateIgnoringTheLevel)
{
    struct Case
    {
        float rateHz;
        double seconds;
        int minChanges, maxChanges;
    };
    // 100 Hz for one second ends 100 periods, but the last change may fall just outside the
    // render, so 99 also passes. At 0.1 Hz a period lasts 10 s, so 9.9 s must show no change.
    const Case cases[] = { { 100.0f, 1.0, 99, 100 }, { 5.0f, 2.0, 9, 10 }, { 0.1f, 9.9, 0, 0 } };
    for (auto& c : cases)
    {
        // At 8 kHz the longest case stays at 79,200 samples.
        Rig rig (8000.0);
        auto noise = rig.add (ModuleType::noise);
        // Level 0 silences the white output, while the slow output must still move.
        rig.setParameter (noise, 0, 0.0f);
        rig.setParameter (noise, 1, c.rateHz);
        const int white = rig.watch (noise, 0), slow = rig.watch (noise, 2);
        auto out = rig.render (c.seconds);
        const auto s = out.voltages (slow);
        int changes = 0;
        // Counts differences between neighbours, so a value already present at sample 0 is not a
        // change.
        for (std::size_t i = 1; i < s.size(); ++i)
            changes += s[i] != s[i - 1] ? 1 : 0;

        SCOPED_TRACE (c.rateHz);
        EXPECT_GE (changes, c.minChanges);
        EXPECT_LE (changes, c.maxChanges);
        EXPECT_EQ (peak (out.voltages (white)), 0.0f); // level 0
        if (c.maxChanges == 0)
        {
            EXPECT_EQ (peak (s), 0.0f); // nothing held before the first period ends
        }
        else
        {
            EXPECT_GT (peak (s), 0.0f);
            EXPECT_LE (peak (s), 5.0f);
        }
    }
}

// Both levels stay at their default, which must not be 0: two silent outputs would match on all 64
// samples and fail the test.
TEST (CoreUtilitiesNoise, TwoModulesPlayDifferentSequences)
{
    Rig rig;
    auto first = rig.add (ModuleType::noise);
    auto second = rig.add (ModuleType::noise);
    const int a = rig.watch (first, 0), b = rig.watch (second, 0);
    auto out = rig.renderSamples (64);
    int same = 0;
    for (std::size_t i = 0; i < 64; ++i)
        same += out.voltages (a)[i] == out.voltages (b)[i] ? 1 : 0;
    EXPECT_EQ (same, 0);
}

//==============================================================================
TEST (CoreUtilitiesAttenuverter, ScalesOffsetsAndAddsTheOffsetCv)
{
    struct Case
    {
        float signal, offsetCv, amount, offset;
        float expected;
    };
    // The offset CV is added in full and not scaled by the amount: the third row is 4 x 0.5 - 3 +
    // 1 = 0 V. The last is 20 + 10 + 20 = 50 V.
    const Case cases[] = {
        { 4.0f, 0.0f, 1.0f, 0.0f, 4.0f },
        { 4.0f, 0.0f, -0.5f, 0.0f, -2.0f },
        { 4.0f, 1.0f, 0.5f, -3.0f, 0.0f },
        { 20.0f, 20.0f, 1.0f, 10.0f, 50.0f }, // no clamp on the output
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto attenuverter = rig.add (ModuleType::attenuverter);
        rig.connect (source.id(), 0, attenuverter, 0);
        rig.connect (source.id(), 1, attenuverter, 1);
        source.set (0, c.signal);
        source.set (1, c.offsetCv);
        rig.setParameter (attenuverter, 0, c.amount);
        rig.setParameter (attenuverter, 1, c.offset);
        const int out = rig.watch (attenuverter, 0);
        EXPECT_FLOAT_EQ (rig.renderSamples (1).voltages (out).back(), c.expected)
            << c.signal << " V x " << c.amount << " + " << c.offset;
    }
}

// The signal input has no cable and adds nothing, yet the CV's three channels still set the width.
// Channel 2 is 3 V plus the 0.5 V offset.
TEST (CoreUtilitiesAttenuverter, ChannelsFollowTheWiderOfSignalAndOffsetCv)
{
    Rig rig;
    TestSource source (rig);
    auto attenuverter = rig.add (ModuleType::attenuverter);
    rig.connect (source.id(), 1, attenuverter, 1);
    source.set (1, { 1.0f, 2.0f, 3.0f });
    rig.setParameter (attenuverter, 1, 0.5f);
    const int out = rig.watch (attenuverter, 0);
    auto recording = rig.renderSamples (1);
    ASSERT_EQ (recording.channelCounts (out).back(), 3);
    EXPECT_FLOAT_EQ (recording.voltages (out, 2).back(), 3.5f);
}

//==============================================================================
TEST (CoreUtilitiesMultiple, CopiesTheWholeInputToFourOutputs)
{
    Rig rig;
    TestSource source (rig);
    auto multiple = rig.add (ModuleType::multiple);
    auto unpatched = rig.add (ModuleType::multiple);
    rig.connect (source.id(), 0, multiple, 0);
    source.set (0, { -20.0f, 0.5f, 7.0f });
    std::vector<int> copies, empties;
    for (int o = 0; o < 4; ++o)
    {
        copies.push_back (rig.watch (multiple, o));
        empties.push_back (rig.watch (unpatched, o));
    }
    auto out = rig.renderSamples (1);
    for (int o = 0; o < 4; ++o)
    {
        // Read as a whole port record, because the channel count and the flag are checked along
        // with the voltages.
        const auto& copy = out.ports[(size_t) copies[(size_t) o]].back();
        EXPECT_EQ (copy.channels, 3);
        EXPECT_EQ (copy.flag, 1); // the input's connected flag comes along
        // Exact comparison, since a copy involves no arithmetic that could round.
        EXPECT_EQ (copy.voltages[0], -20.0f);
        EXPECT_EQ (copy.voltages[1], 0.5f);
        EXPECT_EQ (copy.voltages[2], 7.0f);

        // Without a cable each output shows one channel at 0 V, not zero channels.
        const auto& empty = out.ports[(size_t) empties[(size_t) o]].back();
        EXPECT_EQ (empty.channels, 1);
        EXPECT_EQ (empty.flag, 0);
        EXPECT_EQ (empty.voltages[0], 0.0f);
    }
}

//==============================================================================
TEST (CoreUtilitiesHostInlet, ScalesTheHostInputAndClampsItsOutputs)
{
    struct Case
    {
        float level, hostLeft, hostRight;
        float left, right, mid, side, readout;
    };
    // Host level 1 becomes 5 V at level 1. In the second row that gives 10 V and -5 V, so mid is
    // (10 - 5) / 2 = 2.5 V and side is (10 + 5) / 2 = 7.5 V. The third row reaches 30 V and stops
    // at 20 V.
    const Case cases[] = {
        { 1.0f, 1.0f, 0.0f, 5.0f, 0.0f, 2.5f, 2.5f, 5.0f },
        { 2.0f, 1.0f, -0.5f, 10.0f, -5.0f, 2.5f, 7.5f, 10.0f },
        { 2.0f, 3.0f, 3.0f, 20.0f, 20.0f, 20.0f, 0.0f, 30.0f }, // the readout is taken before the clamp
        { 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    };
    for (auto& c : cases)
    {
        Rig rig;
        auto inlet = rig.add (ModuleType::hostInlet);
        rig.setParameter (inlet, 0, c.level);
        // The callbacks ignore the sample position, so the host input is constant. They refer to
        // the current case, which outlives the rig of this pass.
        rig.setHostInput ([&] (std::int64_t) { return c.hostLeft; }, [&] (std::int64_t) { return c.hostRight; });
        const int left = rig.watch (inlet, 0), right = rig.watch (inlet, 1), mid = rig.watch (inlet, 2),
                  side = rig.watch (inlet, 3);
        auto out = rig.renderSamples (1);

        SCOPED_TRACE (::testing::Message() << "level " << c.level << ", host " << c.hostLeft << " / " << c.hostRight);
        EXPECT_FLOAT_EQ (out.voltages (left).back(), c.left);
        EXPECT_FLOAT_EQ (out.voltages (right).back(), c.right);
        EXPECT_FLOAT_EQ (out.voltages (mid).back(), c.mid);
        EXPECT_FLOAT_EQ (out.voltages (side).back(), c.side);
        EXPECT_FLOAT_EQ (readoutOf (rig, inlet), c.readout);
    }
}
