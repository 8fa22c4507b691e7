// The tidal-function generator sample by sample: its rate, edges, clock and level handling, the
// output-mode switch, and the behaviours of its variants that a user sees on the outputs.

#include "hosted/tidal/TidalBench.h"
#include "hosted/tidal/TidalFunctionPool.h"
#include "hosted/tidal/TidalShapers.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr int gates = 0, amp = 1, slopePhase = 2, freq = 3;
constexpr int ad = 0, loop = 1, ar = 2;

int firstSampleAtOrAbove (const std::vector<float>& v, float threshold, int from = 0)
{
    for (int i = from; i < (int) v.size(); ++i)
        if (v[(size_t) i] >= threshold)
            return i;
    return -1;
}
} // namespace

TEST (TidalFunctionGenerator, DefaultModuleIsAOneHertzTriangleOfFourVoltsOnAllOutputs)
{
    TidalBench bench (8000.0);
    const auto out = bench.run (8000 * 3);
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t k = 1; k < 4; ++k)
            ASSERT_FLOAT_EQ (out[i][k], out[i][0]) << "sample " << i;
    const auto first = TidalBench::output (out, 0);
    EXPECT_NEAR (peak (first), 4.0f, 0.01f);
    EXPECT_NEAR (*std::min_element (first.begin(), first.end()), -4.0f, 0.01f);
    EXPECT_NEAR (zeroCrossingFrequency (first, 8000.0), 1.0, 0.001);
    // A straight line between the corners: a quarter cycle after the bottom it is half way up.
    EXPECT_NEAR (first[2000 - 1], 0.0f, 0.01f);
}

TEST (TidalFunctionGenerator, VoctRateAndTheirLimits)
{
    struct Case
    {
        float rate, pitch, amount;
        double sampleRate, expectedHz;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, 1.0f, 48000.0, 2.0 },    // one octave up
        { 1.0f, 1.0f, -2.0f, 48000.0, 0.25 },  // two octaves down
        { 1.0f, 8.0f, 2.0f, 48000.0, 1024.0 }, // held at ten octaves
        { 1.0f, -4.0f, 2.0f, 48000.0, 1.0 / 256 },
        { 12000.0f, 0.0f, 1.0f, 44100.0, 10584.0 }, // 0.24 x the rate at most
        { 0.01f, -10.0f, 1.0f, 48000.0, 0.001 },    // 0.001 Hz at least
    };
    for (const auto& c : cases)
    {
        TidalBench bench (c.sampleRate);
        bench.inputs.rate = c.rate;
        bench.inputs.pitch = c.pitch;
        bench.inputs.pitchAmount = c.amount;
        bench.run (2); // the first sample ramps the frequency state from its start value
        EXPECT_NEAR (bench.generator.frequency * c.sampleRate, c.expectedHz, c.expectedHz * 1e-4)
            << c.rate << " Hz, " << c.pitch << " V x " << c.amount;
    }
}

TEST (TidalFunctionGenerator, AnEdgeNeedsOneVolt)
{
    TidalBench bench;
    bench.inputs.trigger = 0.099f; // 0.99 V
    bench.run (1);
    EXPECT_EQ (bench.generator.triggerFlags, 0);
    bench.inputs.trigger = 0.1f;
    bench.run (1);
    EXPECT_EQ (bench.generator.triggerFlags, tidal_edge::high | tidal_edge::rising);
    bench.run (1);
    EXPECT_EQ (bench.generator.triggerFlags, tidal_edge::high);
    bench.inputs.trigger = 0.0f;
    bench.run (1);
    EXPECT_EQ (bench.generator.triggerFlags, tidal_edge::falling);
}

TEST (TidalFunctionGenerator, LevelInputCountsOnlyWhenPatched)
{
    TidalBench bench;
    bench.inputs.levelCv = 0.0f;
    bench.inputs.levelCvPatched = true;
    EXPECT_FLOAT_EQ (peak (TidalBench::output (bench.run (48000), 0)), 0.0f);
    bench.inputs.levelCvPatched = false;
    EXPECT_NEAR (peak (TidalBench::output (bench.run (48000), 0)), 4.0f, 0.01f);
    bench.inputs.levelCvPatched = true;
    bench.inputs.levelCv = 0.5f;
    EXPECT_NEAR (peak (TidalBench::output (bench.run (48000), 0)), 2.0f, 0.01f);
}

