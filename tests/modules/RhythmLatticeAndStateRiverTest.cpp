// The rhythm lattice and the state river rendered through the rig with scripted clocks: which
// steps play, gate and CYCLE lengths in samples, reset, run and chance; the register's stages,
// direction, loop, threshold, reset and length, channel by channel.

#include "support/GateTiming.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/Tape.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// A rig whose scripted source drives a module's inputs, and the watched outputs recorded across
// every rendered stretch.
struct ScriptedRig
{
    // Each output is watched before any sample is rendered, so an index into a recording is also
    // the sample time since the rig was built. The tests depend on this when they expect an edge
    // at, say, sample 24000.
    explicit ScriptedRig (ModuleType type, double sampleRate = 48000.0) : rig (sampleRate), moduleId (rig.add (type))
    {
        for (int o = 0; o < RackEngine::outputCountOf (type); ++o)
            tape.watch (moduleId, o);
    }

    // Source output and module input share one index, so the same constant serves for patching and
    // for setting volts. Setting a voltage on an input that was never patched does not reach the
    // module.
    void patch (int input) { rig.connect (source.id(), input, moduleId, input); }
    // The voltage applies from the next rendered stretch and stays until it is set again.
    void hold (int input, float volts) { source.set (input, volts); }
    void run (std::int64_t samples) { tape.run (samples); }

    // A 10 V pulse `high` samples long on the input, then low for the rest of `period`.
    void pulse (int input, std::int64_t period, std::int64_t high = 10)
    {
        // Ending low guarantees that the following pulse has a rising edge. The call renders
        // exactly `period` samples, so pulse k of an unbroken series starts at k * period; `high`
        // must not exceed `period`.
        hold (input, 10.0f);
        run (high);
        hold (input, 0.0f);
        run (period - high);
    }

    std::vector<float> volts (int output, int channel = 0) const { return tape.volts (output, channel); }
    std::int64_t now() const { return (std::int64_t) tape.length(); }

    // Declaration order is initialisation order here: the source, the module id and the tape all
    // need the finished rig, so it has to stay first.
    Rig rig;
    TestSource source{ rig };
    std::uint32_t moduleId;
    Tape tape{ rig };
};

// The values are the module's input indices. The lattice's parameters follow another scheme, four
// per lane: steps, fills, rotation and chance, with lane A at 0 to 3.
enum LatticeInput
{
    clockIn = 0,
    resetIn = 1,
    runIn = 2,
    fillCvA = 3,
    rotateCvA = 7,
};

// Outputs 0 to 3 precede the CYCLE outputs, so lane k has its CYCLE at cycleA + k.
constexpr int cycleA = 4;
} // namespace

