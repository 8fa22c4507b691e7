// Chaotic and phase modulation sources rendered through the rig: phase-atlas's lane rates per
// link mode, quarter-cycle spreads, limits, resets and random levels; chaos-orbit's seeding per
// channel, step limit and reset; sample-slew's held value and asymmetric slew.

#include "engine/ModuleSlot.h"
#include "modules/dsp/SlotRandom.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// phase-atlas parameter of lane k (0..3): 0 ratio, 1 phase, 2 shape, 3 depth, 4 level.
int laneParameter (int lane, int which)
{
    // Parameters 0 and 1 belong to the whole module (master rate and link mode), so the lanes'
    // blocks of five start at 2: the shape of the second lane is 2 + 5 x 1 + 2 = 9.
    return 2 + 5 * lane + which;
}

float fraction (float x)
{
    // Rounding down rather than toward zero keeps the result from 0 up to 1 for negative input
    // too: -0.25 gives 0.75, and 1.2 gives 0.2.
    return x - std::floor (x);
}
} // namespace

//==============================================================================
TEST (ChaoticSourcesPhaseAtlas, LaneRatesFollowTheLinkMode)
{
    struct Case
    {
        const char* name;
        float mode;
        float ratios[4];
        double multipliers[4];
    };
    // Ratio index 5 is x1, with slower ratios below it and faster ones above. Divide holds a lane
    // at x1 or slower and multiply at x1 or faster, so index 10 gives x1 in divide but x8 in
    // multiply, and index 0 gives x1/8 and x1. The multiply row sets the mode to 2.5: cutting that
    // down to 2 would select divide and fail on the first lane.
    const Case cases[] = {
        { "free, default ratios", 0.0f, { 5, 4, 3, 2 }, { 1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0 } },
        { "free, low and high ratios", 0.0f, { 0, 1, 8.5f, 10 }, { 1.0 / 8.0, 1.0 / 6.0, 6.0, 8.0 } },
        { "phase", 1.0f, { 0, 3, 7, 10 }, { 1.0, 1.0, 1.0, 1.0 } },
        { "divide", 2.0f, { 10, 8, 2, 0 }, { 1.0, 1.0, 1.0 / 4.0, 1.0 / 8.0 } },
        { "multiply", 2.5f, { 0, 3, 7, 10 }, { 1.0, 1.0, 3.0, 8.0 } },
    };
    // The slowest lane, at 40 / 8 = 5 Hz, still completes ten cycles in the two rendered seconds,
    // enough to measure a frequency from its zero crossings; the fastest runs at 320 Hz.
    constexpr double masterHz = 40.0;
    for (auto& c : cases)
    {
        Rig rig;
        auto atlas = rig.add (ModuleType::phaseAtlas);
        rig.setParameter (atlas, 0, (float) masterHz);
        rig.setParameter (atlas, 1, c.mode);
        std::vector<int> waves;
        for (int k = 0; k < 4; ++k)
        {
            rig.setParameter (atlas, laneParameter (k, 0), c.ratios[k]);
            rig.setParameter (atlas, laneParameter (k, 2), 0.0f); // sine
            waves.push_back (rig.watch (atlas, k));
        }
        auto out = rig.render (2.0);

        SCOPED_TRACE (c.name);
        for (int k = 0; k < 4; ++k)
        {
            const double expected = masterHz * c.multipliers[k];
            // The tolerance is relative, so slow lanes are held as tightly as fast ones: 0.025 Hz
            // at 5 Hz, 1.6 Hz at 320 Hz.
            EXPECT_NEAR (zeroCrossingFrequency (out.voltages (waves[(size_t) k]), rig.sampleRate()), expected,
                         expected * 0.005)
                << "lane " << k + 1;
        }
        // The readout reports lane 1's rate, not the master's: with lane 1 at x1/8 it shows 5 Hz
        // while the master runs at 40 Hz.
        EXPECT_FLOAT_EQ (readoutOf (rig, atlas), (float) (masterHz * c.multipliers[0]));
    }
}

