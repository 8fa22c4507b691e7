// chance-garden's clock and gates: the internal and the followed clock, the gate models, the
// repeatable per-module sequences, DEJA VU loops, LEVEL and the engine's rendering.

#include "hosted/chance/ChanceGardenPool.h"
#include "hosted/chance/ClockRampTracker.h"
#include "support/Rig.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr int rate = 48000;

// Seven outputs per sample of one module run straight through the pool.
struct Garden
{
    std::unique_ptr<ChanceGardenPool> pool = std::make_unique<ChanceGardenPool>();
    std::uint32_t id;
    ChanceGardenInputs inputs;

    explicit Garden (std::uint32_t moduleId = 7) : id (moduleId)
    {
        pool->prepare (rate);
        pool->addModule (id);
        inputs.scale = 1;
    }

    std::vector<std::array<float, 7>> run (int samples, const std::function<void (int, ChanceGardenInputs&)>& drive = {})
    {
        std::vector<std::array<float, 7>> out;
        for (int i = 0; i < samples; ++i)
        {
            if (drive)
                drive (i, inputs);
            out.push_back (pool->process (id, inputs));
        }
        return out;
    }
};

std::vector<int> risingEdges (const std::vector<std::array<float, 7>>& out, int output)
{
    std::vector<int> at;
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i][(size_t) output] > 1.0f && out[i - 1][(size_t) output] <= 1.0f)
            at.push_back ((int) i);
    return at;
}

// Per tick of the master clock (T 2's rising edges): which of T 1 and T 3 open a gate within it.
std::vector<int> gatePattern (const std::vector<std::array<float, 7>>& out)
{
    const auto ticks = risingEdges (out, 1);
    const auto t1 = risingEdges (out, 0), t3 = risingEdges (out, 2);
    std::vector<int> pattern;
    for (size_t k = 0; k + 1 < ticks.size(); ++k)
    {
        int flags = 0;
        for (int e : t1)
            flags |= (e >= ticks[k] && e < ticks[k + 1]) ? 1 : 0;
        for (int e : t3)
            flags |= (e >= ticks[k] && e < ticks[k + 1]) ? 2 : 0;
        pattern.push_back (flags);
    }
    return pattern;
}

std::function<void (int, ChanceGardenInputs&)> clockOf (int period)
{
    return [=] (int i, ChanceGardenInputs& in) {
        in.tClockPatched = true;
        in.tClock = i % period < period / 2 ? 1.0f : 0.0f;
    };
}
} // namespace

TEST (ChanceGardenGates, InternalClockIsASquareAtRateAndRange)
{
    struct Case
    {
        int range;
        float rate, rateCv, hertz;
    };
    for (const Case c : { Case { 1, 0.0f, 0.0f, 2.0f }, Case { 2, 12.0f, 0.0f, 16.0f }, Case { 0, 0.0f, 1.0f, 1.0f },
                          Case { 1, 48.0f, 10.0f, 2.0f * 256.0f } })
    {
        Garden g;
        g.inputs.range = c.range;
        g.inputs.rate = c.rate;
        g.inputs.rateCv = c.rateCv;
        const auto out = g.run (rate * 4);
        const auto edges = risingEdges (out, 1);
        ASSERT_GE (edges.size(), 3u) << c.hertz;
        const double period = (double) (edges.back() - edges[1]) / (double) (edges.size() - 2);
        // The float phase drifts by a few hundredths of a percent over a slow period.
        EXPECT_NEAR (period, rate / c.hertz, std::max (2.0, 0.001 * rate / c.hertz)) << c.hertz;
        int high = 0;
        for (int i = edges[1]; i < edges[2]; ++i)
            high += out[(size_t) i][1] > 1.0f ? 1 : 0;
        EXPECT_NEAR (high, period / 2, std::max (2.0, 0.001 * period)) << c.hertz;
        EXPECT_FLOAT_EQ (out[(size_t) edges[1]][1], 8.0f); // LEVEL 0.8 of 10 V
    }
}

TEST (ChanceGardenGates, ComplementaryBiasPicksTheGate)
{
    for (const float bias : { 0.0f, 1.0f })
    {
        Garden g;
        g.inputs.bias = bias;
        g.inputs.rate = 24.0f; // 8 Hz
        const auto pattern = gatePattern (g.run (rate * 2));
        ASSERT_GE (pattern.size(), 10u);
        for (size_t k = 1; k < pattern.size(); ++k)
            EXPECT_EQ (pattern[k], bias == 0.0f ? 1 : 2) << "tick " << k;
    }
}