//==============================================================================
TEST (RhythmLatticeAndStateRiverLattice, LanePlaysTheEuclideanStepsOfItsFillsAndRotation)
{
    struct Case
    {
        const char* name;
        float steps, fills, rotate, fillCv, rotateCv;
        // Only 22 clocks are rendered, so indices run from 0 to 21 and go past the lane length to
        // show the pattern repeating.
        std::set<int> hits; // clock indices from the first clock (step 0)
    };
    // Hits fall on the rounded-up multiples of steps / fills: 6 of 16 gives 0, 2.67, 5.33, 8,
    // 10.67 and 13.33, hence 0, 3, 6, 8, 11 and 14. Rotation moves the pattern earlier: with 1,
    // clock 3 reads pattern step 4, which is a hit. A rotation of -3 makes clock 3 read step 0,
    // and clock 0 wraps round to step 13, which is silent.
    const Case cases[] = {
        { "16 steps, 4 fills", 16, 4, 0, 0, 0, { 0, 4, 8, 12, 16, 20 } },
        { "rotation 1", 16, 4, 1, 0, 0, { 3, 7, 11, 15, 19 } },
        { "fills 0 plays nothing", 16, 0, 0, 0, 0, {} },
        { "fills equal to the steps play every step", 5, 5, 0, 0, 0, { 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                                       11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21 } },
        { "fills beyond the steps play every step", 3, 16, 0, 0, 0, { 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                                      11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21 } },
        { "a 1 V fill CV adds 1.6 fills: 6 of 16", 16, 4, 0, 1.0f, 0, { 0, 3, 6, 8, 11, 14, 16, 19 } },
        { "a 2 V rotation CV adds 3 steps", 16, 4, 0, 0, 2.0f, { 1, 5, 9, 13, 17, 21 } },
        { "negative rotation CV wraps", 16, 4, 0, 0, -2.0f, { 3, 7, 11, 15, 19 } },
        { "3 of 8 in a short lane", 8, 3, 0, 0, 0, { 0, 3, 6, 8, 11, 14, 16, 19 } },
        { "one step lane",
          1,
          1,
          0,
          0,
          0,
          { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21 } },
    };
    for (auto& c : cases)
    {
        // A new rig for each case starts the lane before its first step, with no clock period
        // measured yet.
        ScriptedRig s (ModuleType::rhythmLattice, 8000.0);
        s.patch (clockIn);
        s.patch (fillCvA);
        s.patch (rotateCvA);
        s.hold (fillCvA, c.fillCv);
        s.hold (rotateCvA, c.rotateCv);
        s.rig.setParameter (s.moduleId, 0, c.steps);
        s.rig.setParameter (s.moduleId, 1, c.fills);
        s.rig.setParameter (s.moduleId, 2, c.rotate);
        // Before any measurement the module assumes 0.125 s, which is 1000 samples at 8 kHz and
        // equals the real period. That lets one length check cover the first gate too. Since gates
        // fill only half a period, hits on neighbouring clocks still give separate rising edges.
        constexpr int clocks = 22, period = 1000; // gates of 500 samples, also the first one at 8 kHz
        for (int k = 0; k < clocks; ++k)
            s.pulse (clockIn, period);

        SCOPED_TRACE (c.name);
        const auto gate = s.volts (0);
        std::set<int> hits;
        for (auto edge : risingEdges (gate))
        {
            EXPECT_EQ (edge % period, 0u) << "a gate starts with its clock";
            hits.insert ((int) (edge / period));
        }
        EXPECT_EQ (hits, c.hits);
        for (int k : c.hits)
            EXPECT_EQ (highRun (gate, (std::size_t) (k * period)), 500u) << k;
    }
}

TEST (RhythmLatticeAndStateRiverLattice, GatesLastHalfTheMeasuredClockPeriod)
{
    ScriptedRig s (ModuleType::rhythmLattice);
    s.patch (clockIn);
    s.rig.setParameter (s.moduleId, 1, 16.0f); // lane A plays every step
    constexpr int period = 24000;              // 120 BPM at 48 kHz
    for (int k = 0; k < 4; ++k)
        s.pulse (clockIn, period);
    s.pulse (clockIn, 1000); // faster clock: the period follows
    s.pulse (clockIn, 1000);

    const auto gate = s.volts (0);
    // Six clocks give five edges: the one at 97000 arrives while the gate from 96000 is still
    // open, so the output never falls between them.
    EXPECT_EQ (risingEdges (gate), (std::vector<std::size_t>{ 0, 24000, 48000, 72000, 96000 }));
    // 48000 x 0.125 is 6000 samples, and half of that is 3000.
    EXPECT_EQ (highRun (gate, 0), 3000u) << "before a period is measured: half of rate x 0.125";
    EXPECT_EQ (highRun (gate, 24000), 12000u);
    EXPECT_EQ (highRun (gate, 72000), 12000u);
    // The clock at 96000 opens a 12000-sample gate from the old period. At 97000 the measured
    // period is 1000, so the gate ends 500 samples later, 1500 after it opened.
    EXPECT_EQ (highRun (gate, 96000), 1000u + 500u) << "the next clock restarts the open gate at its new length";
    EXPECT_EQ (s.tape.channelsNow (0), 1);
}