TEST (ChaoticSourcesPhaseAtlas, DefaultPhasesSpreadTheLanesByQuarterCyclesAndQuadratureLeads)
{
    Rig rig;
    auto atlas = rig.add (ModuleType::phaseAtlas);
    rig.setParameter (atlas, 0, 3.0f);
    rig.setParameter (atlas, 1, 1.0f); // phase mode: every lane at the master rate
    std::vector<int> waves, quads, pulses;
    for (int k = 0; k < 4; ++k)
    {
        rig.setParameter (atlas, laneParameter (k, 2), 2.0f); // saw: the output is the phase
        waves.push_back (rig.watch (atlas, k));
        // Outputs come in groups of four: the waves at 0 to 3, their quadrature copies at 4 to 7
        // and the pulses at 8 to 11.
        quads.push_back (rig.watch (atlas, 4 + k));
        pulses.push_back (rig.watch (atlas, 8 + k));
    }
    auto out = rig.render (0.5);

    const double increment = 3.0 / rig.sampleRate();
    // Half a second at 3 Hz is one and a half cycles, so the sampled points take each lane through
    // at least one wrap.
    for (std::size_t s = 0; s < out.numSamples(); s += 97)
    {
        // The phase advances before the output is computed, so sample 0 already stands one
        // increment into the cycle; hence s + 1.
        const auto phase = (float) std::fmod (increment * (double) (s + 1), 1.0);
        for (int k = 0; k < 4; ++k)
        {
            const float a = fraction (phase + 0.25f * (float) k);
            // The quadrature output leads its own lane, not the master, by a quarter cycle. For
            // lane 4 at the start, a is just above 0.75 and b wraps round to just above 0.
            const float b = fraction (a + 0.25f);
            SCOPED_TRACE (::testing::Message() << "sample " << s << " lane " << k + 1);
            // The saw maps phase 0 to -5 V and 0.5 to 0 V, and approaches +5 V just before the
            // wrap.
            EXPECT_NEAR (out.voltages (waves[(size_t) k])[s], 5.0f * (2.0f * a - 1.0f), 1e-3f);
            EXPECT_NEAR (out.voltages (quads[(size_t) k])[s], 5.0f * (2.0f * b - 1.0f), 1e-3f);
            // The pulse is compared exactly, so points within a thousandth of a cycle of its
            // falling edge are skipped: there a rounding difference between this phase and the
            // module's could put them on either side.
            if (std::fabs (a - 0.5f) > 1e-3f)
            {
                EXPECT_EQ (out.voltages (pulses[(size_t) k])[s], a < 0.5f ? 10.0f : 0.0f);
            }
        }
    }
}

TEST (ChaoticSourcesPhaseAtlas, FrequencyStaysWithinItsLimits)
{
    struct Case
    {
        double sampleRate;
        float masterHz, rateCv, laneCv, depth;
        float expectedHz;
    };
    // The exponent is the rate CV plus lane CV x depth, in octaves. In the first row 1000 x 2^5 =
    // 32,000 Hz is cut to the lower of 0.45 x the sample rate and 12 kHz; in the third, 0.001 x
    // 2^-20 is about 1e-9 Hz and is raised to the floor of 0.0001 Hz.
    const Case cases[] = {
        { 22050.0, 1000.0f, 5.0f, 0.0f, 1.0f, 9922.5f }, // 0.45 x rate is below 12 kHz
        { 48000.0, 1000.0f, 5.0f, 0.0f, 1.0f, 12000.0f }, { 48000.0, 0.001f, -20.0f, 0.0f, 1.0f, 0.0001f },
        { 48000.0, 1.0f, 0.0f, 2.0f, -1.5f, 0.125f },    // lane CV x depth: -3 octaves
        { 48000.0, 1.0f, 15.0f, 10.0f, 2.0f, 12000.0f }, // exponent clamped to 20 octaves, then the limit
    };
    for (auto& c : cases)
    {
        Rig rig (c.sampleRate);
        TestSource source (rig);
        auto atlas = rig.add (ModuleType::phaseAtlas);
        rig.connect (source.id(), 0, atlas, 1);
        rig.connect (source.id(), 1, atlas, 2);
        source.set (0, c.rateCv);
        source.set (1, c.laneCv);
        rig.setParameter (atlas, 0, c.masterHz);
        // Depth is set on lane 1 because the readout used below reports that lane; its default
        // ratio is x1, so only the master rate and the CVs shape the result.
        rig.setParameter (atlas, laneParameter (0, 3), c.depth);
        rig.renderSamples (2);
        EXPECT_FLOAT_EQ (readoutOf (rig, atlas), c.expectedHz) << c.sampleRate << " Hz, master " << c.masterHz;
    }
}

