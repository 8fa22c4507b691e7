// Clocks and dividers rendered through the rig with scripted clock, reset and run inputs: gate
// timing in samples, division patterns, measured tempos, Euclidean hits, bursts and locking.

#include "modules/ClocksAndDividers.h"

#include "support/GateTiming.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/Tape.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// count pulses of highSamples at 10 V on a source output, one every periodSamples.
void clockPulses (TestSource& source, int output, Tape& tape, int count, int periodSamples, int highSamples = 10)
{
    for (int i = 0; i < count; ++i)
    {
        source.set (output, 10.0f);
        tape.run (highSamples);
        source.set (output, 0.0f);
        tape.run (periodSamples - highSamples);
    }
}

std::size_t highCount (const std::vector<float>& volts, std::size_t begin, std::size_t end)
{
    std::size_t count = 0;
    for (std::size_t i = begin; i < end; ++i)
        count += volts[i] >= 1.0f ? 1 : 0;
    return count;
}
} // namespace

//==============================================================================
namespace
{
// A clockwork fed by a scripted clock (source output 0), reset (1) and run (2); the run input
// is patched only when a test asks for it.
struct ClockworkRig
{
    Rig rig;
    TestSource source{ rig };
    std::uint32_t module = rig.add (ModuleType::clockwork);
    Tape tape{ rig };
    int outs[4]{};

    explicit ClockworkRig (bool squareMode, int phase = 0, bool patchRun = false)
    {
        rig.connect (source.id(), 0, module, 0);
        rig.connect (source.id(), 1, module, 1);
        if (patchRun)
            rig.connect (source.id(), 2, module, 2);
        rig.setParameter (module, 0, (float) phase);
        rig.setParameter (module, 1, squareMode ? 1.0f : 0.0f);
        for (int k = 0; k < 4; ++k)
            outs[k] = tape.watch (module, k);
    }

    float last (int division, int channel = 0) const { return tape.volts (outs[division], channel).back(); }
};
} // namespace

TEST (ClocksAndDividersClockwork, SquareOutputsFollowTheBitsOfTheCountPlusPhase)
{
    for (int phase : { 0, 3, 15 })
    {
        ClockworkRig r (true, phase);
        constexpr int period = 100;
        r.tape.run (period);
        clockPulses (r.source, 0, r.tape, 40, period);

        for (int edge = 0; edge <= 40; ++edge)
        {
            // The count after edge n, read in the middle of the period that follows it.
            const auto at = (std::size_t) (edge * period + period / 2);
            const auto s = (std::uint32_t) (edge + phase);
            for (int k = 1; k <= 4; ++k)
                EXPECT_EQ (r.tape.volts (r.outs[k - 1])[at], (s & (1u << (k - 1))) == 0 ? 10.0f : 0.0f)
                    << "phase " << phase << " edge " << edge << " /" << (1 << k);
        }
    }
}

TEST (ClocksAndDividersClockwork, PulseModePassesTheClockOnMultiplesOfTheDivision)
{
    ClockworkRig r (false);
    constexpr int period = 100, width = 7;
    r.tape.run (period);
    clockPulses (r.source, 0, r.tape, 32, period, width);

    for (int k = 1; k <= 4; ++k)
    {
        const auto volts = r.tape.volts (r.outs[k - 1]);
        const auto edges = risingEdges (volts);
        ASSERT_EQ (edges.size(), (std::size_t) (32 >> k)) << "/" << (1 << k);
        for (std::size_t e = 0; e < edges.size(); ++e)
        {
            // Edge n of the clock (1-based) sits at sample n x period.
            EXPECT_EQ (edges[e], (std::size_t) (((e + 1) << k) * period));
            EXPECT_EQ (highRun (volts, edges[e]), (std::size_t) width);
        }
    }
}