TEST (RhythmLatticeAndStateRiverLattice, CyclePulsesOnStepZeroOfEachLaneIncludingAfterAReset)
{
    ScriptedRig s (ModuleType::rhythmLattice);
    s.patch (clockIn);
    s.patch (resetIn);
    // Lane lengths 4, 3, 2 and 5.
    const float steps[] = { 4, 3, 2, 5 };
    // Parameter 4 * k is the step count of lane k. Four different lengths make the lanes return to
    // step 0 at different clocks.
    for (int k = 0; k < 4; ++k)
        s.rig.setParameter (s.moduleId, 4 * k, steps[k]);
    constexpr int period = 1000;
    for (int k = 0; k < 6; ++k)
        s.pulse (clockIn, period);
    EXPECT_EQ (readoutOf (s.rig, s.moduleId), 2.0f); // lane A's step 1, shown from 1
    // The reset takes one whole period, 10 samples high and 990 low, which keeps later clocks on
    // the 1000-sample grid. The clock at 7000 is then the first after the reset and plays step 0
    // in every lane.
    s.hold (resetIn, 10.0f);
    s.run (10);
    EXPECT_EQ (readoutOf (s.rig, s.moduleId), 0.0f); // no step yet
    s.hold (resetIn, 0.0f);
    s.run (period - 10);
    for (int k = 0; k < 3; ++k)
        s.pulse (clockIn, period);

    // Lane A with 4 steps is at step 0 on clocks 0 and 4, and would next be there on clock 8; the
    // reset brings that forward to 7000. Lane C with 2 steps gets there again at 9000, two clocks
    // after the reset.
    const std::vector<std::size_t> expected[] = {
        { 0, 4000, 7000 },
        { 0, 3000, 7000 },
        { 0, 2000, 4000, 7000, 9000 },
        { 0, 5000, 7000 },
    };
    for (int k = 0; k < 4; ++k)
    {
        const auto cycle = s.volts (cycleA + k);
        EXPECT_EQ (risingEdges (cycle), expected[k]) << "lane " << k;
        EXPECT_EQ (highRun (cycle, 0), 48u) << "1 ms";
    }
    EXPECT_EQ (readoutOf (s.rig, s.moduleId), 3.0f);
}

TEST (RhythmLatticeAndStateRiverLattice, RunLowSilencesAtOnceAndHoldsTheSteps)
{
    ScriptedRig s (ModuleType::rhythmLattice, 8000.0);
    s.patch (clockIn);
    // The other lattice tests leave this input unpatched and the lanes still advance. Once patched
    // it must be held high for clocks to count.
    s.patch (runIn);
    s.hold (runIn, 10.0f);
    s.rig.setParameter (s.moduleId, 1, 16.0f); // every step of lane A
    constexpr int period = 2000;
    for (int k = 0; k < 3; ++k)
        s.pulse (clockIn, period);
    // The pulse is written out by hand because RUN has to drop in the middle of it. The two
    // stretches still add up to one period, so the later clocks stay on multiples of 2000.
    s.hold (clockIn, 10.0f);
    s.run (10);
    s.hold (runIn, 0.0f); // stop 10 samples into the fourth gate
    s.hold (clockIn, 0.0f);
    s.run (period - 10);
    for (int k = 0; k < 2; ++k)
        s.pulse (clockIn, period); // ignored while stopped
    EXPECT_EQ (readoutOf (s.rig, s.moduleId), 4.0f);

    s.hold (runIn, 10.0f);
    s.pulse (clockIn, period);
    EXPECT_EQ (readoutOf (s.rig, s.moduleId), 5.0f) << "continues where it stopped";

    const auto gate = s.volts (0);
    // The clocks at 8000 and 10000 leave no edge, and raising RUN at 12000 does not reopen the
    // gate that was cut at 6010; the edge there belongs to the new clock.
    EXPECT_EQ (risingEdges (gate), (std::vector<std::size_t>{ 0, 2000, 4000, 6000, 12000 }));
    EXPECT_EQ (highRun (gate, 6000), 10u);
    // The pause must not stretch the measured period: counting from the last played clock at 6000
    // would give 6000 samples and a gate of 3000.
    EXPECT_EQ (highRun (gate, 12000), 1000u);
}

TEST (RhythmLatticeAndStateRiverLattice, ChanceGatesAShareOfTheHits)
{
    struct Case
    {
        float chance;
        int minimum, maximum; // gates out of 400 hits
    };
    // For independent draws at 0.5 the mean is 200 and the standard deviation 10, so the band of
    // 160 to 240 allows four deviations each way. The two extremes must be exact.
    const Case cases[] = { { 0.0f, 0, 0 }, { 0.5f, 160, 240 }, { 1.0f, 400, 400 } };
    for (auto& c : cases)
    {
        ScriptedRig s (ModuleType::rhythmLattice, 8000.0);
        s.patch (clockIn);
        s.rig.setParameter (s.moduleId, 1, 16.0f);
        s.rig.setParameter (s.moduleId, 3, c.chance);
        // 25 clocks first: the first gate, before a period is measured, spans several clocks.
        for (int k = 0; k < 425; ++k)
            s.pulse (clockIn, 40);
        // Counts gates by their rising edge, so one already open at `from` is left out.
        const auto countFrom = [] (const std::vector<float>& volts, std::size_t from)
        {
            int n = 0;
            for (auto edge : risingEdges (volts))
                n += edge >= from ? 1 : 0;
            return n;
        };

        SCOPED_TRACE (c.chance);
        const int gates = countFrom (s.volts (0), 25 * 40);
        EXPECT_GE (gates, c.minimum);
        EXPECT_LE (gates, c.maximum);
        // The counted clocks are 25 to 424. Step 0 of the default 16-step lane falls on 32, 48 and
        // so on up to 416, which makes 25 pulses.
        EXPECT_EQ (countFrom (s.volts (cycleA), 25 * 40), 25) << "CYCLE ignores the chance";
    }
}