TEST (ChaoticSourcesPhaseAtlas, LaneAndMasterResetsRestartOnlyTheirChannelAndLanes)
{
    Rig rig;
    TestSource source (rig);
    auto atlas = rig.add (ModuleType::phaseAtlas);
    rig.connect (source.id(), 0, atlas, 0); // master reset
    rig.connect (source.id(), 1, atlas, 7); // lane 2's reset
    source.set (0, 0.0f);
    // Two voltages on one lane's reset cable widen the whole module to two channels. The assertion
    // on lane 1 below confirms this before channel 1 of the other lanes is read.
    source.set (1, { 0.0f, 0.0f });
    rig.setParameter (atlas, 0, 2.0f);
    rig.setParameter (atlas, 1, 1.0f);
    std::vector<int> waves;
    for (int k = 0; k < 4; ++k)
    {
        rig.setParameter (atlas, laneParameter (k, 2), 2.0f);
        waves.push_back (rig.watch (atlas, k));
    }
    auto before = rig.renderSamples (1000);
    ASSERT_EQ (before.channelCounts (waves[0]).back(), 2);

    source.set (1, { 0.0f, 1.0f }); // channel 1 of lane 2 only
    auto lane = rig.renderSamples (1);
    // A reset returns the phase to 0 and the same sample then advances it once, while lane 2 keeps
    // its quarter-cycle offset. The restarted saw therefore reads just above 5 x (2 x 0.25 - 1) =
    // -2.5 V.
    const float restarted = 5.0f * (2.0f * fraction ((float) (2.0 / rig.sampleRate()) + 0.25f) - 1.0f);
    for (int k = 0; k < 4; ++k)
    {
        const float ch0 = lane.voltages (waves[(size_t) k], 0).back(),
                    ch1 = lane.voltages (waves[(size_t) k], 1).back();
        if (k == 1)
        {
            EXPECT_NEAR (ch1, restarted, 1e-4f);
            // Channel 0 must have carried on: at 48 kHz, 1,000 samples at 2 Hz move the phase by
            // about 0.042 cycles, which is about 0.42 V on the saw.
            EXPECT_GT (std::fabs (ch0 - ch1), 0.1f);
        }
        else
        {
            // The two channels of an untouched lane have run identically from the start, so exact
            // equality exposes a reset that leaks into another lane.
            EXPECT_EQ (ch0, ch1) << "lane " << k + 1;
        }
    }

    source.set (1, { 0.0f, 0.0f });
    // Letting the lanes run on moves them away from their starting phases again, so a channel that
    // the master reset missed would fall outside the narrow tolerance below.
    rig.renderSamples (500);
    // This cable carries one voltage, yet it has to restart both channels.
    source.set (0, 5.0f); // master reset: every lane, every channel
    auto master = rig.renderSamples (1);
    for (int k = 0; k < 4; ++k)
        for (int n = 0; n < 2; ++n)
            EXPECT_NEAR (master.voltages (waves[(size_t) k], n).back(),
                         5.0f * (2.0f * fraction ((float) (2.0 / rig.sampleRate()) + 0.25f * (float) k) - 1.0f), 1e-4f)
                << "lane " << k + 1 << " channel " << n;
}