TEST (ClocksAndDividersClockwork, MeasuresTheTempoFromStartThenSmoothsIt)
{
    ClockworkRig r (false);
    r.rig.apply(); // the module takes its engine slot; before any edge its reading is 0 BPM
    EXPECT_EQ (readoutOf (r.rig, r.module), 0.0f);
    // The first edge comes 24,000 samples after the start: 120 BPM at once.
    r.tape.run (24000);
    clockPulses (r.source, 0, r.tape, 1, 12000);
    EXPECT_NEAR (readoutOf (r.rig, r.module), 120.0f, 0.01f);
    // Every later edge 12,000 samples apart (240 BPM) moves the reading a fifth of the way.
    clockPulses (r.source, 0, r.tape, 1, 12000);
    EXPECT_NEAR (readoutOf (r.rig, r.module), 144.0f, 0.01f);
    clockPulses (r.source, 0, r.tape, 1, 12000);
    EXPECT_NEAR (readoutOf (r.rig, r.module), 163.2f, 0.01f);
}

TEST (ClocksAndDividersClockwork, ResetAndClockInOneSampleCountOneWithoutMeasuring)
{
    ClockworkRig r (true);
    r.tape.run (4800);
    clockPulses (r.source, 0, r.tape, 3, 4800);
    const float tempo = readoutOf (r.rig, r.module);
    EXPECT_NEAR (tempo, 600.0f, 1.0f);

    r.source.set (1, 10.0f);
    clockPulses (r.source, 0, r.tape, 1, 100);
    EXPECT_EQ (readoutOf (r.rig, r.module), tempo);
    EXPECT_EQ (r.last (0), 0.0f); // count 1
    EXPECT_EQ (r.last (1), 10.0f);

    // After a reset alone, before any clock edge, every square output is high.
    r.source.set (1, 0.0f);
    r.tape.run (10);
    r.source.set (1, 10.0f);
    r.tape.run (10);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (r.last (k), 10.0f) << k;
}

TEST (ClocksAndDividersClockwork, StoppedRunSilencesAndCountsNothing)
{
    ClockworkRig r (true, 0, true);
    r.source.set (2, 0.0f);
    clockPulses (r.source, 0, r.tape, 5, 100);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (peak (r.tape.volts (r.outs[k])), 0.0f) << k;

    r.source.set (2, 10.0f);
    r.tape.run (50);
    EXPECT_EQ (r.last (0), 10.0f); // still count 0
    clockPulses (r.source, 0, r.tape, 1, 100);
    EXPECT_EQ (r.last (0), 0.0f);
}

TEST (ClocksAndDividersClockwork, EachChannelCountsItsOwnClock)
{
    ClockworkRig r (true);
    r.source.set (0, { 0.0f, 0.0f, 0.0f });
    r.tape.run (10);
    r.source.set (0, { 0.0f, 10.0f, 0.0f });
    r.tape.run (10);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (r.tape.channelsNow (r.outs[k]), 3) << k;
    EXPECT_EQ (r.last (0, 0), 10.0f);
    EXPECT_EQ (r.last (0, 1), 0.0f);
    EXPECT_EQ (r.last (0, 2), 10.0f);
}

//==============================================================================
namespace
{
struct OrchestraRig
{
    Rig rig;
    std::uint32_t module = rig.add (ModuleType::pulseOrchestra);
    Tape tape{ rig };
    int lanes[4]{};

    OrchestraRig()
    {
        for (int l = 0; l < 4; ++l)
            lanes[l] = tape.watch (module, l);
    }

    // Lane A alone matters to a test: rate index, phase, shape, chance, hits, rotation.
    void laneA (float rate, float shape, float chance = 1.0f, float hits = 16.0f, float rotation = 0.0f)
    {
        rig.setParameter (module, 2, rate);
        rig.setParameter (module, 3, 0.0f);
        rig.setParameter (module, 4, shape);
        rig.setParameter (module, 5, chance);
        rig.setParameter (module, 19, hits);
        rig.setParameter (module, 20, rotation);
    }
};
} // namespace