TEST (ChanceGardenGates, SequencesFollowTheModuleIdAndStartOverOnPrepare)
{
    auto patternOf = [] (Garden& g) {
        g.inputs.rate = 24.0f;
        return gatePattern (g.run (rate * 3));
    };
    Garden a (5), b (5), other (6);
    const auto first = patternOf (a);
    EXPECT_EQ (first, patternOf (b));
    EXPECT_NE (first, patternOf (other));
    EXPECT_NE (first.size(), 0u);

    a.pool->prepare (44100.0);
    a.pool->prepare (rate);
    EXPECT_EQ (patternOf (a), first);
}

TEST (ChanceGardenGates, DejaVuHalfRepeatsTheGatePatternEveryLength)
{
    Garden g;
    g.inputs.rate = 24.0f;
    g.inputs.dejaVu = 0.5f;
    g.inputs.length = 8;
    const auto pattern = gatePattern (g.run (rate * 5));
    ASSERT_GE (pattern.size(), 30u);
    for (size_t k = 2; k + 8 < pattern.size(); ++k)
        EXPECT_EQ (pattern[k], pattern[k + 8]) << "tick " << k;
}

TEST (ChanceGardenGates, PulseWidthSetsTheGateLength)
{
    for (const float width : { 0.0f, 1.0f })
    {
        Garden g;
        g.inputs.bias = 0.0f; // T 1 every tick
        g.inputs.pulseWidth = width;
        const auto out = g.run (rate * 3);
        const auto edges = risingEdges (out, 0);
        ASSERT_GE (edges.size(), 4u);
        int high = 0;
        for (int i = edges[2]; i < edges[3]; ++i)
            high += out[(size_t) i][0] > 1.0f ? 1 : 0;
        EXPECT_NEAR ((double) high / (edges[3] - edges[2]), width == 0.0f ? 0.05 : 0.95, 0.01);
    }
}

TEST (ChanceGardenGates, FollowsTheExternalClockAtTheRangeRatio)
{
    struct Case
    {
        int range;
        double ticksPerPulse;
    };
    for (const Case c : { Case { 1, 1.0 }, Case { 0, 0.25 }, Case { 2, 4.0 } })
    {
        Garden g;
        g.inputs.range = c.range;
        const int period = 6000;
        const auto out = g.run (period * 40, clockOf (period));
        const auto edges = risingEdges (out, 1);
        int late = 0;
        for (int e : edges)
            late += e >= period * 20 ? 1 : 0;
        EXPECT_NEAR (late, 20 * c.ticksPerPulse, 1.0) << "range " << c.range;
    }
}

TEST (ChanceGardenGates, LevelZeroAndAMissingIdAreSilent)
{
    Garden g;
    g.inputs.level = 0.0f;
    for (const auto& frame : g.run (rate))
        for (float v : frame)
            ASSERT_EQ (v, 0.0f);

    g.inputs.level = 1.0f;
    g.pool->removeModule (g.id);
    for (const auto& frame : g.run (1000))
        for (float v : frame)
            ASSERT_EQ (v, 0.0f);
}

TEST (ChanceGardenGates, ResetRestartsTheLoopAtItsFirstValue)
{
    Garden g;
    g.inputs.rate = 24.0f;
    g.inputs.dejaVu = 0.5f;
    g.inputs.length = 4;
    g.inputs.resetPatched = true;
    // A reset pulse at the start and again after 1.3 s: both runs after it play the same ticks.
    const auto out = g.run (rate * 3, [] (int i, ChanceGardenInputs& in) {
        in.reset = (i < 100 || (i >= rate * 13 / 10 && i < rate * 13 / 10 + 100)) ? 1.0f : 0.0f;
    });
    std::vector<std::array<float, 7>> firstRun (out.begin(), out.begin() + rate), secondRun (out.begin() + rate * 13 / 10, out.begin() + rate * 23 / 10);
    auto first = gatePattern (firstRun), second = gatePattern (secondRun);
    ASSERT_GE (std::min (first.size(), second.size()), 6u);
    first.resize (6);
    second.resize (6);
    EXPECT_EQ (first, second);
}