TEST (ChaoticSourcesPhaseAtlas, RandomShapeDrawsLanesInOrderAtEachWrapAndReset)
{
    Rig rig (8000.0);
    TestSource source (rig);
    auto atlas = rig.add (ModuleType::phaseAtlas);
    rig.connect (source.id(), 0, atlas, 0);
    source.set (0, 0.0f);
    rig.setParameter (atlas, 0, 4.0f);
    rig.setParameter (atlas, 1, 1.0f); // phase mode: all lanes wrap in the same sample
    std::vector<int> waves, quads;
    for (int k = 0; k < 4; ++k)
    {
        rig.setParameter (atlas, laneParameter (k, 2), 4.0f);
        rig.setParameter (atlas, laneParameter (k, 4), 10.0f);
        waves.push_back (rig.watch (atlas, k));
        quads.push_back (rig.watch (atlas, 4 + k));
    }
    // At 4 Hz and 8 kHz a cycle takes 2,000 samples, so this stretch yields four draws; the reset
    // in the next render forces the fifth.
    auto out = rig.renderSamples (8000);
    source.set (0, 10.0f);
    auto reset = rig.renderSamples (1);

    // Four wraps in a second; each wrap draws lane 1, 2, 3, 4 in turn from the slot's generator.
    auto random = seedRandomState (atlas);
    // Indexed by lane, then by draw. The lanes share one generator, so the loops must run draw
    // first and lane second: lane 1's second level is the fifth number drawn, not the second.
    std::vector<std::vector<float>> expected (4);
    for (int draw = 0; draw < 5; ++draw)
        for (int k = 0; k < 4; ++k)
            expected[(size_t) k].push_back (10.0f * nextRandomBipolar (random));

    for (int k = 0; k < 4; ++k)
    {
        const auto w = out.voltages (waves[(size_t) k]);
        // A random level is held for the whole cycle and does not depend on the phase, so the
        // quadrature output has no lead here and matches the wave exactly.
        EXPECT_EQ (w, out.voltages (quads[(size_t) k])) << "lane " << k + 1;
        // Nothing is drawn at the start: the output rests at 0 V until the first wrap, which makes
        // the first change found below the first draw.
        EXPECT_EQ (w.front(), 0.0f);
        std::vector<float> levels;
        for (std::size_t s = 1; s < w.size(); ++s)
            if (w[s] != w[s - 1])
                levels.push_back (w[s]);
        // The reset's draw lies in a separate render, so it is appended by hand after the four
        // changes found in the long one.
        levels.push_back (reset.voltages (waves[(size_t) k]).back());
        // This must stop the test on a mismatch, because the loop below uses the same index into
        // the five expected draws.
        ASSERT_EQ (levels.size(), 5u) << "lane " << k + 1;
        for (std::size_t i = 0; i < levels.size(); ++i)
            EXPECT_FLOAT_EQ (levels[i], expected[(size_t) k][i]) << "lane " << k + 1 << " draw " << i;
    }
}

//==============================================================================
TEST (ChaoticSourcesChaosOrbit, EachChannelStartsFromItsOwnPointAndStaysWithinScale)
{
    Rig rig;
    TestSource source (rig);
    auto orbit = rig.add (ModuleType::chaosOrbit);
    rig.connect (source.id(), 0, orbit, 0);
    // Three voltages on the reset input set the channel count; at 0 V they never trigger a reset.
    source.set (0, { 0.0f, 0.0f, 0.0f });
    rig.setParameter (orbit, 0, 30.0f);
    const float scaleVolts = 4.0f, threshold = 0.2f;
    rig.setParameter (orbit, 5, threshold);
    const int x = rig.watch (orbit, 0), y = rig.watch (orbit, 1), z = rig.watch (orbit, 2), gate = rig.watch (orbit, 3);
    auto out = rig.render (3.0);

    for (int w : { x, y, z, gate })
        EXPECT_EQ (out.channelCounts (w).back(), 3);
    for (int n = 0; n < 3; ++n)
    {
        for (int w : { x, y, z })
            EXPECT_LE (peak (out.voltages (w, n)), scaleVolts);
        const auto xs = out.voltages (x, n), gates = out.voltages (gate, n);
        // The gate is derived from x in the same sample and includes the threshold itself. Outputs
        // are half the scale times the state, so a threshold of 0.2 puts the switching point at
        // 0.5 x 4 x 0.2 = 0.4 V.
        for (std::size_t s = 0; s < xs.size(); s += 11)
            ASSERT_EQ (gates[s], xs[s] >= 0.5f * scaleVolts * threshold ? 10.0f : 0.0f) << n << " " << s;
        // Staying within scale would also hold for an orbit that had died away to 0 V; the lower
        // bound on the level rules that out.
        EXPECT_GT (rms (xs), 0.1) << "channel " << n << " wanders";
    }
    // Identical settings, different starting x: the trajectories part.
    const auto x0 = out.voltages (x, 0), x2 = out.voltages (x, 2);
    EXPECT_NE (x0.front(), x2.front());
    double apart = 0.0;
    // Averaging over the second half alone leaves out the opening stretch, where the different
    // seeds by themselves keep the channels apart.
    for (std::size_t s = x0.size() / 2; s < x0.size(); ++s)
        apart += std::fabs (x0[s] - x2[s]);
    EXPECT_GT (apart / (double) (x0.size() / 2), 0.01);
}

