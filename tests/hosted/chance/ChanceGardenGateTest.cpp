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
// Plays generated gates and clocks sample by sample and judges them from their edges. Most tests
// set fields in a Garden's inputs, run it, turn the seven-voltage frames into edge positions with
// risingEdges, and often reduce those to one flag word per master tick with gatePattern. The
// tracker tests skip the pool: they build edge flags by hand and read the ramp that comes back.
// The rack tests go through a Rig and watched outputs instead. Sequences repeat for a given module
// id, so checks on random gates give the same result on every run.
constexpr int rate = 48000;

// Seven outputs per sample of one module run straight through the pool.
struct Garden
{
    // Each Garden owns its pool, so two of them share no state even with equal ids. The inputs
    // outlive a run: whatever a drive callback wrote last is still set when the next run starts.
    std::unique_ptr<ChanceGardenPool> pool = std::make_unique<ChanceGardenPool>();
    std::uint32_t id;
    ChanceGardenInputs inputs;

    explicit Garden (std::uint32_t moduleId = 7) : id (moduleId)
    {
        pool->prepare (rate);
        pool->addModule (id);
        inputs.scale = 1;
    }

    // Calls the pool once per sample and keeps every frame, so an index into the result is a
    // sample position within this run. The drive callback runs before process and its index
    // restarts at 0 on each call, while the module carries on from where it stopped.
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

// An edge is a step from at most 1 V to above it. The scan starts at sample 1, so an output that
// is already high at sample 0 gives no edge there.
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
    // Each window runs from one tick up to but not including the next, so a gate that rises with
    // the tick belongs to it. Bit 1 is T 1 and bit 2 is T 3; both in one window give 3. Several
    // gates of one output in a window still set one bit. Gates before the first tick or after the
    // last are dropped, and n ticks give n - 1 entries.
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
    // High for the first half of each period, low for the rest: a period of 6000 is high for
    // samples 0 to 2999. The clock is therefore already high at sample 0.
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
    // From the 2 Hz base, range 2 multiplies by 4, range 0 divides by 4, and 12 in rate or 1 V in
    // rateCv doubles: 2 * 4 * 2 = 16 Hz and 2 / 4 * 2 = 1 Hz. The last case asks for 4 + 10
    // octaves but expects only 8 above the base, so it checks the upper limit, 512 Hz.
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
        // The first edge is left out as start-up. From edges[1] to the last there are size - 2
        // periods, which is why at least three edges are required above.
        const double period = (double) (edges.back() - edges[1]) / (double) (edges.size() - 2);
        // The float phase drifts by a few hundredths of a percent over a slow period.
        EXPECT_NEAR (period, rate / c.hertz, std::max (2.0, 0.001 * rate / c.hertz)) << c.hertz;
        int high = 0;
        for (int i = edges[1]; i < edges[2]; ++i)
            high += out[(size_t) i][1] > 1.0f ? 1 : 0;
        // Edges fall on whole samples: at 512 Hz a period is 93.75 samples, so a single period
        // measures 93 or 94. The floor of 2 samples absorbs that, and the relative part takes over
        // for slow clocks.
        EXPECT_NEAR (high, period / 2, std::max (2.0, 0.001 * period)) << c.hertz;
        EXPECT_FLOAT_EQ (out[(size_t) edges[1]][1], 8.0f); // LEVEL 0.8 of 10 V
    }
}