TEST (ClocksAndDividersPulseOrchestra, InternalTempoStepsAndSwing)
{
    struct Case
    {
        float swing;
        std::size_t highSamples;
    };
    // 120 BPM at x1: one step every 24,000 samples; swing 0.75 stretches the first half to 68.75 %.
    for (const auto c : { Case{ 0.0f, 12000 }, Case{ 0.75f, 16500 } })
    {
        OrchestraRig o;
        o.laneA (4.0f, 0.0f);
        o.rig.setParameter (o.module, 1, c.swing);
        o.tape.run (24000 * 4 - 10);

        const auto gate = o.tape.volts (o.lanes[0]);
        const auto edges = risingEdges (gate);
        ASSERT_EQ (edges.size(), 4u) << c.swing;
        for (std::size_t e = 0; e < edges.size(); ++e)
        {
            EXPECT_NEAR ((double) edges[e], (double) (e * 24000), 1.0) << c.swing;
            EXPECT_NEAR ((double) highRun (gate, edges[e]), (double) c.highSamples, 1.0) << c.swing;
        }
        EXPECT_EQ (readoutOf (o.rig, o.module), 120.0f);
    }
}

TEST (ClocksAndDividersPulseOrchestra, EuclideanHitsAndRotation)
{
    struct Case
    {
        float hits, rotation;
        std::vector<int> playedSteps;
    };
    const Case cases[] = {
        { 16.0f, 0.0f, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
        { 0.0f, 0.0f, {} },
        { 4.0f, 0.0f, { 0, 4, 8, 12 } },
        { 4.0f, 1.0f, { 3, 7, 11, 15 } },
        { 5.0f, 0.0f, { 0, 4, 7, 10, 13 } },
    };
    // 300 BPM at x16: a step every 600 samples.
    for (const auto& c : cases)
    {
        OrchestraRig o;
        o.rig.setParameter (o.module, 0, 300.0f);
        o.laneA (10.0f, 0.0f, 1.0f, c.hits, c.rotation);
        o.tape.run (600 * 32);

        const auto gate = o.tape.volts (o.lanes[0]);
        for (int cycle = 0; cycle < 2; ++cycle)
        {
            std::vector<int> played;
            for (int step = 0; step < 16; ++step)
                if (gate[(size_t) ((cycle * 16 + step) * 600 + 150)] == 10.0f)
                    played.push_back (step);
            EXPECT_EQ (played, c.playedSteps) << "hits " << c.hits << " rotation " << c.rotation;
        }
    }
}

TEST (ClocksAndDividersPulseOrchestra, ShapesAcrossOneStep)
{
    struct Case
    {
        float shape;
        double at; // fraction of the step
        float volts;
    };
    const Case cases[] = {
        { 1.0f, 0.25, 2.5f }, { 1.0f, 0.75, 7.5f }, { 2.0f, 0.25, 5.0f },
        { 2.0f, 0.5, 10.0f }, { 3.0f, 0.5, 10.0f }, { 3.0f, 0.25, 5.0f },
    };
    for (const auto& c : cases)
    {
        OrchestraRig o;
        o.laneA (4.0f, c.shape);
        o.tape.run (24000 * 2);
        const auto volts = o.tape.volts (o.lanes[0]);
        EXPECT_NEAR (volts[(size_t) (24000 * (1.0 + c.at))], c.volts, 0.01f) << c.shape << " at " << c.at;
    }

    // The random level holds through a step and changes between steps, within 0..10 V.
    OrchestraRig o;
    o.laneA (10.0f, 4.0f);
    o.rig.setParameter (o.module, 0, 300.0f);
    o.tape.run (600 * 8);
    const auto volts = o.tape.volts (o.lanes[0]);
    // Step k starts within a sample of k x 600.
    for (int step = 0; step < 7; ++step)
    {
        const auto first = volts[(size_t) (step * 600 + 2)];
        EXPECT_EQ (volts[(size_t) (step * 600 + 597)], first);
        EXPECT_NE (volts[(size_t) (step * 600 + 602)], first);
        EXPECT_GE (first, 0.0f);
        EXPECT_LT (first, 10.0f);
    }
}

TEST (ClocksAndDividersPulseOrchestra, ChanceDecidesEachStep)
{
    struct Case
    {
        float chance;
        int low, high; // of 160 steps
    };
    for (const auto c : { Case{ 0.0f, 0, 0 }, Case{ 0.5f, 50, 110 }, Case{ 1.0f, 160, 160 } })
    {
        OrchestraRig o;
        o.rig.setParameter (o.module, 0, 300.0f);
        o.laneA (10.0f, 0.0f, c.chance);
        o.tape.run (600 * 160 - 10);
        const auto edges = risingEdges (o.tape.volts (o.lanes[0]));
        EXPECT_GE ((int) edges.size(), c.low) << c.chance;
        EXPECT_LE ((int) edges.size(), c.high) << c.chance;
    }
}

TEST (ClocksAndDividersPulseOrchestra, FollowsTheHostAndRestsWhileItIsStopped)
{
    OrchestraRig o;
    o.laneA (4.0f, 1.0f);
    o.rig.setParameter (o.module, 18, 1.0f);

    o.rig.setTransport (90.0, false, 3.25);
    o.tape.run (1000);
    for (int l = 0; l < 4; ++l)
        EXPECT_EQ (peak (o.tape.volts (o.lanes[l])), 0.0f) << l;
    EXPECT_EQ (readoutOf (o.rig, o.module), 90.0f);

    // Playing: the ramp of x1 is the fraction of the host's beat.
    o.rig.setTransport (90.0, true, 3.25);
    o.tape.run (1);
    EXPECT_NEAR (o.tape.volts (o.lanes[0]).back(), 2.5f, 0.01f);
    o.tape.run (8000); // a quarter of a beat at 90 BPM
    EXPECT_NEAR (o.tape.volts (o.lanes[0]).back(), 5.0f, 0.01f);

    // A host position far beyond any song still gives a whole step and finite outputs.
    for (double far : { 1.0e30, 1.0e300, -5.0 })
    {
        o.rig.setTransport (120.0, true, far);
        o.tape.run (100);
        for (int l = 0; l < 4; ++l)
            for (float v : o.tape.volts (o.lanes[l]))
                ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 10.0f) << far;
    }
}