TEST (ChaoticSourcesChaosOrbit, FirstStepFromTheSeedUsesAStepOfAtMostOneHundredth)
{
    struct Case
    {
        double sampleRate;
        float rateHz, rateCv;
        float expectedRate, expectedStep;
    };
    // The step is the rate divided by the sample rate. The rate is limited first, to between 0.005
    // and 100 Hz, and the step is then capped at 0.01. In the 8 kHz row the readout still shows
    // 100 Hz although the step has been capped.
    const Case cases[] = {
        { 48000.0, 30.0f, 20.0f, 100.0f, 100.0f / 48000.0f },
        { 8000.0, 30.0f, 20.0f, 100.0f, 0.01f }, // 0.0125 capped
        { 48000.0, 2.5f, 0.0f, 2.5f, 2.5f / 48000.0f },
        { 48000.0, 0.02f, -20.0f, 0.005f, 0.005f / 48000.0f },
    };
    for (auto& c : cases)
    {
        Rig rig (c.sampleRate);
        TestSource source (rig);
        auto orbit = rig.add (ModuleType::chaosOrbit);
        rig.connect (source.id(), 0, orbit, 1);
        source.set (0, c.rateCv);
        rig.setParameter (orbit, 0, c.rateHz);
        const int x = rig.watch (orbit, 0), y = rig.watch (orbit, 1), z = rig.watch (orbit, 2);
        // One sample is exactly one integration step from the seed, and the output shows the state
        // after that step rather than the seed itself.
        auto out = rig.renderSamples (1);

        // Defaults: coupling 1.25, damping 0.22, drive 1.1, scale 4.
        const float h = c.expectedStep, x0 = 0.13f, y0 = -0.07f, z0 = 0.11f;
        SCOPED_TRACE (::testing::Message() << c.sampleRate << " Hz, rate " << c.rateHz << ", CV " << c.rateCv);
        EXPECT_FLOAT_EQ (readoutOf (rig, orbit), c.expectedRate);
        // All three equations read the old x, y and z; feeding the new x into y would miss the
        // tolerance at the largest step. The factor 2 is half the scale of 4. With a step of 0.01,
        // x moves from 0.13 to about 0.13106 and the output is about 0.2621 V.
        EXPECT_NEAR (out.voltages (x).back(), 2.0f * (x0 + h * (1.1f * std::sin (1.7f * z0) + y0 - 0.22f * x0)), 1e-6f);
        EXPECT_NEAR (out.voltages (y).back(), 2.0f * (y0 + h * (z0 - 1.25f * x0 - 0.22f * y0)), 1e-6f);
        EXPECT_NEAR (out.voltages (z).back(), 2.0f * (z0 + h * (1.1f * std::sin (1.3f * x0) - y0 - 0.22f * z0)), 1e-6f);
    }
}

TEST (ChaoticSourcesChaosOrbit, ResetEdgeRestartsTheTrajectory)
{
    Rig rig;
    TestSource source (rig);
    auto orbit = rig.add (ModuleType::chaosOrbit);
    rig.connect (source.id(), 0, orbit, 0);
    source.set (0, 0.0f);
    const int x = rig.watch (orbit, 0);
    auto first = rig.renderSamples (200);
    // This carries the orbit far from its seed, so the match below can come only from the reset.
    rig.renderSamples (20000);
    source.set (0, 5.0f);
    auto restarted = rig.renderSamples (200); // held high: one edge only
    // Exact equality over 200 samples requires the reset to restore x, y and z together and to
    // take its first step in the edge's own sample, as at the start.
    EXPECT_EQ (restarted.voltages (x), first.voltages (x));
}

//==============================================================================
TEST (ChaoticSourcesSampleSlew, HoldsTheScaledSignalOnlyAtTriggerEdges)
{
    struct Case
    {
        float signal, amount, offset;
        float held;
    };
    // The held value is signal x amount + offset, clamped after the sum: 3 x -0.5 + 2 = 0.5, while
    // 15 + 10 = 25 is held as 20 and -20 - 10 = -30 as -20.
    const Case cases[] = {
        { 3.0f, 1.0f, 0.0f, 3.0f },
        { 3.0f, -0.5f, 2.0f, 0.5f },
        { 15.0f, 1.0f, 10.0f, 20.0f }, // clamped to 20 V
        { -20.0f, 1.0f, -10.0f, -20.0f },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto slew = rig.add (ModuleType::sampleSlew);
        rig.connect (source.id(), 0, slew, 0);
        rig.connect (source.id(), 1, slew, 1);
        rig.setParameter (slew, 0, c.amount);
        rig.setParameter (slew, 1, c.offset);
        const int held = rig.watch (slew, 0);
        source.set (0, c.signal);
        // The trigger has to be seen low first, so that the step to 1 V counts as a rising edge.
        source.set (1, 0.0f);
        EXPECT_EQ (peak (rig.renderSamples (100).voltages (held)), 0.0f); // 0 V until the first trigger

        source.set (1, 1.0f); // exactly 1 V is high
        auto edge = rig.renderSamples (1);
        // The trigger stays high while the signal moves, so a module that followed its input
        // during a high trigger would fail: in the first row it would drop from 3 V to -0.25 V.
        source.set (0, c.signal * 0.25f - 1.0f); // the signal moves; the held value does not
        auto after = rig.renderSamples (100);
        SCOPED_TRACE (::testing::Message() << c.signal << " V x " << c.amount << " + " << c.offset);
        EXPECT_FLOAT_EQ (edge.voltages (held).back(), c.held);
        EXPECT_FLOAT_EQ (readoutOf (rig, slew), c.held);
        for (float v : after.voltages (held))
            ASSERT_EQ (v, c.held);
    }
}