TEST (ChanceGardenGates, ComplementaryBiasPicksTheGate)
{
    // At the two ends of BIAS the choice is certain, so every window after the first must hold the
    // same single gate: flag 1 for T 1 at bias 0, flag 2 for T 3 at bias 1.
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
    // Two separate pools with the same id must agree, and a different id must not, so the sequence
    // can depend on the id but not on the pool instance.
    Garden a (5), b (5), other (6);
    const auto first = patternOf (a);
    EXPECT_EQ (first, patternOf (b));
    EXPECT_NE (first, patternOf (other));
    // Two empty patterns would compare equal, so this makes sure that there was something to
    // compare.
    EXPECT_NE (first.size(), 0u);

    // By now the module has run for three seconds. Going to another sample rate and back must
    // leave nothing of that run or of the 44.1 kHz setting behind.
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
    // Compares each tick with the one a full loop later. About 40 ticks are played, so the
    // eight-step loop is checked over several rounds; the first two windows are left out.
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
        // With T 1 firing on every tick, the distance between two of its edges is exactly one
        // tick, so the share of high samples is the duty cycle. Even at full width 5 % stays low,
        // without which there would be no next rising edge to measure to.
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
        // Forty pulses are sent but only ticks in the last twenty periods count, which gives the
        // follower time to settle. The expected counts are 20, 5 and 80, and the tolerance of one
        // covers a tick that lands on the boundary.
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

    // LEVEL goes back up before the module is removed, so the silence in the second half can only
    // come from the missing id.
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
        // The second pulse starts at sample 62400. At 8 Hz that is 10.4 ticks, or 2.6 loops of
        // four, so without the reset the second run would begin in the middle of a loop.
        in.reset = (i < 100 || (i >= rate * 13 / 10 && i < rate * 13 / 10 + 100)) ? 1.0f : 0.0f;
    });
    // Both excerpts are one second long and start on the sample where reset goes high, so their
    // windows line up.
    std::vector<std::array<float, 7>> firstRun (out.begin(), out.begin() + rate), secondRun (out.begin() + rate * 13 / 10, out.begin() + rate * 23 / 10);
    auto first = gatePattern (firstRun), second = gatePattern (secondRun);
    ASSERT_GE (std::min (first.size(), second.size()), 6u);
    // One second at 8 Hz can hold seven or eight ticks, so the pattern lengths may differ by one.
    // Six entries are enough to cover the whole four-step loop and its wrap.
    first.resize (6);
    second.resize (6);
    EXPECT_EQ (first, second);
}