TEST (ClocksAndDividersPulseOrchestra, ClockInputSetsTheBeatAndResetRestartsIt)
{
    OrchestraRig o;
    TestSource source (o.rig); // after the module: its voltages arrive one sample late
    o.rig.connect (source.id(), 0, o.module, 0);
    o.rig.connect (source.id(), 1, o.module, 1);
    o.laneA (4.0f, 1.0f);

    clockPulses (source, 0, o.tape, 4, 4800);
    EXPECT_NEAR (readoutOf (o.rig, o.module), 600.0f, 0.1f);
    // Half a period after the next edge the x1 ramp stands half way through its beat.
    clockPulses (source, 0, o.tape, 1, 2410);
    EXPECT_NEAR (o.tape.volts (o.lanes[0]).back(), 5.0f, 0.05f);

    // A reset puts the beat back to 0 and the next edge starts again from 0.
    source.set (1, 10.0f);
    o.tape.run (10);
    EXPECT_NEAR (o.tape.volts (o.lanes[0]).back(), 0.0f, 0.001f);
    EXPECT_EQ (readoutOf (o.rig, o.module), 120.0f); // no period measured now
}

TEST (ClocksAndDividersPulseOrchestra, SteadyClockAdvancesOneBeatPerEdge)
{
    for (int period : { 4800, 1000, 777, 3 * 4800 })
    {
        OrchestraRig o;
        TestSource source (o.rig);
        o.rig.connect (source.id(), 0, o.module, 0);
        o.laneA (0.0f, 1.0f); // x1/16: the ramp climbs a sixteenth per beat

        clockPulses (source, 0, o.tape, 40, period);
        const auto ramp = o.tape.volts (o.lanes[0]);
        // The module sees edge n (0-based) one sample late, at n x period + 1, and makes it beat n.
        for (int edge = 1; edge < 40; ++edge)
        {
            const double beat = edge + 0.5;
            const auto at = (std::size_t) (edge * period + 1 + period / 2);
            EXPECT_NEAR (ramp[at], 10.0 * std::fmod (beat / 16.0, 1.0), 0.01)
                << "period " << period << " edge " << edge;
        }
    }
}

//==============================================================================
namespace
{
struct EventRig
{
    Rig rig;
    TestSource source{ rig };
    std::uint32_t module = rig.add (ModuleType::eventOrvek);
    Tape tape{ rig };
    int gateA, endA, gateB, endB;