TEST (ChaoticSourcesSampleSlew, RiseAndFallFollowTheirOwnTimes)
{
    struct Case
    {
        float rise, fall;
        double upAfter10ms; // fraction of the 5 V step
    };
    // Rise and fall are time constants of an exponential approach, so after 10 ms the step has
    // covered 1 - exp(-0.01 / rise). With the default rise of 0.08 s that is about 11.8 %, or 0.59
    // V of 5 V.
    const Case cases[] = {
        { 0.001f, 10.0f, 1.0 - std::exp (-10.0) },
        { 10.0f, 0.001f, 1.0 - std::exp (-0.001) },
        { 0.08f, 0.18f, 1.0 - std::exp (-0.01 / 0.08) }, // the defaults
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto slew = rig.add (ModuleType::sampleSlew);
        rig.connect (source.id(), 0, slew, 0);
        rig.setParameter (slew, 2, c.rise);
        rig.setParameter (slew, 3, c.fall);
        const int slewed = rig.watch (slew, 1), held = rig.watch (slew, 0);
        source.set (0, 5.0f);
        auto up = rig.render (0.01);
        // The fall starts from wherever the rise had got to, which for slow rises is far below 5
        // V, so the measured level is the base for the decay below.
        const float top = up.voltages (slewed).back();
        source.set (0, 0.0f);
        auto down = rig.render (1.0);

        SCOPED_TRACE (::testing::Message() << "rise " << c.rise << ", fall " << c.fall);
        EXPECT_NEAR (top, 5.0 * c.upAfter10ms, 0.01);
        // The first row tells the two times apart: with a fall of 10 s about 90 % of the level
        // remains after one second, while its rise time of 1 ms would leave nothing.
        EXPECT_NEAR (down.voltages (slewed).back(), top * std::exp (-1.0 / c.fall), 0.01);
        EXPECT_EQ (peak (down.voltages (held)), 0.0f); // no trigger cable: nothing held
    }
}

TEST (ChaoticSourcesSampleSlew, ChannelsFollowTheWiderOfSignalAndTrigger)
{
    Rig rig;
    TestSource source (rig);
    auto slew = rig.add (ModuleType::sampleSlew);
    rig.connect (source.id(), 0, slew, 0);
    rig.connect (source.id(), 1, slew, 1);
    // The signal has one channel and the trigger three, so the single signal voltage has to serve
    // all three channels.
    source.set (0, 2.0f);
    source.set (1, { 0.0f, 0.0f, 0.0f });
    const int held = rig.watch (slew, 0), slewed = rig.watch (slew, 1);
    rig.renderSamples (10);
    source.set (1, { 0.0f, 5.0f, 0.0f });
    auto out = rig.renderSamples (10);
    EXPECT_EQ (out.channelCounts (held).back(), 3);
    EXPECT_EQ (out.channelCounts (slewed).back(), 3);
    EXPECT_EQ (out.voltages (held, 0).back(), 0.0f);
    // Channel 1 alone saw an edge, and it holds the shared 2 V signal; its neighbours keep the 0 V
    // they had before any trigger.
    EXPECT_EQ (out.voltages (held, 1).back(), 2.0f);
    EXPECT_EQ (out.voltages (held, 2).back(), 0.0f);
    // The slewed output follows the signal without needing a trigger, so channels 0 and 2 must
    // climb toward 2 V in step. If the missing signal channels were read as 0 V, channel 2 would
    // stay behind.
    EXPECT_EQ (out.voltages (slewed, 0).back(), out.voltages (slewed, 2).back());
}