TEST (ChanceGardenClockTracker, SteadyClockRampsOverEachPeriodAndAPauseRestarts)
{
    ClockRampTracker tracker;
    tracker.init (1000.0f / rate);
    bool wasHigh = false, resetFlag = false;
    std::vector<float> ramp;
    auto run = [&] (int samples, int period, int offset) {
        for (int i = 0; i < samples; ++i)
        {
            const bool high = period > 0 && (i + offset) % period < period / 2;
            const auto edges = (std::uint8_t) ((high ? edgeHigh : 0) | (high && ! wasHigh ? edgeRising : 0)
                                               | (! high && wasHigh ? edgeFalling : 0));
            wasHigh = high;
            ramp.push_back (tracker.process (1, 1, true, resetFlag, edges));
        }
    };
    run (12000 * 6, 12000, 0);
    // The last period: rising from near 0 to near 1.
    EXPECT_LT (ramp[12000 * 5 + 10], 0.01f);
    EXPECT_NEAR (ramp[12000 * 5 + 6000], 0.5f, 0.01f);
    EXPECT_GT (ramp[12000 * 6 - 1], 0.99f);
    EXPECT_FALSE (resetFlag);

    run (rate * 2, 0, 0); // stopped for two seconds
    run (100, 12000, 0);
    EXPECT_TRUE (resetFlag);
}

TEST (ChanceGardenClockTracker, FastClockLocks)
{
    ClockRampTracker tracker;
    tracker.init (8000.0f / rate);
    bool wasHigh = false, resetFlag = false;
    for (int i = 0; i < 200 * 8; ++i)
    {
        const bool high = i % 200 < 100;
        const auto edges = (std::uint8_t) ((high ? edgeHigh : 0) | (high && ! wasHigh ? edgeRising : 0));
        wasHigh = high;
        tracker.process (1, 1, false, resetFlag, edges);
    }
    EXPECT_TRUE (tracker.isLocked());
    EXPECT_NEAR (tracker.getFrequency(), 1.0f / 200.0f, 1.0e-4f);
}

TEST (ChanceGardenRack, GatesSoundThroughTheEngineOnOneChannel)
{
    Rig rig (48000.0);
    const auto garden = rig.add (ModuleType::chanceGarden);
    rig.apply();
    std::vector<int> watched;
    for (int k = 0; k < 3; ++k)
        watched.push_back (rig.watch (garden, k));
    const auto out = rig.render (1.1);
    for (int w : watched)
        for (int channels : out.channelCounts (w))
            ASSERT_EQ (channels, 1);
    const auto clock = out.voltages (watched[1]);
    int rises = 0;
    for (size_t i = 1; i < clock.size(); ++i)
        rises += clock[i] > 1.0f && clock[i - 1] <= 1.0f ? 1 : 0;
    EXPECT_EQ (rises, 2); // 2 Hz from RATE 0 and RANGE 1x
    const auto t1 = out.voltages (watched[0]), t3 = out.voltages (watched[2]);
    float loudest = 0.0f;
    for (size_t i = 0; i < t1.size(); ++i)
        loudest = std::max ({ loudest, t1[i], t3[i] });
    EXPECT_FLOAT_EQ (loudest, 8.0f);
}

TEST (ChanceGardenGates, DividerAndDrumModels)
{
    // DIVIDER at the lowest BIAS step: 8 T 1 gates per tick, one T 3 gate per 8 ticks.
    Garden divider;
    divider.inputs.model = 4;
    divider.inputs.bias = 0.0f;
    divider.inputs.rate = 12.0f; // 4 Hz
    const auto out = divider.run (rate * 5);
    const auto ticks = risingEdges (out, 1);
    ASSERT_GE (ticks.size(), 18u);
    const int from = ticks[2], to = ticks[18]; // 16 ticks
    auto countIn = [&] (int output) {
        int n = 0;
        for (int e : risingEdges (out, output))
            n += e >= from && e < to ? 1 : 0;
        return n;
    };
    EXPECT_NEAR (countIn (0), 128, 2);
    EXPECT_NEAR (countIn (2), 2, 1);

    // DRUMS at BIAS 0.5 always plays pattern 0: T 1 on the bar's first step, T 3 on its fifth.
    Garden drums;
    drums.inputs.model = 2;
    drums.inputs.rate = 24.0f;
    const auto pattern = gatePattern (drums.run (rate * 4));
    ASSERT_GE (pattern.size(), 24u);
    int t1 = 0, t3 = 0;
    for (size_t k = 2; k < pattern.size(); ++k)
    {
        t1 += (pattern[k] & 1) ? 1 : 0;
        t3 += (pattern[k] & 2) ? 1 : 0;
        EXPECT_NE (pattern[k], 3) << k;
        if (pattern[k] != 0 && k + 8 < pattern.size())
        {
            EXPECT_EQ (pattern[k + 8], pattern[k]) << k;
        }
    }
    EXPECT_NEAR (t1, (double) (pattern.size() - 2) / 8.0, 1.0);
    EXPECT_NEAR (t3, (double) (pattern.size() - 2) / 8.0, 1.0);
}