    EventRig()
    {
        for (int input = 0; input < 6; ++input)
            rig.connect (source.id(), input, module, input);
        gateA = tape.watch (module, 0);
        endA = tape.watch (module, 1);
        gateB = tape.watch (module, 2);
        endB = tape.watch (module, 3);
    }

    void trigger (int input, std::int64_t thenSamples)
    {
        source.set (input, 10.0f);
        tape.run (1);
        source.set (input, 0.0f);
        tape.run (thenSamples - 1);
    }
};
} // namespace

TEST (ClocksAndDividersEventOrvek, BurstOfThreeGatesThenEnd)
{
    for (int section : { 0, 1 })
    {
        EventRig e;
        e.rig.setParameter (e.module, 5 * section + 2, 3.0f);
        e.tape.run (100);
        e.trigger (3 * section, 40000);

        const auto gate = e.tape.volts (section == 0 ? e.gateA : e.gateB);
        const auto end = e.tape.volts (section == 0 ? e.endA : e.endB);
        const auto edges = risingEdges (gate);
        ASSERT_EQ (edges.size(), 3u) << section;
        for (std::size_t g = 0; g < 3; ++g)
        {
            EXPECT_EQ (edges[g], 100 + g * (3840 + 5760)) << section;
            EXPECT_EQ (highRun (gate, edges[g]), 3840u) << section;
        }
        const auto endEdges = risingEdges (end);
        ASSERT_EQ (endEdges.size(), 1u);
        EXPECT_EQ (endEdges[0], edges[2] + 3839);
        EXPECT_EQ (highRun (end, endEdges[0]), 48u);
        // The other section stays silent.
        EXPECT_EQ (peak (e.tape.volts (section == 0 ? e.gateB : e.gateA)), 0.0f);
    }
}

TEST (ClocksAndDividersEventOrvek, DelayAndTimeCvScaleTheStages)
{
    struct Case
    {
        float delaySeconds, timeCv;
        std::size_t rise, width;
    };
    const Case cases[] = {
        { 0.01f, 0.0f, 480, 3840 },  { 0.01f, 1.0f, 960, 7680 },
        { 0.01f, -1.0f, 240, 1920 }, { 0.01f, -12.0f, 15, 120 }, // clamped at -5 octaves
        { 0.0f, 2.0f, 0, 15360 },
    };
    for (const auto& c : cases)
    {
        EventRig e;
        e.rig.setParameter (e.module, 0, c.delaySeconds);
        e.source.set (2, c.timeCv);
        e.tape.run (100);
        e.trigger (0, 20000);
        const auto gate = e.tape.volts (e.gateA);
        const auto edges = risingEdges (gate);
        ASSERT_EQ (edges.size(), 1u) << c.timeCv;
        EXPECT_EQ (edges[0], 100 + c.rise) << c.timeCv;
        EXPECT_EQ (highRun (gate, edges[0]), c.width) << c.timeCv;
    }
}

TEST (ClocksAndDividersEventOrvek, ResetHoldsOffAndLostChanceKeepsTheBurst)
{
    EventRig e;
    // Reset held: triggers do nothing.
    e.source.set (1, 10.0f);
    e.trigger (0, 1000);
    EXPECT_EQ (peak (e.tape.volts (e.gateA)), 0.0f);
    e.source.set (1, 0.0f);
    e.tape.run (100);

    // A burst started, then a trigger with chance 0 half way through the gate.
    e.trigger (0, 2000);
    e.rig.setParameter (e.module, 4, 0.0f);
    e.trigger (0, 10000);
    const auto gate = e.tape.volts (e.gateA);
    const auto edges = risingEdges (gate);
    ASSERT_EQ (edges.size(), 1u);
    EXPECT_EQ (highRun (gate, edges[0]), 3840u);

    // Reset in the middle of a gate ends it at once, with no END.
    e.rig.setParameter (e.module, 4, 1.0f);
    e.trigger (0, 100);
    e.source.set (1, 10.0f);
    e.tape.run (5000);
    const auto after = e.tape.volts (e.gateA);
    EXPECT_EQ (highRun (after, risingEdges (after).back()), 100u);
    EXPECT_EQ (risingEdges (e.tape.volts (e.endA)).size(), 1u); // only the first burst's
}