TEST (TidalFunctionGenerator, SwitchingOutputModeClearsTheSmoothing)
{
    TidalBench bench;
    auto& in = bench.inputs;
    in.rate = 0.01f;       // near the bottom of the cycle throughout: about -5 V before the level
    in.smoothness = 0.25f; // the low-pass moves 1/16 of the way per sample at this rate
    in.outputMode = amp;
    in.shift = 0.3f; // OUT 2 carries the function
    bench.run (2000);
    EXPECT_GT (std::fabs (bench.generator.secondStage[1]), 4.0f);
    in.outputMode = slopePhase;
    bench.run (1);
    const float k = 0.0625f;
    for (size_t i = 0; i < 4; ++i)
    {
        // One step from 0: the first stage moved k of the way to the new value, the second k of that.
        EXPECT_LE (std::fabs (bench.generator.firstStage[i]), k * 5.01f) << i;
        EXPECT_NEAR (bench.generator.secondStage[i], k * bench.generator.firstStage[i], 1e-4f) << i;
    }
}

TEST (TidalFunctionGenerator, AdGatesMarkTheEndOfAttackAndOfTheCycle)
{
    TidalBench bench;
    auto& in = bench.inputs;
    in.mode = ad;
    in.outputMode = gates;
    in.rate = 48.0f; // 1,000 samples per cycle
    in.level = 1.0f;
    in.triggerPatched = true;
    const auto out =
        bench.run (3000, [] (int i, TidalFunctionInputs& r) { r.trigger = i >= 2000 && i < 2010 ? 1.0f : 0.0f; });
    const auto endOfAttack = TidalBench::output (out, 2), endOfCycle = TidalBench::output (out, 3);
    EXPECT_NEAR (firstSampleAtOrAbove (endOfAttack, 8.0f), 499, 1);
    EXPECT_NEAR (firstSampleAtOrAbove (endOfCycle, 8.0f), 999, 1);
    EXPECT_FLOAT_EQ (endOfAttack[1999], 8.0f); // held until the next trigger
    EXPECT_FLOAT_EQ (endOfCycle[1999], 8.0f);
    EXPECT_FLOAT_EQ (endOfAttack[2000], 0.0f);
    EXPECT_FLOAT_EQ (endOfCycle[2000], 0.0f);
    EXPECT_NEAR (TidalBench::output (out, 1)[499], 8.0f, 0.02f); // the straight curve peaks there
    // The cycle ends at exactly 0 V: the curve read at phase 1 is its first entry.
    EXPECT_FLOAT_EQ (TidalBench::output (out, 1)[1500], 0.0f);
}

TEST (TidalFunctionGenerator, AudioLoopGatesStartPulseIsNinetySixSamplesOrHalfACycle)
{
    struct Case
    {
        float rate;
        int cycle, highSamples;
    };
    for (const auto& c : { Case{ 48.0f, 1000, 96 }, Case{ 480.0f, 100, 50 } })
    {
        TidalBench bench;
        auto& in = bench.inputs;
        in.outputMode = gates;
        in.range = 1;
        in.rate = c.rate;
        const auto start = TidalBench::output (bench.run (c.cycle * 5), 3);
        const auto high = std::count_if (start.begin() + 2 * c.cycle, start.begin() + 3 * c.cycle,
                                         [] (float v) { return v > 0.5f * 8.0f * 0.8f; });
        EXPECT_NEAR ((double) high, c.highSamples, 1.0) << c.rate << " Hz";
    }
}