TEST (ChanceGardenClockTracker, SteadyClockRampsOverEachPeriodAndAPauseRestarts)
{
    ClockRampTracker tracker;
    tracker.init (1000.0f / rate);
    // These live outside the lambda so that consecutive runs join up: the level at the end of one
    // run decides whether the next begins with an edge.
    bool wasHigh = false, resetFlag = false;
    std::vector<float> ramp;
    auto run = [&] (int samples, int period, int offset) {
        for (int i = 0; i < samples; ++i)
        {
            const bool high = period > 0 && (i + offset) % period < period / 2;
            // edgeHigh is sent on every sample while the clock is high; the rising and falling
            // flags only on the sample where the level changes.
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
    // Nothing here clears the flag between runs, so the steady stretch has to be checked before
    // the pause is played.
    EXPECT_FALSE (resetFlag);

    // A period of 0 holds the clock low. The pause lasts 96000 samples, eight of the periods
    // learned before, and the flag is expected once pulses come back.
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
    // Frequency is in cycles per sample: 0.005 for a 200-sample period. The tolerance accepts
    // periods from about 196 to 204 samples.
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
    // The render spans 2.2 clock periods, which could hold two or three rises depending on where
    // the clock starts. Exactly two therefore pins the starting phase as well as the speed.
    EXPECT_EQ (rises, 2); // 2 Hz from RATE 0 and RANGE 1x
    const auto t1 = out.voltages (watched[0]), t3 = out.voltages (watched[2]);
    float loudest = 0.0f;
    // Only a few ticks are played and either gate may stay shut through them, so the peak is taken
    // over both.
    for (size_t i = 0; i < t1.size(); ++i)
        loudest = std::max ({ loudest, t1[i], t3[i] });
    EXPECT_FLOAT_EQ (loudest, 8.0f);
}

TEST (ChanceGardenRack, PreparingTheEngineStartsTheSequencesOver)
{
    Rig rig (48000.0);
    const auto garden = rig.add (ModuleType::chanceGarden);
    rig.setParameter (garden, 2, 24.0f); // RATE: 8 Hz ticks
    rig.apply();
    std::vector<int> watched;
    for (int k = 0; k < 7; ++k)
        watched.push_back (rig.watch (garden, k));
    auto outputs = [&] {
        const auto out = rig.render (0.6);
        std::vector<std::vector<float>> all;
        for (int w : watched)
            all.push_back (out.voltages (w));
        return all;
    };
    const auto first = outputs();
    const auto later = outputs();
    rig.prepare (48000.0);
    // The second stretch has to differ from the first; otherwise the equality below would hold
    // even if prepare did nothing.
    EXPECT_NE (later, first);
    EXPECT_EQ (outputs(), first);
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
    // Counts edges directly, because gatePattern would fold the eight T 1 gates of a tick into one
    // flag. Over 16 ticks T 1 gives 8 * 16 = 128 and T 3 gives 16 / 8 = 2; the tolerances cover
    // gates that fall right on the ends of the span.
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
        // Only ticks with a gate are compared eight ticks ahead. A gate that turned up on a
        // formerly silent step would show in the totals below, which allow one gate per eight
        // ticks on each output.
        if (pattern[k] != 0 && k + 8 < pattern.size())
        {
            EXPECT_EQ (pattern[k + 8], pattern[k]) << k;
        }
    }
    EXPECT_NEAR (t1, (double) (pattern.size() - 2) / 8.0, 1.0);
    EXPECT_NEAR (t3, (double) (pattern.size() - 2) / 8.0, 1.0);
}

namespace
{
// Share of ticks (from the third on) whose window shows each combination: neither, T 1, T 3, both.
std::array<double, 4> flagShares (const std::vector<int>& pattern)
{
    // The flag word itself is the index, 0 to 3. Each counted tick adds 1 / (size - 2), so the
    // shares sum to 1; a pattern of two entries or fewer leaves them all at 0.
    std::array<double, 4> shares {};
    for (size_t k = 2; k < pattern.size(); ++k)
        shares[(size_t) pattern[k]] += 1.0 / (double) (pattern.size() - 2);
    return shares;
}
} // namespace

TEST (ChanceGardenGates, RandomModelsFireAtTheirOdds)
{
    struct Case
    {
        const char* name;
        int model;
        float bias;
        std::array<double, 4> shares; // neither, T 1 only, T 3 only, both
    };
    // Independent coins at 1/2 give each of the four combinations a quarter. The three-state model
    // never opens both gates, and leaves 0.75 of the ticks silent with the rest split evenly.
    const Case cases[] = {
        { "INDEP B at 0", 3, 0.0f, { 0.0, 1.0, 0.0, 0.0 } },
        { "INDEP B at 1", 3, 1.0f, { 0.0, 0.0, 1.0, 0.0 } },
        { "INDEP B at 1/2", 3, 0.5f, { 0.25, 0.25, 0.25, 0.25 } },
        { "3-STATES at 1/2", 5, 0.5f, { 0.75, 0.125, 0.125, 0.0 } },
        { "CLUSTERS at 1/2", 1, 0.5f, { 0.0, 0.0, 0.0, 1.0 } },
    };
    for (const auto& c : cases)
    {
        Garden g;
        g.inputs.model = c.model;
        g.inputs.bias = c.bias;
        g.inputs.rate = 48.0f; // 32 Hz
        // Twelve seconds at 32 Hz make about 380 ticks. A share of 0.25 then has a standard
        // deviation near 0.022, so the 0.06 tolerance is a little under three of them.
        const auto pattern = gatePattern (g.run (rate * 12));
        ASSERT_GE (pattern.size(), 300u) << c.name;
        const auto shares = flagShares (pattern);
        for (size_t f = 0; f < 4; ++f)
            EXPECT_NEAR (shares[f], c.shares[f], 0.06) << c.name << ", flags " << f;
    }
}

TEST (ChanceGardenGates, ClustersLeanToTheGateOnTheSideOfTheBias)
{
    // Every cluster entry gives T 3 at least T 1's rate; BIAS below the middle swaps the two.
    auto gateCounts = [] (float bias) {
        Garden g;
        g.inputs.model = 1;
        g.inputs.bias = bias;
        g.inputs.rate = 36.0f; // 16 Hz
        const auto out = g.run (rate * 8);
        // Raw edge counts, since a cluster can open a gate more than once within a tick and the
        // flag pattern would hide that.
        return std::pair { risingEdges (out, 0).size(), risingEdges (out, 2).size() };
    };
    const auto [aboveT1, aboveT3] = gateCounts (1.0f);
    const auto [belowT1, belowT3] = gateCounts (0.0f);
    EXPECT_GT (aboveT3, aboveT1 * 3 / 2);
    EXPECT_GT (belowT1, belowT3 * 3 / 2);
}

TEST (ChanceGardenGates, MarkovFiresAQuarterOfTicksAndNeverStaysSilentLong)
{
    // At BIAS 1/3 the history has no pull: each gate fires with the curve's odds at -1.5
    // (about 0.25), and after 24 silent ticks a gate is all but forced.
    Garden g;
    g.inputs.model = 6;
    g.inputs.bias = 1.0f / 3.0f;
    g.inputs.rate = 48.0f;
    const auto pattern = gatePattern (g.run (rate * 20));
    ASSERT_GE (pattern.size(), 600u);
    for (const int bit : { 1, 2 })
    {
        int fired = 0, silent = 0, longestSilence = 0;
        for (size_t k = 2; k < pattern.size(); ++k)
        {
            const bool fires = (pattern[k] & bit) != 0;
            fired += fires ? 1 : 0;
            silent = fires ? 0 : silent + 1;
            // Updated on every tick, not only when a gate ends the silence, so a silent stretch
            // still open at the end of the run counts too.
            longestSilence = std::max (longestSilence, silent);
        }
        EXPECT_NEAR ((double) fired / (double) (pattern.size() - 2), 0.27, 0.06) << "bit " << bit;
        EXPECT_LE (longestSilence, 26) << "bit " << bit;
    }
}

TEST (ChanceGardenGates, JitterBendsTickPeriodsButKeepsTheAverageClock)
{
    for (const float jitter : { 0.0f, 1.0f })
    {
        Garden g;
        g.inputs.rate = 24.0f; // 8 Hz: 6,000 samples per tick
        g.inputs.jitter = jitter;
        const auto ticks = risingEdges (g.run (rate * 30), 1);
        ASSERT_GE (ticks.size(), 100u) << jitter;
        // The first period is skipped here and in the average. shortest starts at 48000 samples,
        // eight nominal periods, so that the first measured one replaces it.
        int shortest = rate, longest = 0;
        for (size_t k = 2; k < ticks.size(); ++k)
        {
            shortest = std::min (shortest, ticks[k] - ticks[k - 1]);
            longest = std::max (longest, ticks[k] - ticks[k - 1]);
        }
        const double average = (double) (ticks.back() - ticks[1]) / (double) (ticks.size() - 2);
        if (jitter == 0.0f)
        {
            EXPECT_LE (longest - shortest, 2);
            EXPECT_NEAR (average, 6000.0, 3.0);
        }
        else
        {
            // A shortest period of 1000 samples, for example, needs a longest above 8000. The
            // average may still stray by only 10 %, so long and short periods have to balance out.
            EXPECT_GT ((double) longest / shortest, 8.0);
            EXPECT_NEAR (average, 6000.0, 600.0);
        }
    }
}

namespace
{
// Runs a tracker over a clock given as its rising-edge positions with a fixed high time.
std::vector<float> trackRamp (ClockRampTracker& tracker, const std::vector<int>& pulses, int highSamples,
                              std::int32_t numerator, std::int32_t denominator)
{
    // The ramp gets one value per sample up to and including the last pulse, so pulse positions
    // index it directly. The list must not be empty and must rise strictly: next moves on only
    // when its position is met, so a repeated or earlier position would block all later pulses.
    std::vector<float> ramp;
    bool wasHigh = false, resetFlag = false;
    size_t next = 0;
    // Places the imagined previous pulse just far enough back that the clock is low until the
    // first listed one; a pulse at sample 0 then still makes a rising edge.
    int lastPulse = -highSamples;
    for (int i = 0; i < pulses.back() + 1; ++i)
    {
        if (next < pulses.size() && pulses[next] == i)
        {
            lastPulse = i;
            ++next;
        }
        const bool high = i - lastPulse < highSamples;
        const auto edges = (std::uint8_t) ((high ? edgeHigh : 0) | (high && ! wasHigh ? edgeRising : 0)
                                           | (! high && wasHigh ? edgeFalling : 0));
        wasHigh = high;
        ramp.push_back (tracker.process (numerator, denominator, true, resetFlag, edges));
    }
    return ramp;
}
} // namespace

TEST (ChanceGardenClockTracker, LearnsAnAlternatingRhythm)
{
    // 300 ms and 900 ms periods in turn: once learned, each period's ramp is half way at its middle.
    std::vector<int> pulses { 0 };
    for (int k = 0; k < 24; ++k)
        pulses.push_back (pulses.back() + (k % 2 == 0 ? 14400 : 43200));
    ClockRampTracker tracker;
    tracker.init (1000.0f / rate);
    const auto ramp = trackRamp (tracker, pulses, 1000, 1, 1);
    for (size_t k = 16; k + 1 < pulses.size(); ++k)
    {
        const int from = pulses[k], length = pulses[k + 1] - pulses[k];
        EXPECT_LT (ramp[(size_t) from + 10], 0.02f) << "period " << k;
        // The middle tells learning from averaging. Predicting the mean period of 28800 samples
        // would put the ramp at 7200 / 28800 = 0.25 halfway through a short period, and at 0.75 in
        // a long one.
        EXPECT_NEAR (ramp[(size_t) (from + length / 2)], 0.5f, 0.03f) << "period " << k;
        EXPECT_GT (ramp[(size_t) (from + length - 20)], 0.97f) << "period " << k;
    }
}

TEST (ChanceGardenClockTracker, QuarterRatioRampsOverFourPulses)
{
    std::vector<int> pulses;
    for (int k = 0; k <= 24; ++k)
        pulses.push_back (k * 6000);
    ClockRampTracker tracker;
    tracker.init (1000.0f / rate);
    const auto ramp = trackRamp (tracker, pulses, 3000, 1, 4);
    // The ramp at each period's middle climbs by a quarter per pulse and starts over every fourth.
    std::vector<float> middles;
    // At a quarter of the clock speed the middles read 0.125, 0.375, 0.625 and 0.875, then 0.125
    // again: steps of 0.25 and a fall of 0.75. The first eight pulses are left for the tracker to
    // settle.
    for (size_t k = 8; k + 1 < pulses.size(); ++k)
        middles.push_back (ramp[(size_t) pulses[k] + 3000]);
    int restarts = 0;
    for (size_t k = 1; k < middles.size(); ++k)
    {
        const float step = middles[k] - middles[k - 1];
        if (step < 0.0f)
        {
            ++restarts;
            EXPECT_NEAR (step, -0.75f, 0.03f) << k;
            EXPECT_NEAR (middles[k], 0.125f, 0.03f) << k;
        }
        else
        {
            EXPECT_NEAR (step, 0.25f, 0.03f) << k;
        }
    }
    // Sixteen middles make 15 steps, and with a restart on every fourth at least three must be
    // among them, wherever in the cycle the first one lies.
    EXPECT_GE (restarts, ((int) middles.size() - 1) / 4);
}