TEST (ClocksAndDividersEventOrvek, SectionsTakeTheirOwnChannelCounts)
{
    EventRig e;
    e.source.set (0, 0.0f, 3);
    e.tape.run (10);
    e.source.set (0, { 0.0f, 10.0f, 0.0f });
    e.tape.run (10);
    EXPECT_EQ (e.tape.channelsNow (e.gateA), 3);
    EXPECT_EQ (e.tape.channelsNow (e.endA), 3);
    EXPECT_EQ (e.tape.channelsNow (e.gateB), 1);
    EXPECT_EQ (e.tape.volts (e.gateA, 0).back(), 0.0f);
    EXPECT_EQ (e.tape.volts (e.gateA, 1).back(), 10.0f);
    EXPECT_EQ (e.tape.volts (e.gateA, 2).back(), 0.0f);
}

TEST (ClocksAndDividersEventOrvek, SecondsToSamples)
{
    struct Case
    {
        float seconds, factor;
        double rate;
        bool zeroAllowed;
        std::uint32_t samples;
    };
    const Case cases[] = {
        { 0.0f, 1.0f, 48000.0, true, 0 },      { -1.0f, 1.0f, 48000.0, true, 0 },
        { 0.0f, 1.0f, 48000.0, false, 1 },     { 0.00001f, 0.03125f, 48000.0, true, 1 },
        { 0.5f, 1.0f, 48000.0, false, 24000 }, { 2.0f, 32.0f, 384000.0, false, 24576000 },
        { 0.08f, 1.0f, 44100.0, false, 3528 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (secondsToSamples (c.seconds, c.factor, c.rate, c.zeroAllowed), c.samples) << c.seconds;
}

//==============================================================================
namespace
{
struct MeshRig
{
    Rig rig;
    TestSource source{ rig };
    std::uint32_t module = rig.add (ModuleType::ratioMesh);
    Tape tape{ rig };
    int lanes[4]{};
    int lock, cycle;

    MeshRig()
    {
        rig.connect (source.id(), 0, module, 0);
        rig.connect (source.id(), 1, module, 1);
        for (int l = 0; l < 4; ++l)
            lanes[l] = tape.watch (module, l);
        lock = tape.watch (module, 4);
        cycle = tape.watch (module, 5);
    }
};
} // namespace

TEST (ClocksAndDividersRatioMesh, LanesLockOnTheSecondEdgeAtTheirRatios)
{
    struct Case
    {
        float ratioIndex, phase;
        std::vector<std::size_t> rises; // within the 4,000 samples after the lock edge
        std::size_t width;
    };
    const Case cases[] = {
        { 5.0f, 0.0f, { 0, 1000, 2000, 3000 }, 500 },
        { 6.0f, 0.0f, { 0, 500, 1000, 1500, 2000, 2500, 3000, 3500 }, 250 },
        { 4.0f, 0.0f, { 1000, 3000 }, 1000 }, // x1/2: count 1 is half way through its cycle
        { 5.0f, 0.5f, { 500, 1500, 2500, 3500 }, 500 },
    };
    for (const auto& c : cases)
    {
        MeshRig r;
        r.rig.setParameter (r.module, 0, c.ratioIndex);
        r.rig.setParameter (r.module, 1, c.phase);
        r.tape.run (10);
        clockPulses (r.source, 0, r.tape, 6, 1000);

        const auto lane = r.tape.volts (r.lanes[0]);
        const std::size_t lockEdge = 1010;
        EXPECT_EQ (highCount (lane, 0, lockEdge), 0u) << c.ratioIndex;
        EXPECT_EQ (r.tape.volts (r.lock)[lockEdge - 1], 0.0f);
        EXPECT_EQ (r.tape.volts (r.lock)[lockEdge], 10.0f);

        std::vector<std::size_t> rises;
        for (auto edge : risingEdges (lane))
            if (edge >= lockEdge && edge < lockEdge + 4000)
                rises.push_back (edge - lockEdge);
        EXPECT_EQ (rises, c.rises) << c.ratioIndex << " phase " << c.phase;
        EXPECT_EQ (highRun (lane, lockEdge + c.rises[0]), c.width) << c.ratioIndex;
    }
}

TEST (ClocksAndDividersRatioMesh, CycleEveryFourCountsAndTempoReadout)
{
    MeshRig r;
    r.tape.run (10);
    clockPulses (r.source, 0, r.tape, 13, 1000);
    const auto cycle = r.tape.volts (r.cycle);
    // Edge n (1-based) at 10 + (n - 1) x 1000: CYCLE on the 5th, 9th and 13th.
    EXPECT_EQ (risingEdges (cycle), (std::vector<std::size_t>{ 4010, 8010, 12010 }));
    EXPECT_EQ (highRun (cycle, 4010), 48u);
    EXPECT_FLOAT_EQ (readoutOf (r.rig, r.module), 2880.0f);
}

TEST (ClocksAndDividersRatioMesh, UnlocksAfterTwoAndAHalfSilentPeriods)
{
    MeshRig r;
    r.tape.run (10);
    clockPulses (r.source, 0, r.tape, 3, 1000); // last edge at sample 2010
    r.tape.run (2000);
    const auto lock = r.tape.volts (r.lock);
    EXPECT_EQ (lock[2010 + 2500], 10.0f);
    EXPECT_EQ (lock[2010 + 2501], 0.0f);
    EXPECT_EQ (highCount (r.tape.volts (r.lanes[0]), 2010 + 2501, r.tape.length()), 0u);
    EXPECT_EQ (readoutOf (r.rig, r.module), 0.0f);

    // The next edge only arms again; the one after locks.
    clockPulses (r.source, 0, r.tape, 1, 1000);
    EXPECT_EQ (r.tape.volts (r.lock).back(), 0.0f);
    clockPulses (r.source, 0, r.tape, 1, 1000);
    EXPECT_EQ (r.tape.volts (r.lock).back(), 10.0f);
}

TEST (ClocksAndDividersRatioMesh, ResetLevelRunAndRatioCv)
{
    MeshRig r;
    r.rig.connect (r.source.id(), 2, r.module, 2);
    r.rig.connect (r.source.id(), 3, r.module, 3);
    r.source.set (2, 10.0f);
    r.tape.run (10);
    clockPulses (r.source, 0, r.tape, 3, 1000);

    // One volt of ratio CV moves lane A from x1 to x2.
    r.source.set (3, 1.0f);
    const auto before = r.tape.length();
    clockPulses (r.source, 0, r.tape, 2, 1000);
    const auto laneA = r.tape.volts (r.lanes[0]);
    EXPECT_EQ (risingEdges (std::vector<float> (laneA.begin() + (long) before, laneA.end())).size(), 4u);

    // Run low: lanes rest while the lock holds.
    r.source.set (2, 0.0f);
    clockPulses (r.source, 0, r.tape, 1, 1000);
    EXPECT_EQ (r.tape.volts (r.lock).back(), 10.0f);
    EXPECT_EQ (highCount (r.tape.volts (r.lanes[0]), r.tape.length() - 1000, r.tape.length()), 0u);

    // Reset held: every output at 0 V and clock edges ignored.
    r.source.set (2, 10.0f);
    r.source.set (1, 10.0f);
    clockPulses (r.source, 0, r.tape, 3, 1000);
    for (int o : { r.lanes[0], r.lanes[1], r.lock, r.cycle })
        EXPECT_EQ (highCount (r.tape.volts (o), r.tape.length() - 2999, r.tape.length()), 0u);
    r.source.set (1, 0.0f);
    clockPulses (r.source, 0, r.tape, 1, 1000);
    EXPECT_EQ (r.tape.volts (r.lock).back(), 0.0f);
}

TEST (ClocksAndDividersRatioMesh, ChannelsFollowTheWidestInput)
{
    MeshRig r;
    r.rig.connect (r.source.id(), 4, r.module, 6);
    r.source.set (4, 0.0f, 5);
    r.tape.run (2);
    for (int o : { r.lanes[0], r.lanes[3], r.lock, r.cycle })
        EXPECT_EQ (r.tape.channelsNow (o), 5);
}