//==============================================================================
namespace
{
enum RiverInput
{
    dataIn = 0,
    riverClockIn = 1,
    riverResetIn = 2,
};

// Tests fill this by position, so the field order matters; it also matches parameters 0 to 3.
// Direction 0 shifts away from Q1 and 1 shifts towards it.
struct RiverSettings
{
    float threshold = 1.0f, length = 8.0f, direction = 0.0f, loop = 0.0f;
};

struct RiverRig : ScriptedRig
{
    explicit RiverRig (const RiverSettings& settings) : ScriptedRig (ModuleType::stateRiver)
    {
        // Patches data, clock and reset, which relies on the enum values being 0 to 2 without a
        // gap.
        for (int i = 0; i < 3; ++i)
            patch (i);
        rig.setParameter (moduleId, 0, settings.threshold);
        rig.setParameter (moduleId, 1, settings.length);
        rig.setParameter (moduleId, 2, settings.direction);
        rig.setParameter (moduleId, 3, settings.loop);
    }
};

// Q1..Q8 of channel 0 as of the last sample, Q1 first.
std::string stagesOf (const ScriptedRig& s, int channel = 0)
{
    std::string stages;
    for (int k = 0; k < 8; ++k)
    {
        // Reads the last recorded sample, so something must have been rendered, and a parameter
        // change shows only after another run. Any voltage other than exactly 0 or 10 becomes '?'
        // and fails the comparison visibly.
        const float v = s.tape.volts (k, channel).back();
        stages += v == 10.0f ? '1' : v == 0.0f ? '0' : '?';
    }
    return stages;
}

void clockOnce (ScriptedRig& s, float dataVolts, float clockVolts = 10.0f)
{
    // The data is set before the clock rises, so the edge already finds the new value. Leaving the
    // clock low at the end prepares the next edge.
    s.hold (dataIn, dataVolts);
    s.hold (riverClockIn, clockVolts);
    s.run (5);
    s.hold (riverClockIn, 0.0f);
    s.run (5);
}
} // namespace

TEST (RhythmLatticeAndStateRiverRiver, ShiftsDataThroughTheStagesInEitherDirection)
{
    struct Case
    {
        const char* name;
        RiverSettings settings;
        std::vector<float> data; // one clock each
        const char* stages;
    };
    // Towards stage 1, data 10, 0, 0 goes through 00000001 and 00000010 to 00000100. In the
    // 4-stage register the entry point is Q4, so 10, 10, 0 gives 0001, 0011 and then 0110, with Q5
    // to Q8 staying low.
    const Case cases[] = {
        { "length 3 fills Q1..Q3 only", { 1.0f, 3.0f, 0.0f, 0.0f }, { 10, 10, 10, 10 }, "11100000" },
        { "newest data in Q1", { 1.0f, 8.0f, 0.0f, 0.0f }, { 10, 0, 0, 10, 10 }, "11001000" },
        { "towards stage 1 the new value enters the last stage", { 1.0f, 8.0f, 1.0f, 0.0f }, { 10, 0, 0 }, "00000100" },
        { "towards stage 1 in a 4-stage register", { 1.0f, 4.0f, 1.0f, 0.0f }, { 10, 10, 0 }, "01100000" },
        { "bits fall off the end", { 1.0f, 2.0f, 0.0f, 0.0f }, { 10, 0, 0 }, "00000000" },
        { "data at the threshold counts as high", { 2.5f, 8.0f, 0.0f, 0.0f }, { 2.5f }, "10000000" },
        { "data below the threshold is low", { 5.0f, 8.0f, 0.0f, 0.0f }, { 4.9f }, "00000000" },
    };
    for (auto& c : cases)
    {
        RiverRig s (c.settings);
        s.run (10);
        for (float d : c.data)
            clockOnce (s, d);
        EXPECT_EQ (stagesOf (s), c.stages) << c.name;
    }
}