TEST (TidalFunctionGenerator, BreakpointWidthIsHeldToWhatTheIncrementRenders)
{
    EXPECT_FLOAT_EQ (breakpointWidth (0.0f, 0.24f), 0.48f);
    EXPECT_FLOAT_EQ (breakpointWidth (1.0f, 0.24f), 0.52f);
    EXPECT_FLOAT_EQ (breakpointWidth (0.3f, 0.01f), 0.3f);
    // No increment (a stopped clock) and SLOPE at the ends: the warp still ends at 1 and starts
    // at 0, with no 0 / 0.
    ShaperState state;
    EXPECT_FLOAT_EQ (warpPhase (state, 1.0f, 0.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (warpPhase (state, 0.0f, 0.0f, 0.0f, 0.0f), 0.5f);
    EXPECT_FALSE (std::isnan (bandLimitedTriangle (state, 1.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_FALSE (std::isnan (bandLimitedTriangle (state, 0.0f, 0.0f, 0.0f, 0.0f)));
}

TEST (TidalFunctionGenerator, StoppedClockAtFullSlopeStaysFinite)
{
    // A clock that stops: the follower's falling-edge speed drops to 0 and the AD phase rests at 1.
    TidalBench bench;
    auto& in = bench.inputs;
    in.mode = ad;
    in.slope = 1.0f;
    in.smoothness = 0.1f;
    in.clockPatched = true;
    const auto out = bench.run (48000 * 4, [] (int i, TidalFunctionInputs& r)
                                { r.clock = i < 48000 * 2 ? pulseTrain (i, 4800, 1200) : 0.0f; });
    for (const auto& frame : out)
        for (float v : frame)
            ASSERT_FALSE (isBadSample (v));
}

TEST (TidalFunctionGenerator, ArReleasesFromWhereTheAttackWasAndRisesFromWhereTheReleaseIs)
{
    TidalBench bench;
    auto& in = bench.inputs;
    in.mode = ar;
    in.outputMode = gates;
    in.rate = 48.0f; // attack 500 samples, release 500 at SLOPE 0.5
    in.level = 1.0f;
    in.triggerPatched = true;
    const auto level = TidalBench::output (
        bench.run (1000, [] (int i, TidalFunctionInputs& r) { r.trigger = i < 250 || i >= 500 ? 1.0f : 0.0f; }), 1);
    EXPECT_NEAR (level[249], 4.0f, 0.05f); // half way up the straight attack
    for (int i = 1; i < 1000; ++i)
        ASSERT_LT (std::fabs (level[(size_t) i] - level[(size_t) i - 1]), 0.05f) << "jump at " << i;
    EXPECT_LT (level[499], level[249]);              // released from 4 V, falling
    EXPECT_GT (level[999], level[500]);              // the new gate rises from there
    EXPECT_NEAR (level[999], 8.0f * 0.9999f, 0.05f); // and holds at the top
}

TEST (TidalFunctionGenerator, FreqModeAtMiddleShiftRunsAllOutputsAtTheMainFrequency)
{
    TidalBench bench;
    auto& in = bench.inputs;
    in.outputMode = freq;
    in.range = 1;
    in.rate = 440.0f;
    const auto out = bench.run (4800);
    for (const auto& frame : out)
        for (size_t k = 1; k < 4; ++k)
            ASSERT_FLOAT_EQ (frame[k], frame[0]);
    EXPECT_NEAR (zeroCrossingFrequency (TidalBench::output (out, 0), 48000.0), 440.0, 0.5);
}

TEST (TidalFunctionGenerator, LoopFreqControlOutputsRestartAfterTheirCountOfMasterCycles)
{
    TidalBench bench;
    auto& in = bench.inputs;
    in.outputMode = freq;
    in.rate = 48.0f;
    in.shift = 7.5f / 21.0f; // set 7: 1, 4/5, 3/4, 1/2
    std::vector<std::array<float, 4>> atWraps;
    float previous = 0.0f;
    bench.run (12000,
               [&] (int, TidalFunctionInputs&)
               {
                   const float master = bench.generator.phases[0];
                   if (master < previous)
                       atWraps.push_back (bench.generator.phases);
                   previous = master;
               });
    ASSERT_GE (atWraps.size(), 9u);
    // The set is taken at the first wrap; from there 1/2 restarts every 2 master cycles, 3/4
    // every 4, 4/5 every 5.
    for (size_t w = 0; w < atWraps.size(); ++w)
    {
        const auto n = (float) w;
        const float master = atWraps[w][0];
        auto expected = [&] (float cycles, float ratio)
        {
            const float p = (cycles + master) * ratio;
            return p - std::floor (p);
        };
        EXPECT_NEAR (atWraps[w][3], expected (std::fmod (n, 2.0f), 0.5f), 1e-3f) << "wrap " << w;
        EXPECT_NEAR (atWraps[w][2], expected (std::fmod (n, 4.0f), 0.75f), 1e-3f) << "wrap " << w;
        EXPECT_NEAR (atWraps[w][1], expected (std::fmod (n, 5.0f), 0.8f), 1e-3f) << "wrap " << w;
    }
}

TEST (TidalFunctionGenerator, ClockSetsRateAndPhaseUnlessTheTriggerDrivesThePhase)
{
    // A 2 Hz clock with the trigger unpatched: the main phase is the follower's ramp.
    TidalBench clocked;
    clocked.inputs.clockPatched = true;
    clocked.run (48000 * 3, [] (int i, TidalFunctionInputs& r) { r.clock = pulseTrain (i, 24000, 2400); });
    EXPECT_FLOAT_EQ (clocked.generator.phases[0], clocked.generator.clockFollower.getPhase());
    EXPECT_NEAR (clocked.generator.frequency * 48000.0f, 2.0f, 0.01f);

    // Both patched: the clock sets the rate; a trigger restarts the LOOP phase.
    TidalBench both;
    both.inputs.clockPatched = true;
    both.inputs.triggerPatched = true;
    both.run (48000 * 3 + 7000,
              [] (int i, TidalFunctionInputs& r)
              {
                  r.clock = pulseTrain (i, 24000, 2400);
                  r.trigger = i == 48000 * 3 + 6000 ? 1.0f : 0.0f;
              });
    EXPECT_NEAR (both.generator.frequency * 48000.0f, 2.0f, 0.01f);
    EXPECT_NEAR (both.generator.phases[0], 999.0f * 2.0f / 48000.0f, 1e-3f);
}

TEST (TidalFunctionGenerator, ClockDrivenOscillatorAndLfoFollowTheClockInBothRanges)
{
    struct Case
    {
        int range, period;
        double hz;
    };
    for (const auto& c : { Case{ 0, 24000, 2.0 }, Case{ 1, 240, 200.0 } })
    {
        TidalBench bench;
        bench.inputs.range = c.range;
        bench.inputs.clockPatched = true;
        const auto out = TidalBench::output (bench.run (48000 * 4, [&] (int i, TidalFunctionInputs& r)
                                                        { r.clock = pulseTrain (i, c.period, c.period / 4); }),
                                             0);
        EXPECT_NEAR (zeroCrossingFrequency (out, 48000.0, 48000 * 2), c.hz, c.hz * 0.01) << "range " << c.range;
        EXPECT_NEAR (peak (out, 48000 * 2), 4.0f, 0.1f) << "range " << c.range;
    }
}

TEST (TidalFunctionGenerator, NoSettingGivesNonFiniteOrSubnormalOutputs)
{
    // Every mode, output mode and range at the corners of the continuous controls, free or clocked.
    const float corners[] = { 0.0f, 0.5f, 1.0f };
    for (int index = 0; index < 24; ++index)
        for (float slope : corners)
            for (float smooth : corners)
                for (bool clocked : { false, true })
                {
                    TidalBench bench (8000.0);
                    auto& in = bench.inputs;
                    in.mode = index / 8;
                    in.outputMode = index / 2 % 4;
                    in.range = index % 2;
                    in.slope = slope;
                    in.smoothness = smooth;
                    in.shape = 1.0f - slope;
                    in.shift = smooth;
                    in.rate = 12000.0f;
                    in.clockPatched = clocked;
                    in.triggerPatched = index % 3 == 0;
                    const auto out = bench.run (2000,
                                                [] (int i, TidalFunctionInputs& r)
                                                {
                                                    r.clock = pulseTrain (i, i < 1000 ? 3 : 700, 1);
                                                    r.trigger = pulseTrain (i, 37, 5);
                                                });
                    for (const auto& frame : out)
                        for (float v : frame)
                            ASSERT_FALSE (isBadSample (v)) << index << " " << slope << " " << smooth << " " << clocked;
                }
}

TEST (TidalFunctionPool, SlotsFollowTheirModules)
{
    TidalFunctionPool pool;
    pool.prepare (48000.0);
    EXPECT_TRUE (pool.addModule (7));
    TidalFunctionInputs in;
    for (int i = 0; i < 12000; ++i)
        pool.process (7, in);
    EXPECT_NE (pool.process (7, in)[0], 0.0f);
    EXPECT_TRUE (pool.addModule (7)); // the same id keeps its running state
    EXPECT_NE (pool.process (7, in)[0], pool.process (8, in)[0]);
    pool.removeModule (7);
    EXPECT_EQ (pool.process (7, in), (std::array<float, 4>{}));
    // Preparing again starts every used slot over: LOOP from phase 0.
    pool.addModule (9);
    for (int i = 0; i < 12000; ++i)
        pool.process (9, in);
    pool.prepare (96000.0);
    EXPECT_NEAR (pool.process (9, in)[0], -4.0f, 0.01f);
}