TEST (RhythmLatticeAndStateRiverRiver, LoopCirculatesASingleStage)
{
    struct Case
    {
        float direction;
        std::vector<std::string> sequence;
    };
    // Only the first clock brings high data. Over three stages the bit leaves the last one on the
    // fourth clock and must re-enter at the other end although the data is low by then.
    const Case cases[] = {
        { 0.0f, { "10000000", "01000000", "00100000", "10000000", "01000000" } },
        { 1.0f, { "00100000", "01000000", "10000000", "00100000", "01000000" } },
    };
    for (auto& c : cases)
    {
        RiverRig s ({ 1.0f, 3.0f, c.direction, 1.0f });
        clockOnce (s, 10.0f);
        std::vector<std::string> seen{ stagesOf (s) };
        for (int k = 1; k < 5; ++k)
        {
            clockOnce (s, 0.0f);
            seen.push_back (stagesOf (s));
        }
        EXPECT_EQ (seen, c.sequence) << "direction " << c.direction;
    }
}

TEST (RhythmLatticeAndStateRiverRiver, ClockThresholdResetLevelAndShortenedLength)
{
    RiverRig s ({ 5.0f, 8.0f, 0.0f, 0.0f });
    // The one threshold of 5 V applies to clock and reset as well as to data, and a voltage equal
    // to it counts as high.
    clockOnce (s, 10.0f, 4.0f); // below the threshold: no clock
    EXPECT_EQ (stagesOf (s), "00000000");
    clockOnce (s, 10.0f, 5.0f);
    clockOnce (s, 10.0f, 5.0f);
    clockOnce (s, 10.0f, 5.0f);
    EXPECT_EQ (stagesOf (s), "11100000");

    s.hold (riverResetIn, 4.0f); // below the threshold: no reset
    clockOnce (s, 0.0f);
    EXPECT_EQ (stagesOf (s), "01110000");

    s.hold (riverResetIn, 5.0f); // a level: clocks change nothing while it is high
    // The data is high on both clocks, so an empty register shows that reset blocks shifting for
    // as long as it is held, not just at its rising edge.
    clockOnce (s, 10.0f);
    clockOnce (s, 10.0f);
    EXPECT_EQ (stagesOf (s), "00000000");
    s.hold (riverResetIn, 0.0f);
    clockOnce (s, 10.0f);
    clockOnce (s, 10.0f);
    clockOnce (s, 10.0f);
    EXPECT_EQ (stagesOf (s), "11100000");

    // Shortening drops the stages beyond the length for good.
    s.rig.setParameter (s.moduleId, 1, 2.0f);
    // One sample is enough for the new length to take effect and be recorded, without a clock.
    s.run (1);
    EXPECT_EQ (stagesOf (s), "11000000");
    s.rig.setParameter (s.moduleId, 1, 8.0f);
    s.run (1);
    // Had the third stage only been hidden, lengthening would bring back 11100000.
    EXPECT_EQ (stagesOf (s), "11000000");
}

TEST (RhythmLatticeAndStateRiverRiver, EachChannelKeepsItsOwnRegister)
{
    RiverRig s (RiverSettings{});
    s.hold (dataIn, 0.0f);
    s.run (1);
    // Data on three channels, one shared clock.
    for (const auto& data : { std::vector<float>{ 10, 0, 10 }, std::vector<float>{ 0, 0, 10 } })
    {
        // Sets three channels on the data input while the clock stays a single channel that drives
        // all three registers.
        s.source.set (dataIn, data);
        s.hold (riverClockIn, 10.0f);
        s.run (5);
        s.hold (riverClockIn, 0.0f);
        s.run (5);
    }
    // The outputs take their channel count from the data, not from the single-channel clock, and
    // the last stage does so as well as the first.
    EXPECT_EQ (s.tape.channelsNow (0), 3);
    EXPECT_EQ (s.tape.channelsNow (7), 3);
    // Channel 0 received high then low, so its bit has moved on to Q2; channel 2 received high
    // twice and fills Q1 and Q2.
    EXPECT_EQ (stagesOf (s, 0), "01000000");
    EXPECT_EQ (stagesOf (s, 1), "00000000");
    EXPECT_EQ (stagesOf (s, 2), "11000000");
}
