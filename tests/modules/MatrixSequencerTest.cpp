// The matrix sequencer: step order, the four clock sources, the chain, track settings, step
// conditions, ratchets, timing offsets, lanes, pitch and the MIDI pass-through, measured in
// samples at its outputs and read-outs.

#include "modules/MatrixSequencer.h"
#include "core/OrvekProcessor.h"
#include "core/RackStore.h"
#include "core/SequencerPatternCommand.h"
#include "modules/MatrixSequencerSteps.h"
#include "support/Rig.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
using Voltages = std::vector<float>;

// The port helpers add a track or lane number to the first port of its group, so the outputs of
// one kind must lie next to each other. They check no range: track 16 would give whatever port
// follows the group.
constexpr int pitchOutput (int track)
{
    return matrixSequencerPorts::firstPitchOutput + track;
}
constexpr int gateOutput (int track)
{
    return matrixSequencerPorts::firstGateOutput + track;
}
constexpr int modOutput (int lane)
{
    return matrixSequencerPorts::firstModOutput + lane;
}

// These are the parameter indices that SequencerRack::set passes on to the rig by a cast, so each
// number has to match the module's own parameter order. A wrong number would still compile and
// quietly set another parameter.
enum class Parameter
{
    // At 0 the module passes the MIDI voices through and the sequencer stands still. The tests
    // that leave this parameter alone get the sequencer itself.
    source = 0,
    tempo = 1,
    run = 2,
    swing = 3,
    transpose = 4,
    scale = 5,
    root = 6,
    // 1 follows the host transport and 2 the MIDI clock. Tests that leave it alone run on the
    // internal clock, which gives way to the clock input while a cable is plugged in there.
    clockMode = 7,
};

struct GateRun
{
    // Counted in samples from the beginning of the render that was searched, not from the rig's
    // first sample. After an earlier render of 100 samples, a gate rising at sample 150 has start
    // 50.
    std::int64_t start;
    // A run that is still high when the render ends is counted up to that end, so the last run of
    // a list may be shorter than its gate.
    std::int64_t length;
};

// Stretches of a gate at or above 1 V.
std::vector<GateRun> highRuns (const Voltages& v)
{
    // Voltages of 0, 10, 10, 0, 10 give the runs {1, 2} and {4, 1}.
    std::vector<GateRun> runs;
    for (std::int64_t s = 0; s < (std::int64_t) v.size(); ++s)
    {
        const bool high = v[(size_t) s] >= 1.0f;
        // Sample 0 has no predecessor and counts as preceded by a low one. A gate that was already
        // open when the render began therefore shows up as a run starting at 0, which several
        // tests rely on for steps that go on across two renders.
        const bool wasHigh = s > 0 && v[(size_t) s - 1] >= 1.0f;
        if (high && ! wasHigh)
            runs.push_back ({s, 0});
        // The first high sample of a stretch has just pushed its run, so back() has an element
        // here and the length ends up counting that first sample too.
        if (high)
            ++runs.back().length;
    }
    return runs;
}

// Keeps the starts alone, so that they can be compared exactly as one list while the lengths are
// checked with a tolerance or not at all.
std::vector<std::int64_t> startsOf (const std::vector<GateRun>& runs)
{
    std::vector<std::int64_t> starts;
    for (auto& run : runs)
        starts.push_back (run.start);
    return starts;
}

// A matrix sequencer in a rack whose test stand-ins feed it from the host input (a host inlet in
// the slot before it) and carry one of its outputs to the host output (a main output after it).
class SequencerRack
{
public:
    explicit SequencerRack (double sampleRate = 48000.0) : rig (sampleRate)
    {
        installTestModules (rig.engine());
        inlet = rig.add (ModuleType::hostInlet);
        sequencer = rig.add (ModuleType::matrixSequencer);
        // Has to come before the loop below: bank() finds the bank through the sequencer's slot,
        // which is there once the rack has been applied.
        rig.apply();
        // Every test writes its own steps: start from silent patterns.
        for (auto& pattern : bank().patterns)
            pattern = SequencerPattern{};
    }

    Rig rig;
    std::uint32_t inlet = 0;
    std::uint32_t sequencer = 0;

    // The slot is looked up from the module id on each call, so adding further modules, as
    // listenTo does, leaves no stale index behind in this class.
    size_t slotIndex() { return rig.slotIndex (sequencer); }
    ModuleSlot& slot() { return rig.slot (sequencer); }

    // The engine's own copy of the bank, written between blocks as the bank intake does.
    SequencerBank& bank() { return rig.engine().banks[slot().sequencerBankIndex]; }
    // A reference into the engine's bank: what a test writes through it, or through step() and
    // track(), counts from the next render without any command being sent.
    SequencerPattern& pattern (int p = 0) { return bank().patterns[(size_t) p]; }
    // The arguments run track, step, pattern, with the pattern last so that it can default to 0.
    // Swapping the first two compiles and addresses another cell of the same grid.
    SequencerStep& step (int track, int index, int p = 0) { return pattern (p).steps[(size_t) track][(size_t) index]; }
    SequencerTrackSettings& track (int t, int p = 0) { return pattern (p).tracks[(size_t) t]; }

    // Writes the gate and its length in percent and leaves the other fields of the step as they
    // are: a fresh step has note 60 (0 V) and velocity 100. With the default of 50, a step of
    // 6,000 samples is high for 3,000.
    void gateSteps (int track, std::initializer_list<int> steps, int gateLength = 50, int p = 0)
    {
        for (int s : steps)
        {
            step (track, s, p).gate = 1;
            step (track, s, p).gateLength = (std::uint8_t) gateLength;
        }
    }

    void set (Parameter parameter, float value)
    {
        rig.setParameter (sequencer, (int) parameter, value);
        rig.apply();
    }

    // Output 0 of the inlet carries the first function given to setHostInput, and output 1 the
    // second.
    void clockFromHostLeft() { rig.connect (inlet, 0, sequencer, matrixSequencerPorts::clockInput); }

    // Sends output port to the host's left output, sample by sample whatever the block size.
    void listenTo (int outputPort)
    {
        const auto output = rig.add (ModuleType::audioOutput);
        rig.connect (sequencer, outputPort, output, 0);
        rig.apply();
    }

    // Gives the step from 0 to 15, or -1 when the track has no playable step or the module passes
    // MIDI through.
    std::int32_t trackStep (int t) { return rig.engine().readouts.trackStep[slotIndex()][t].load(); }
    std::int32_t playingPattern() { return rig.engine().readouts.playingPattern[slotIndex()].load(); }
    // The module's general read-out, which the matrix sequencer uses for the tempo in BPM of the
    // clock it follows.
    float tempoReadout() { return rig.engine().readouts.readouts[slotIndex()].load(); }

    // The read-out of a track in the middle of each of the next count steps.
    std::vector<std::int32_t> stepsPlayed (int t, int count, std::int64_t samplesPerStep)
    {
        std::vector<std::int32_t> played;
        // Half a step first, then whole steps, puts each reading in the middle of a step, where a
        // sample of rounding at the step edges cannot change it. With 400 samples a step the
        // readings fall at 200, 600, 1,000 and so on. This needs a position at the start of a step
        // and no swing.
        rig.renderSamples (samplesPerStep / 2);
        for (int i = 0; i < count; ++i)
        {
            played.push_back (trackStep (t));
            rig.renderSamples (samplesPerStep);
        }
        return played;
    }
};

// Pulses of 10 V, 20 samples long, at the given samples.
std::function<float (std::int64_t)> pulsesAt (std::vector<std::int64_t> edges)
{
    // The edges are captured by copy because the function outlives the argument. They are compared
    // with the running sample of the whole test, so one list serves several renders in a row.
    return [edges] (std::int64_t s)
    {
        for (auto edge : edges)
            if (s >= edge && s < edge + 20)
                return 10.0f;
        return 0.0f;
    };
}
} // namespace

//==============================================================================
TEST (MatrixSequencerSteps, ChainSelectsPatternsByRepeatsAndPosition)
{
    struct Case
    {
        const char* name;
        std::uint8_t chainOn, chainLength, currentPattern;
        // The chain is indexed by position but the repeats by pattern number. In the case that
        // names pattern 3 twice, repeats[3] = 2 makes both visits last two bars.
        std::array<std::uint8_t, 8> chain, repeats;
        // Lets a case begin late in the cycle. The case of eight patterns starts at bar 6, so its
        // three bars show the last two positions and the wrap to position 0.
        std::uint64_t firstBar;
        std::vector<ChainSelection> bars; // from the first bar on
    };
    const Case cases[] = {
        {"chain off plays the current pattern", 0, 3, 5, {0, 1, 2}, {1, 1, 1, 1, 1, 1, 1, 1}, 0, {{5, 0}, {5, 0}}},
        {"current pattern above 7 plays 7", 0, 1, 12, {}, {}, 0, {{7, 0}}},
        {"repeats 2 and 1",
         1,
         2,
         0,
         {0, 1},
         {2, 1, 1, 1, 1, 1, 1, 1},
         0,
         {{0, 0}, {0, 0}, {1, 1}, {0, 0}, {0, 0}, {1, 1}}},
        {"a pattern named twice",
         1,
         3,
         0,
         {3, 6, 3},
         {1, 1, 1, 2, 1, 1, 1, 1},
         0,
         {{3, 0}, {3, 0}, {6, 1}, {3, 2}, {3, 2}, {3, 0}}},
        {"length 0 counts as 1, repeats 0 as 1", 1, 0, 4, {2, 5}, {}, 0, {{2, 0}, {2, 0}}},
        {"entries above 7 and repeats above 16", 1, 2, 0, {9, 1}, {1, 1, 1, 1, 1, 1, 1, 40}, 0, {{7, 0}, {7, 0}}},
        {"length above 8 counts as 8",
         1,
         30,
         0,
         {0, 1, 2, 3, 4, 5, 6, 7},
         {1, 1, 1, 1, 1, 1, 1, 1},
         6,
         {{6, 6}, {7, 7}, {0, 0}}},
    };
    for (auto& c : cases)
    {
        SequencerBank bank;
        bank.chainOn = c.chainOn;
        bank.chainLength = c.chainLength;
        bank.currentPattern = c.currentPattern;
        bank.chain = c.chain;
        bank.repeats = c.repeats;
        for (size_t i = 0; i < c.bars.size(); ++i)
        {
            const auto bar = c.firstBar + i;
            // The first and the last step of the bar: the selection has to hold for all 16 steps
            // and change at the bar line alone.
            for (std::uint64_t stepInBar : {0, 15})
            {
                const auto got = selectChainPattern (bank, bar * 16 + stepInBar);
                EXPECT_EQ (got.pattern, c.bars[i].pattern) << c.name << ", bar " << bar;
                EXPECT_EQ (got.chainPosition, c.bars[i].chainPosition) << c.name << ", bar " << bar;
            }
        }
    }

    // A repeat of 16 on the second position: bar 40 of a 1 + 16 + 1 cycle lands on position 1.
    SequencerBank bank;
    bank.chainOn = 1;
    bank.chainLength = 3;
    bank.chain = {2, 4, 1};
    // Index 4 is the pattern number held by the second chain position, not a position itself. The
    // other two patterns keep one bar each, which makes the cycle 18 bars long.
    bank.repeats[4] = 16;
    EXPECT_EQ (selectChainPattern (bank, 40 * 16).pattern, 4);
    // 35 mod 18 = 17, the last bar of the cycle, which belongs to position 2 and so to pattern 1.
    EXPECT_EQ (selectChainPattern (bank, 35 * 16).pattern, 1);
    // The step count used here is also the cap on host positions. Its bar number, 2^58, needs
    // 64-bit arithmetic throughout, and remainder 16 is the last of the bars 1 to 16 that position
    // 1 covers.
    EXPECT_EQ (selectChainPattern (bank, std::uint64_t{1} << 62).chainPosition, 1); // bar 2^58 mod 18 = 16
}

// nextSequencerStep keeps no state: it turns a running index straight into a step number, so a
// jump of the position lands on the same step as playing up to it.
TEST (MatrixSequencerSteps, DirectionsWalkTheTrackFromItsStart)
{
    struct Case
    {
        const char* name;
        std::uint8_t start, direction;
        int length;
        std::vector<int> expected; // indices 0, 1, 2 ...
    };
    // A pendulum does not repeat its end points, so four steps have a cycle of 2 x (4 - 1) = 6:
    // index 4 gives step 6 - 4 = 2. For a length of 1 that formula gives a cycle of 0, which no
    // remainder can be taken of, hence the case of its own. Reverse begins at the far end: start 2
    // with length 3 gives 2 + 3 - 1 = 4.
    const Case cases[] = {
        {"forward", 3, 0, 4, {3, 4, 5, 6, 3, 4}},
        {"forward wraps past 15", 14, 0, 4, {14, 15, 0, 1, 14}},
        {"start above 15 counts as 15", 20, 0, 2, {15, 0, 15}},
        {"reverse", 2, 1, 3, {4, 3, 2, 4, 3}},
        {"pendulum", 0, 2, 4, {0, 1, 2, 3, 2, 1, 0, 1, 2}},
        {"pendulum of two", 7, 2, 2, {7, 8, 7, 8}},
        {"pendulum of one repeats its start", 5, 2, 1, {5, 5, 5}},
        {"unknown direction plays forward", 0, 9, 3, {0, 1, 2, 0}},
        {"length 0 counts as 1", 6, 0, 0, {6, 6}},
    };
    for (auto& c : cases)
    {
        SequencerTrackSettings settings;
        settings.start = c.start;
        settings.direction = c.direction;
        // The last two arguments are the module id and the track, which feed the random direction.
        // The directions tested here must not depend on them.
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (nextSequencerStep (i, settings, c.length, 7, 0), c.expected[i]) << c.name << ", index " << i;
    }
}

TEST (MatrixSequencerSteps, PlayableStepsLeaveOutSkipsAndFollowTheDirection)
{
    TrackSteps steps{};
    steps[1].skip = 1;
    steps[3].skip = 1;
    SequencerTrackSettings settings;
    settings.start = 14;

    const auto list = collectPlayableSteps (steps, settings, 6); // 14 15 0 (1) 2 (3)
    // Fatal on purpose, since the next line reads four entries of the list.
    ASSERT_EQ (list.count, 4);
    EXPECT_EQ ((std::vector<int> (list.steps.begin(), list.steps.begin() + 4)), (std::vector<int>{14, 15, 0, 2}));

    struct Case
    {
        std::uint8_t direction;
        std::vector<int> expected;
    };
    // The directions walk the shortened list, not the step numbers. Reverse starts at its last
    // entry, step 2, and the pendulum has a cycle of 2 x (4 - 1) = 6 entries: index 4 gives entry
    // 2, which is step 0, and index 7 gives entry 1, step 15.
    const Case cases[] = {
        {0, {14, 15, 0, 2, 14}},
        {1, {2, 0, 15, 14, 2}},
        {2, {14, 15, 0, 2, 0, 15, 14, 15}},
    };
    for (auto& c : cases)
    {
        settings.direction = c.direction;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (nextPlayableStep (i, settings, list, 7, 0), c.expected[i])
                << "direction " << (int) c.direction << ", index " << i;
    }

    TrackSteps allSkipped{};
    for (auto& step : allSkipped)
        step.skip = 1;
    // An empty list leaves nothing to index, so the count has to be looked at before a step is
    // asked for. In the rack this is the case in which a track's read-out turns to -1.
    EXPECT_EQ (collectPlayableSteps (allSkipped, settings, 16).count, 0);
}

TEST (MatrixSequencerSteps, RandomDirectionRepeatsForTheSameModuleAndPosition)
{
    SequencerTrackSettings settings;
    settings.direction = 3;
    // With start 4 and length 8 the random steps lie from 4 to 11 and do not wrap past 15, so two
    // plain bounds can check them.
    settings.start = 4;
    TrackSteps steps{};
    const auto list = collectPlayableSteps (steps, settings, 8);

    std::set<int> seen;
    int differentFromOtherModule = 0, differentFromOtherTrack = 0;
    for (std::uint64_t i = 0; i < 400; ++i)
    {
        const int step = nextSequencerStep (i, settings, 8, 21, 3);
        ASSERT_GE (step, 4);
        ASSERT_LE (step, 11);
        // A second call with the same arguments has to agree, which a random generator that moves
        // on with each call would not manage.
        EXPECT_EQ (step, nextSequencerStep (i, settings, 8, 21, 3));
        EXPECT_EQ (nextPlayableStep (i, settings, list, 21, 3), step); // same hash over the same eight steps
        seen.insert (step);
        differentFromOtherModule += step != nextSequencerStep (i, settings, 8, 22, 3) ? 1 : 0;
        differentFromOtherTrack += step != nextSequencerStep (i, settings, 8, 21, 4) ? 1 : 0;
    }
    // Over 400 draws each of the eight steps is expected about 50 times, so a missing one points
    // to a lopsided hash.
    EXPECT_EQ (seen.size(), 8u);
    // Two unrelated draws from eight steps differ seven times in eight, about 350 of 400. The
    // bound of 250 leaves plenty of room, while sequences that ignored the module id would give 0.
    EXPECT_GT (differentFromOtherModule, 250);
    EXPECT_GT (differentFromOtherTrack, 250);
}

TEST (MatrixSequencerSteps, ConditionsSelectPasses)
{
    struct Case
    {
        int condition;
        std::set<std::uint64_t> passes; // which of passes 0..7 play
    };
    // Condition 1 plays the first pass alone, 2 and 3 play one pass of every two, and 4 to 7 one
    // of every four. Passes count from 0: condition 6 plays when pass mod 4 is 2, so passes 2 and
    // 6.
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {1, {0}},
        {2, {0, 2, 4, 6}},
        {3, {1, 3, 5, 7}},
        {4, {0, 4}},
        {5, {1, 5}},
        {6, {2, 6}},
        {7, {3, 7}},
        {8, {0, 1, 2, 3, 4, 5, 6, 7}}, // unknown conditions always play
    };
    for (auto& c : cases)
        for (std::uint64_t pass = 0; pass < 8; ++pass)
            EXPECT_EQ (testStepCondition (c.condition, pass), c.passes.contains (pass))
                << "condition " << c.condition << ", pass " << pass;
}

TEST (MatrixSequencerSteps, LanePlayOrderAndSolo)
{
    const auto order = initLanePlayOrder();
    // The fields begin with start 0, length 16, divisor 1 and direction 0: a lane that has not
    // been changed walks all sixteen steps forward, one for each sequencer step.
    EXPECT_EQ (order, (SequencerTrackSettings{0, 16, 1, 0, 0, 0, 1}));

    SequencerPattern pattern;
    EXPECT_FALSE (anyTrackSoloed (pattern));
    // The last track is the one soloed, so a scan that stops early would miss it.
    pattern.tracks[15].solo = 1;
    EXPECT_TRUE (anyTrackSoloed (pattern));
}

//==============================================================================
TEST (MatrixSequencerClock, InternalClockStepsLastTheTempoWithSwing)
{
    struct Case
    {
        double rate;
        float bpm, swingAmount;
        double evenSamples, oddSamples;
    };
    // A step is a sixteenth: rate x 60 / BPM / 4, or 7,350 samples at 44.1 kHz and 90 BPM. Swing s
    // stretches the even steps by 1 + s and shortens the odd ones by 1 - s, giving 9,187.5 and
    // 5,512.5 for 0.25. The pair keeps its total length, so swing does not shift the beat.
    const Case cases[] = {
        {48000, 120, 0.0f, 6000, 6000},
        {48000, 120, 0.5f, 9000, 3000},
        {44100, 90, 0.25f, 9187.5, 5512.5},
        {8000, 300, 0.75f, 700, 100},
    };
    for (auto& c : cases)
    {
        SequencerRack rack (c.rate);
        rack.gateSteps (0, {0, 1, 2, 3, 4, 5}, 50);
        rack.set (Parameter::tempo, c.bpm);
        rack.set (Parameter::swing, c.swingAmount);
        const auto gate = rack.rig.watch (rack.sequencer, gateOutput (0));
        const auto stepPulse = rack.rig.watch (rack.sequencer, matrixSequencerPorts::stepOutput);
        // Three pairs of steps, less 10 samples to end before step 6. Step 6 has no gate but does
        // have a step pulse, so reaching it would give the two lists of starts different lengths.
        const auto out = rack.rig.renderSamples ((std::int64_t) (3 * (c.evenSamples + c.oddSamples)) - 10);

        const auto gates = highRuns (out.voltages (gate));
        const auto steps = highRuns (out.voltages (stepPulse));
        ASSERT_GE (gates.size(), 5u) << c.rate;
        ASSERT_EQ (startsOf (steps), startsOf (gates)) << c.rate;
        EXPECT_EQ (gates[0].start, 0);
        // Within a sample of rounding, and half a sample more where the exact length is fractional.
        const auto tolerance = [] (double samples) { return samples == std::floor (samples) ? 1.0 : 1.5; };
        // Stops one short of the last run, because each check needs the start of the following
        // step.
        for (size_t i = 0; i + 1 < gates.size(); ++i)
        {
            const double expected = i % 2 == 0 ? c.evenSamples : c.oddSamples;
            EXPECT_NEAR ((double) (gates[i + 1].start - gates[i].start), expected, tolerance (expected))
                << c.rate << " step " << i;
            // Gate length is a share of the step as swung, not of the plain step: with swing 0.5
            // the 9,000-sample step is high for 4,500 samples and the 3,000-sample one for 1,500.
            EXPECT_NEAR ((double) gates[i].length, expected * 0.5, tolerance (expected * 0.5))
                << c.rate << " step " << i;
            // The step pulse lasts a tenth of its step and stretches with swing too: 900 samples
            // for a step of 9,000.
            EXPECT_NEAR ((double) steps[i].length, expected * 0.1, tolerance (expected * 0.1))
                << c.rate << " step " << i;
        }
        // The read-out shows the tempo itself, whatever the swing does to single steps.
        EXPECT_FLOAT_EQ (rack.tempoReadout(), c.bpm);
    }
}

TEST (MatrixSequencerClock, HostTransportSetsThePosition)
{
    SequencerRack rack;
    rack.gateSteps (0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 50);
    rack.set (Parameter::clockMode, 1.0f);
    rack.set (Parameter::tempo, 200.0f); // ignored while the host position is valid
    const auto gate = rack.rig.watch (rack.sequencer, gateOutput (0));

    rack.rig.setTransport (120.0, true, 2.5); // quarter note 2.5 = step 10
    // One sample is enough to bring the read-outs up to date, and it is why the numbers of the
    // next render are one lower than whole steps.
    auto out = rack.rig.renderSamples (1);
    EXPECT_EQ (rack.trackStep (0), 10);
    EXPECT_FLOAT_EQ (rack.tempoReadout(), 120.0f);

    // Steps of 6,000 samples from the host's position, half of each gated.
    out = rack.rig.renderSamples (17999);
    const auto runs = highRuns (out.voltages (gate));
    ASSERT_EQ (runs.size(), 3u);
    EXPECT_EQ (runs[0].start, 0); // step 10 goes on
    // Step 10 is high for 3,000 samples, one of which was in the previous render.
    EXPECT_NEAR ((double) runs[0].length, 2999, 1.0);
    EXPECT_NEAR ((double) runs[1].start, 5999, 1.0);
    EXPECT_NEAR ((double) runs[2].start, 11999, 1.0);
    EXPECT_NEAR ((double) runs[1].length, 3000, 1.0);
    // The last sample rendered is number 17,999 after the start of step 10, still inside step 12.
    EXPECT_EQ (rack.trackStep (0), 12);

    // A stopped host stops the sequencer; a jump in the timeline moves it.
    rack.rig.setTransport (90.0, false, 16.0);
    out = rack.rig.renderSamples (6000);
    EXPECT_TRUE (highRuns (out.voltages (gate)).empty());
    // The read-out stays on step 12 although the stopped host already reports quarter note 16; the
    // tempo read-out does follow at once.
    EXPECT_EQ (rack.trackStep (0), 12);
    EXPECT_FLOAT_EQ (rack.tempoReadout(), 90.0f);
    rack.rig.setTransport (90.0, true, 16.0);
    rack.rig.renderSamples (1);
    // Quarter note 16 is step 64. The count runs on without wrapping at the pattern length, which
    // is what passes and chain bars are worked out from.
    EXPECT_EQ (rack.slot().sequencerStepCount, 64u);

    // Without a valid host position the module runs on its own tempo.
    rack.rig.setTransport (90.0, true, 0.0, false);
    rack.rig.renderSamples (1);
    // The module is still in host mode; losing the position makes it fall back on its own tempo
    // parameter, set to 200 above.
    EXPECT_FLOAT_EQ (rack.tempoReadout(), 200.0f);
}

TEST (MatrixSequencerClock, HostPositionsAreCappedBeforeTheyBecomeCounts)
{
    struct Case
    {
        double quarterNotes;
        std::uint64_t stepCount;
    };
    constexpr auto cap = std::uint64_t{1} << 62;
    // Four steps a quarter note: 1,000.25 gives 4,001, and 2^60 gives exactly the cap of 2^62.
    // Converting a double outside the range of a 64-bit integer is undefined in C++, so a position
    // such as 1e19, or 4e19 steps, has to be limited while it is still a double. Positions before
    // zero count as step 0.
    const Case cases[] = {
        {1000.25, 4001}, {-5.0, 0}, {0x1.0p60, cap}, {0x1.0p61, cap}, {1.0e300, cap}, {1.0e19, cap},
    };
    for (auto& c : cases)
    {
        SequencerRack rack;
        rack.gateSteps (3, {0, 5, 9});
        rack.set (Parameter::clockMode, 1.0f);
        rack.rig.setTransport (120.0, true, c.quarterNotes);
        rack.rig.renderSamples (2);
        EXPECT_EQ (rack.slot().sequencerStepCount, c.stepCount) << c.quarterNotes;
        // Even at the cap the count has to come out as a real step of the track.
        EXPECT_GE (rack.trackStep (3), 0);
        EXPECT_LE (rack.trackStep (3), 15);
    }
}

TEST (MatrixSequencerClock, MidiClockGivesSixClocksPerStep)
{
    SequencerRack rack;
    rack.gateSteps (0, {0, 1, 2, 3, 8, 9}, 50);
    rack.set (Parameter::clockMode, 2.0f);
    const auto gate = rack.rig.watch (rack.sequencer, gateOutput (0));
    // The sample is the position in the whole test, not in a render, so the complete sequence of
    // messages can be queued before anything is rendered.
    const auto midiAt = [&rack] (std::int64_t sample, RackMidiEventKind kind, std::uint16_t beats = 0) {
        rack.rig.midi (sample, {0, (std::uint8_t) kind, 0, 0.0f, beats});
    };
    // Start, then a clock every 1,000 samples (120 BPM); stop at 18,000; song position 8 beats
    // and continue at 20,000 with the clocks going on.
    midiAt (0, RackMidiEventKind::start);
    for (std::int64_t clock = 0; clock < 18000; clock += 1000)
        midiAt (clock, RackMidiEventKind::clock);
    midiAt (18000, RackMidiEventKind::stop);
    midiAt (19000, RackMidiEventKind::songPosition, 8);
    midiAt (20000, RackMidiEventKind::continuePlaying);
    for (std::int64_t clock = 20000; clock < 30000; clock += 1000)
        midiAt (clock, RackMidiEventKind::clock);

    // Steps start on every sixth clock; between clocks the position moves on with the measured
    // interval, held short of the next clock, so each half-length gate closes at clock 3.
    auto out = rack.rig.renderSamples (18000);
    const auto runs = highRuns (out.voltages (gate));
    ASSERT_EQ (runs.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        // Compared without a tolerance, unlike the internal clock: the clock messages themselves
        // fix the starts of the steps.
        EXPECT_EQ (runs[i].start, 6000 * (std::int64_t) i);
        EXPECT_EQ (runs[i].length, 3000);
    }
    EXPECT_FLOAT_EQ (rack.tempoReadout(), 120.0f); // 48,000 x 60 / (1,000 x 24)

    // Stopped: the position holds through the song position message.
    out = rack.rig.renderSamples (1500);
    // The 18 clocks from 0 to 17 fill steps 0, 1 and 2, so playing stopped inside step 2. This
    // render ends at 19,500, past the song position message.
    EXPECT_EQ (rack.slot().sequencerStepCount, 2u);
    EXPECT_TRUE (highRuns (out.voltages (gate)).empty());
    rack.rig.renderSamples (500);
    EXPECT_EQ (rack.slot().sequencerStepCount, 2u);

    // Continued from clock 48: the first clock makes it 49, a sixth into step 8.
    out = rack.rig.renderSamples (10);
    EXPECT_EQ (rack.trackStep (0), 8);
    // At a sixth of the step the position is still inside the half-length gate, so the gate opens
    // at the continue message and not at the next step.
    EXPECT_EQ (out.voltages (gate)[0], 10.0f);
    out = rack.rig.renderSamples (6000); // clock 54 at 25,000 starts step 9
    EXPECT_EQ (rack.trackStep (0), 9);
    // The clock at 20,000 is number 49, so number 54 = 9 x 6 comes at 25,000, and the render began
    // at 20,010: 25,000 - 20,010 = 4,990. The run at 0 is step 8 going on.
    EXPECT_EQ (startsOf (highRuns (out.voltages (gate))), (std::vector<std::int64_t>{0, 4990}));
}

TEST (MatrixSequencerClock, ClockCableAdvancesOneStepPerEdge)
{
    SequencerRack rack;
    rack.gateSteps (0, {0, 1, 2, 3, 4, 5}, 50);
    rack.clockFromHostLeft();
    rack.rig.setHostInput (pulsesAt ({100, 12100, 24100, 48100}), nullptr); // one pulse late
    const auto gate = rack.rig.watch (rack.sequencer, gateOutput (0));

    rack.rig.renderSamples (100); // step 0 waits for the first edge
    // With a cable plugged in the position stands still until the first edge, although the
    // internal tempo is known.
    EXPECT_EQ (rack.slot().sequencerStepFraction, 0.0);
    EXPECT_FLOAT_EQ (rack.tempoReadout(), 120.0f);

    // Starts at the first edge, so the edges at 100, 12,100, 24,100 and 48,100 appear at 0,
    // 12,000, 24,000 and 48,000.
    const auto out = rack.rig.renderSamples (50000);
    const auto runs = highRuns (out.voltages (gate));
    ASSERT_EQ (runs.size(), 4u);
    // The first edge plays step 0; until an interval is known the step runs at the tempo (6,000
    // samples), then at the measured interval.
    EXPECT_EQ (startsOf (runs), (std::vector<std::int64_t>{0, 12000, 24000, 48000}));
    EXPECT_NEAR ((double) runs[0].length, 3000, 1.0);
    // Half of the 12,000 samples measured between the first two edges.
    EXPECT_NEAR ((double) runs[1].length, 6000, 1.0);
    // By the measured interval step 3 was due at 36,000. The position waits at the end of step 2
    // for the edge instead, so timing alone does not start a step.
    EXPECT_EQ (rack.trackStep (0), 3); // the late clock advanced one step, not two
    // A new interval counts for a quarter against three quarters of the old one, which gives
    // 15,000 samples. One edge is a sixteenth, hence the 4 in the divisor, and the result is 48
    // BPM.
    EXPECT_FLOAT_EQ (rack.tempoReadout(), (float) (48000.0 * 60.0 / (15000.0 * 4.0))); // 0.25 x 24,000 + 0.75 x 12,000
}

TEST (MatrixSequencerClock, ClockCableIntervalSetsTheTempoReadout)
{
    SequencerRack rack;
    rack.clockFromHostLeft();
    rack.rig.setHostInput ([] (std::int64_t s) { return s % 12000 < 10 ? 10.0f : 0.0f; }, nullptr);
    // One sample past 12,000, so that the second edge is included. The first interval is taken
    // whole: 48,000 x 60 / (12,000 x 4) = 60 BPM.
    rack.rig.renderSamples (12001);
    EXPECT_FLOAT_EQ (rack.tempoReadout(), 60.0f);
}

TEST (MatrixSequencerClock, PluggingTheClockCableRestartsItsMeasurement)
{
    SequencerRack rack;
    rack.gateSteps (0, {0, 1, 2, 3, 4, 5, 6, 7}, 50);
    // The handle is kept so that this cable can be pulled out later.
    const auto cable = rack.rig.connect (rack.inlet, 0, rack.sequencer, matrixSequencerPorts::clockInput);
    rack.rig.setHostInput ([] (std::int64_t s) { return s % 12000 < 10 ? 10.0f : 0.0f; }, nullptr);
    rack.rig.renderSamples (30000); // edges at 0, 12,000 and 24,000: step 2
    EXPECT_EQ (rack.trackStep (0), 2);

    // Unplugged: the internal clock takes over from the same step with the fraction at 0.
    rack.rig.disconnect (cable);
    rack.rig.renderSamples (1);
    EXPECT_EQ (rack.slot().sequencerStepCount, 2u);
    // The cable was pulled half way through step 2, at sample 30,000. A fraction of one sample in
    // 6,000 shows that the step began again from 0 instead of going on from the middle.
    EXPECT_NEAR (rack.slot().sequencerStepFraction, 1.0 / 6000.0, 1e-9);
    rack.rig.renderSamples (9999); // on to sample 40,000: step 3 from about 36,000
    EXPECT_EQ (rack.trackStep (0), 3);

    // Plugged again: nothing moves until the first edge (48,000), which plays the current step.
    rack.rig.connect (rack.inlet, 0, rack.sequencer, matrixSequencerPorts::clockInput);
    rack.rig.renderSamples (7999);
    EXPECT_EQ (rack.slot().sequencerStepCount, 3u);
    // Step 3 was about two thirds through when the cable came back, so plugging it in returned the
    // fraction to 0 and kept the count.
    EXPECT_EQ (rack.slot().sequencerStepFraction, 0.0);
    rack.rig.renderSamples (6);
    // The edge at 48,000 restarts step 3 and does not move on to step 4, just as the very first
    // edge plays step 0.
    EXPECT_EQ (rack.slot().sequencerStepCount, 3u);
    EXPECT_LT (rack.slot().sequencerStepFraction, 0.001);
    rack.rig.renderSamples (12000);
    // The edge at 60,000 is the second since plugging in, and the first to advance the count.
    EXPECT_EQ (rack.slot().sequencerStepCount, 4u);
}

TEST (MatrixSequencerClock, RunAndResetInputs)
{
    SequencerRack rack;
    rack.gateSteps (0, {0, 1, 2, 3, 4, 5, 6, 7}, 50);
    rack.rig.connect (rack.inlet, 0, rack.sequencer, matrixSequencerPorts::resetInput);
    rack.rig.connect (rack.inlet, 1, rack.sequencer, matrixSequencerPorts::runInput);
    // The run input is high up to 15,000 and again from 30,000. The reset pulse falls between the
    // two, so it has to work on a stopped sequencer.
    rack.rig.setHostInput (pulsesAt ({20000}), [] (std::int64_t s) { return s < 15000 || s >= 30000 ? 5.0f : 0.0f; });
    const auto gate = rack.rig.watch (rack.sequencer, gateOutput (0));
    const auto stepPulse = rack.rig.watch (rack.sequencer, matrixSequencerPorts::stepOutput);

    auto out = rack.rig.renderSamples (15000);
    // 15,000 samples are two and a half steps, so the stop comes in the middle of step 2, at the
    // point where its gate would close.
    EXPECT_EQ (rack.trackStep (0), 2);
    out = rack.rig.renderSamples (15000); // stopped, reset at 20,000
    EXPECT_TRUE (highRuns (out.voltages (gate)).empty());
    EXPECT_TRUE (highRuns (out.voltages (stepPulse)).empty());
    // Without the reset the count would have stayed at 2, as the stop alone leaves the position
    // where it is.
    EXPECT_EQ (rack.slot().sequencerStepCount, 0u);
    EXPECT_EQ (rack.slot().sequencerStepFraction, 0.0);

    // 11,000 samples after the restart reach into step 1 but not to step 2 at 12,000, hence two
    // runs.
    out = rack.rig.renderSamples (11000); // running again from step 0
    const auto runs = highRuns (out.voltages (gate));
    ASSERT_EQ (runs.size(), 2u);
    EXPECT_EQ (runs[0].start, 0);
    EXPECT_NEAR ((double) runs[1].start, 6000, 1.0);
    EXPECT_EQ (rack.trackStep (0), 1);
}

//==============================================================================
TEST (MatrixSequencerPattern, ChainRepeatsAndSceneMasksFollowTheChainPosition)
{
    SequencerRack rack (8000.0); // 300 BPM: 400 samples a step, 6,400 a bar
    rack.set (Parameter::tempo, 300.0f);
    // Step 10 starts 4,000 samples into the bar, so it falls in the second half, 800 samples after
    // the read-out is checked. Notes 60 and 72 give 0 V and 1 V and tell the two patterns apart by
    // pitch.
    rack.gateSteps (0, {10}, 50, 0);
    rack.step (0, 10, 0).note = 60;
    rack.gateSteps (0, {10}, 50, 1);
    rack.step (0, 10, 1).note = 72;
    auto& bank = rack.bank();
    bank.chainOn = 1;
    bank.chainLength = 3;
    bank.chain = {0, 1, 0};
    bank.repeats = {2, 1, 1, 1, 1, 1, 1, 1}; // by pattern: positions 0 and 2 both last two bars
    bank.sceneMasks[2] = 0x0001;             // the second visit of pattern 0 mutes track 0

    const auto gate = rack.rig.watch (rack.sequencer, gateOutput (0));
    const auto pitch = rack.rig.watch (rack.sequencer, pitchOutput (0));
    struct Bar
    {
        int pattern;
        bool plays;
        float pitch;
    };
    // Chain positions 0, 0, 1, 2, 2, then again; a masked bar holds the pitch of the last one.
    const Bar bars[] = {{0, true, 0}, {0, true, 0}, {1, true, 1}, {0, false, 1}, {0, false, 1},
                        {0, true, 0}, {0, true, 0}, {1, true, 1}, {0, false, 1}};
    // The chain cycle is 2 + 1 + 2 = 5 bars, so bars 5 to 8 repeat bars 0 to 3 and show the wrap
    // back to position 0.
    for (int bar = 0; bar < 9; ++bar)
    {
        rack.rig.renderSamples (3200); // the first half of the bar
        EXPECT_EQ (rack.playingPattern(), bars[bar].pattern) << "bar " << bar;
        const auto out = rack.rig.renderSamples (3200); // the second half: step 10 at 800
        const auto runs = highRuns (out.voltages (gate));
        ASSERT_EQ (runs.size(), bars[bar].plays ? 1u : 0u) << "bar " << bar;
        if (bars[bar].plays)
        {
            EXPECT_NEAR ((double) runs[0].start, 800.0, 1.0) << "bar " << bar;
        }
        // In bars 3 and 4 pattern 0 is read out but track 0 is masked by the scene, so its pitch
        // stays at the 1 V that pattern 1 left there.
        EXPECT_FLOAT_EQ (out.voltages (pitch).back(), bars[bar].pitch) << "bar " << bar;
    }
}

TEST (MatrixSequencerPattern, TrackSettingsOrderTheSteps)
{
    struct Case
    {
        const char* name;
        // The first four values are start, length, divisor and direction.
        SequencerTrackSettings settings;
        std::vector<int> skipped;
        std::vector<std::int32_t> expected; // the read-out in the middle of each sequencer step
    };
    // With divisor 2 a track step lasts two sequencer steps, so sequencer step 5 gives index 5 / 2
    // = 2. Leaving out step 1 shortens the cycle of four to three entries, 0, 2 and 3; a skipped
    // step does not become a rest.
    const Case cases[] = {
        {"length 4 with divisor 2", {0, 4, 2, 0, 0, 0, 1}, {}, {0, 0, 1, 1, 2, 2, 3, 3, 0, 0}},
        {"pendulum of 4", {0, 4, 1, 2, 0, 0, 1}, {}, {0, 1, 2, 3, 2, 1, 0, 1, 2}},
        {"pendulum of 1", {5, 1, 1, 2, 0, 0, 1}, {}, {5, 5, 5}},
        {"reverse from 2", {2, 3, 1, 1, 0, 0, 1}, {}, {4, 3, 2, 4}},
        {"skipped steps are left out", {0, 4, 1, 0, 0, 0, 1}, {1}, {0, 2, 3, 0, 2}},
        {"all skipped", {0, 3, 1, 0, 0, 0, 1}, {0, 1, 2}, {-1, -1}},
    };
    for (auto& c : cases)
    {
        SequencerRack rack (8000.0);
        rack.set (Parameter::tempo, 300.0f);
        rack.track (6) = c.settings;
        for (int s : c.skipped)
            rack.step (6, s).skip = 1;
        EXPECT_EQ (rack.stepsPlayed (6, (int) c.expected.size(), 400), c.expected) << c.name;
    }
}

TEST (MatrixSequencerPattern, ConditionsAndProbabilityWithAFixedSeed)
{
    struct Case
    {
        int condition, length;
        std::set<int> playingSteps; // of sequencer steps 0..19
    };
    // A pass is one trip through the track. With length 1 each sequencer step is a pass of its
    // own; with length 4 step 17 belongs to pass 17 / 4 = 4, which condition 4 plays.
    const Case cases[] = {
        {0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {1, 1, {0}},
        {3, 1, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}},
        {6, 1, {2, 6, 10, 14, 18}},
        {4, 4, {0, 1, 2, 3, 16, 17, 18, 19}}, // passes 0 and 4 through four steps
        {2, 4, {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19}},
    };
    for (auto& c : cases)
    {
        SequencerRack rack (8000.0);
        rack.set (Parameter::tempo, 300.0f);
        rack.track (0).length = (std::uint8_t) c.length;
        for (int s = 0; s < c.length; ++s)
        {
            rack.gateSteps (0, {s}, 50);
            rack.step (0, s).condition = (std::uint8_t) c.condition;
        }
        const auto gate = rack.rig.watch (rack.sequencer, gateOutput (0));
        // Ends two samples early so that a start of step 20 that comes a sample too soon is not
        // collected.
        const auto out = rack.rig.renderSamples (20 * 400 - 2);
        std::set<int> played;
        // A start may be one sample early through rounding. Adding 1 before the division puts a
        // start at 399 in step 1 instead of step 0.
        for (auto start : startsOf (highRuns (out.voltages (gate))))
            played.insert ((int) ((start + 1) / 400));
        EXPECT_EQ (played, c.playingSteps) << "condition " << c.condition << ", length " << c.length;
    }

    // Probability rolls depend only on the module id, track and position.
    const auto playsOf = [] (int probability)
    {
        // Each call builds the same rack in the same order, so the sequencer gets the same module
        // id and has to roll the same results.
        SequencerRack rack (8000.0);
        rack.set (Parameter::tempo, 300.0f);
        // With a length of 1 the one step comes round on each sequencer step, which makes 200
        // rolls out of 200 steps.
        rack.track (2).length = 1;
        rack.gateSteps (2, {0}, 50);
        rack.step (2, 0).probability = (std::uint8_t) probability;
        const auto gate = rack.rig.watch (rack.sequencer, gateOutput (2));
        return startsOf (highRuns (rack.rig.renderSamples (200 * 400 - 2).voltages (gate)));
    };
    const auto half = playsOf (50);
    EXPECT_EQ (half, playsOf (50));
    // About 100 of 200 plays are expected, with a standard deviation near 7, so the bounds lie
    // more than four deviations away. The rolls are fixed, so the result does not vary from run to
    // run.
    EXPECT_GT (half.size(), 70u);
    EXPECT_LT (half.size(), 130u);
    EXPECT_TRUE (playsOf (0).empty());
    EXPECT_EQ (playsOf (100).size(), 200u);
    EXPECT_EQ (playsOf (150).size(), 200u); // above 100 always plays
}

TEST (MatrixSequencerPattern, MuteSoloScenesAndFills)
{
    struct Case
    {
        const char* name;
        std::function<void (SequencerRack&)> setUp;
        std::vector<bool> tracksPlay; // tracks 0..4 on step 0
    };
    // Mute wins over both solo and fill. The bits of a mask are tracks, so 0b10100 means tracks 2
    // and 4. Scene masks count with the chain on and are chosen by chain position, here position
    // 0. A fill ignores both the gate and the probability of the step.
    const Case cases[] = {
        {"all play", [] (SequencerRack&) {}, {true, true, true, true, true}},
        {"mute", [] (SequencerRack& r) { r.track (1).mute = 1; }, {true, false, true, true, true}},
        {"solo on track 3", [] (SequencerRack& r) { r.track (3).solo = 1; }, {false, false, false, true, false}},
        {"solo and mute",
         [] (SequencerRack& r) { r.track (3).solo = r.track (3).mute = 1; },
         {false, false, false, false, false}},
        {"scene mask with the chain on",
         [] (SequencerRack& r)
         {
             r.bank().chainOn = 1;
             r.bank().sceneMasks[0] = 0b10100;
         },
         {true, true, false, true, false}},
        {"scene mask with the chain off",
         [] (SequencerRack& r) { r.bank().sceneMasks[0] = 0b10100; },
         {true, true, true, true, true}},
        {"zero probability", [] (SequencerRack& r) { r.step (4, 0).probability = 0; }, {true, true, true, true, false}},
        {"fill plays whatever the step holds",
         [] (SequencerRack& r)
         {
             r.step (4, 0).probability = 0;
             r.step (2, 0).gate = 0;
             r.bank().fillMask = 0b10100;
         },
         {true, true, true, true, true}},
        {"a muted fill is silent",
         [] (SequencerRack& r)
         {
             r.bank().fillMask = 0b00010;
             r.track (1).mute = 1;
         },
         {true, false, true, true, true}},
    };
    for (auto& c : cases)
    {
        SequencerRack rack;
        for (int t = 0; t < 5; ++t)
            rack.gateSteps (t, {0}, 50);
        // Runs after the gates have been written, so a case can take back what the common setup
        // gave each track.
        c.setUp (rack);
        std::vector<int> gates;
        for (int t = 0; t < 5; ++t)
            gates.push_back (rack.rig.watch (rack.sequencer, gateOutput (t)));
        const auto out = rack.rig.renderSamples (100);
        for (int t = 0; t < 5; ++t)
            EXPECT_EQ (out.voltages (gates[(size_t) t]).back() == 10.0f, c.tracksPlay[(size_t) t])
                << c.name << ", track " << t;
    }

    // A fill over 16 playable steps plays four evenly spaced ones.
    SequencerRack rack (8000.0);
    rack.set (Parameter::tempo, 300.0f);
    // Bit 9 is track 9, whose steps have no gate at all, so each pulse found comes from the fill.
    // Sixteen playable steps divided by four plays every fourth step, 4 x 400 = 1,600 samples
    // apart.
    rack.bank().fillMask = 1 << 9;
    const auto gate = rack.rig.watch (rack.sequencer, gateOutput (9));
    const auto starts = startsOf (highRuns (rack.rig.renderSamples (16 * 400 - 2).voltages (gate)));
    ASSERT_EQ (starts.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR ((double) starts[i], 1600.0 * (double) i, 1.0);
}

//==============================================================================
TEST (MatrixSequencerGates, RatchetsDivideTheStep)
{
    struct Case
    {
        // The gate length is a percentage of each ratchet's share of the step, not of the whole
        // step.
        int ratchet, gateLength;
        std::vector<GateRun> runs; // of step 0, 6,000 samples long
    };
    // Four ratchets split 6,000 samples into shares of 1,500, each high for half of that, 750. A
    // ratchet of 12 is read as 8: shares of 750, high for 375.
    const Case cases[] = {
        {4, 50, {{0, 750}, {1500, 750}, {3000, 750}, {4500, 750}}},
        {2, 25, {{0, 750}, {3000, 750}}},
        {8, 100, {{0, 6000}}}, // full-length ratchets run together
        {0, 50, {{0, 3000}}},  // read as 1
        {12, 50, {{0, 375}, {750, 375}, {1500, 375}, {2250, 375}, {3000, 375}, {3750, 375}, {4500, 375}, {5250, 375}}},
    };
    for (auto& c : cases)
    {
        SequencerRack rack;
        rack.gateSteps (0, {0}, c.gateLength);
        rack.step (0, 0).ratchet = (std::uint8_t) c.ratchet;
        const auto gate = rack.rig.watch (rack.sequencer, gateOutput (0));
        const auto runs = highRuns (rack.rig.renderSamples (6000).voltages (gate));
        ASSERT_EQ (runs.size(), c.runs.size()) << "ratchet " << c.ratchet;
        for (size_t i = 0; i < runs.size(); ++i)
        {
            EXPECT_NEAR ((double) runs[i].start, (double) c.runs[i].start, 1.0)
                << "ratchet " << c.ratchet << " pulse " << i;
            EXPECT_NEAR ((double) runs[i].length, (double) c.runs[i].length, 1.0)
                << "ratchet " << c.ratchet << " pulse " << i;
        }
    }
}

TEST (MatrixSequencerGates, TimingOffsetsMoveStepStarts)
{
    struct Case
    {
        int offsetStep0, offsetStep1;
        std::int64_t start0, start1;
    };
    // Offsets are in percent of a step, so 45 moves a start by 0.45 x 6,000 = 2,700 samples. Step
    // 1 then starts at 8,700 when late and at 3,300 when early. An early step cuts into the time
    // of the step before, so the next step has to be looked at as well as the current one.
    const Case cases[] = {
        {0, 0, 0, 6000},   {0, 45, 0, 8700},    // 0.45 of a step late
        {0, -45, 0, 3300},                      // 0.45 of a step inside step 0
        {0, 20, 0, 7200},  {45, 0, 2700, 6000}, // nothing sounds before step 0's late start
    };
    for (auto& c : cases)
    {
        SequencerRack rack;
        // A gate of 10 percent lasts 600 samples, so step 0 is low again before the earliest start
        // of step 1 at 3,300 and the two remain separate runs.
        rack.gateSteps (0, {0, 1}, 10);
        rack.step (0, 0).timingOffset = (std::int8_t) c.offsetStep0;
        rack.step (0, 1).timingOffset = (std::int8_t) c.offsetStep1;
        const auto gate = rack.rig.watch (rack.sequencer, gateOutput (0));
        const auto runs = highRuns (rack.rig.renderSamples (12000).voltages (gate));
        ASSERT_EQ (runs.size(), 2u) << c.offsetStep0 << " " << c.offsetStep1;
        EXPECT_NEAR ((double) runs[0].start, (double) c.start0, 1.0) << c.offsetStep0 << " " << c.offsetStep1;
        EXPECT_NEAR ((double) runs[1].start, (double) c.start1, 1.0) << c.offsetStep0 << " " << c.offsetStep1;
    }
}

TEST (MatrixSequencerGates, BlockSizeDoesNotMoveRatchetsOrOffsets)
{
    const auto render = [] (int blockSize, int mode)
    {
        SequencerRack rack;
        rack.gateSteps (0, {0, 1, 2, 3}, 50);
        rack.step (0, 0).ratchet = 4;        // pulses at 0, 1,500, 3,000, 4,500
        // The early start falls inside the ratchet pulse that step 0 opened at 3,000 and holds to
        // 3,750, so two steps compete for the gate at that point.
        rack.step (0, 1).timingOffset = -45; // starts at 3,300
        rack.step (0, 2).timingOffset = 45;
        rack.step (0, 2).ratchet = 8;
        rack.step (0, 3).ratchet = 3;
        rack.step (0, 3).gateLength = 100;
        rack.set (Parameter::clockMode, (float) mode);
        // Set in both modes, though mode 0 runs on the internal clock, so that the two differ in
        // nothing but the clock mode.
        rack.rig.setTransport (120.0, true, 0.0);
        rack.listenTo (gateOutput (0));
        rack.rig.setBlockSize (blockSize);
        return rack.rig.renderSamples (30000).left;
    };
    for (int mode : {0, 1})
    {
        // With blocks of one sample no event can lie inside a block, which makes this render the
        // measure for the others.
        const auto reference = render (1, mode);
        EXPECT_EQ (startsOf (highRuns (reference)).front(), 0);
        // 1,500, 3,300 and 6,000 put block edges on a ratchet, an early start and a step; 3 and 64
        // cut across the pulses, and 8,192 holds more than a whole step. The samples are compared
        // exactly, without a tolerance.
        for (int blockSize : {3, 64, 1500, 3300, 6000, 8192})
            EXPECT_EQ (render (blockSize, mode), reference) << "mode " << mode << ", blocks of " << blockSize;
    }
}

//==============================================================================
TEST (MatrixSequencerOutputs, PitchFollowsScaleRootAndTranspose)
{
    struct Case
    {
        int note;
        float scaleValue, rootValue, transposeSemitones, transposeVolts, expectedVolts;
    };
    // Pitch is 1 V per octave with note 60 at 0 V. In C major, 61 is equally far from 60 and 62
    // and falls to 60. The 0.5 V at the transpose input are 6 semitones, which with the
    // parameter's -7 make -1 semitone.
    const Case cases[] = {
        {72, 0, 0, 0, 0, 1.0f},
        {61, 0, 0, 0, 0, 1.0f / 12.0f},
        {61, 1, 0, 0, 0, 0.0f},         // C major: the lower neighbour wins
        {61, 1, 1, 0, 0, 1.0f / 12.0f}, // C# major holds 61
        {60, 0, 0, 12, 0, 1.0f},
        {60, 0, 0, -7, 0.5f, -1.0f / 12.0f}, // 6 - 7 semitones
        {66, 2.6f, 0, 0, 0, 5.0f / 12.0f},   // scale 3, dorian: 66 is out, 65 wins the tie
    };
    for (auto& c : cases)
    {
        SequencerRack rack;
        rack.gateSteps (0, {0});
        rack.step (0, 0).note = (std::uint8_t) c.note;
        rack.set (Parameter::scale, c.scaleValue);
        rack.set (Parameter::root, c.rootValue);
        rack.set (Parameter::transpose, c.transposeSemitones);
        rack.rig.connect (rack.inlet, 0, rack.sequencer, matrixSequencerPorts::transposeInput);
        rack.rig.setHostInput ([v = c.transposeVolts] (std::int64_t) { return v; }, nullptr);
        const auto pitch = rack.rig.watch (rack.sequencer, pitchOutput (0));
        EXPECT_NEAR (rack.rig.renderSamples (10).voltages (pitch).back(), c.expectedVolts, 1e-6f) << c.note;
    }
}

TEST (MatrixSequencerOutputs, PitchMovesOnPlayedStepsUnlessUnlinkedAndSlides)
{
    for (int cvLink : {1, 0})
    {
        SequencerRack rack;
        rack.gateSteps (0, {0});
        rack.step (0, 1).note = 72; // not gated
        rack.track (0).cvLink = (std::uint8_t) cvLink;
        const auto pitch = rack.rig.watch (rack.sequencer, pitchOutput (0));
        const auto out = rack.rig.renderSamples (9000);
        EXPECT_FLOAT_EQ (out.voltages (pitch)[100], 0.0f);
        // At sample 8,999 step 1 is half over. It has no gate, so a linked track still holds the 0
        // V of step 0, while an unlinked one has moved to note 72, 1 V.
        EXPECT_FLOAT_EQ (out.voltages (pitch)[8999], cvLink == 1 ? 0.0f : 1.0f) << "cv link " << cvLink;
    }

    // A solo elsewhere silences the track, but an unlinked track's pitch still follows its steps.
    SequencerRack soloed;
    soloed.gateSteps (0, {0, 1});
    soloed.step (0, 1).note = 84;
    soloed.track (0).cvLink = 0;
    soloed.track (3).solo = 1;
    const auto soloPitch = soloed.rig.watch (soloed.sequencer, pitchOutput (0));
    const auto soloGate = soloed.rig.watch (soloed.sequencer, gateOutput (0));
    const auto soloOut = soloed.rig.renderSamples (9000);
    EXPECT_TRUE (highRuns (soloOut.voltages (soloGate)).empty());
    // Note 84 lies 24 semitones above 60, hence 2 V.
    EXPECT_FLOAT_EQ (soloOut.voltages (soloPitch).back(), 2.0f);

    // A sliding step glides over 30 ms (1,440 samples at 48 kHz) while it holds.
    SequencerRack sliding;
    sliding.gateSteps (0, {0, 1});
    sliding.step (0, 1).note = 72;
    sliding.step (0, 1).slide = 1;
    const auto pitch = sliding.rig.watch (sliding.sequencer, pitchOutput (0));
    const auto glide = sliding.rig.renderSamples (12000).voltages (pitch);
    // Read one sample before the earliest sample at which step 1 may begin.
    EXPECT_FLOAT_EQ (glide[5998], 0.0f);
    // The 30 ms are a time constant and not the whole glide: after 1,440 samples 1 - 1/e, about 63
    // percent of the volt, has been covered.
    EXPECT_NEAR (glide[5999 + 1440], 1.0f - std::exp (-1.0f), 0.002f);
    // By the end of the step, 6,000 samples on, about 98 percent is reached, so the pitch comes
    // close to its target within the step without quite arriving.
    EXPECT_NEAR (glide[11998], 1.0f - std::exp (-6000.0f / 1440.0f), 0.002f);
}

TEST (MatrixSequencerOutputs, LanesStepAndGlide)
{
    struct Case
    {
        const char* name;
        std::uint8_t slew, curve, length, divisor, direction;
        std::vector<float> expected; // at a quarter of each of steps 0..5
    };
    // Lane values from 0 to 127 map to 0 to 10 V.
    const float v = 10.0f / 127.0f;
    // Values 0, 127, 64, 32, then 16 from step 4 on.
    const Case cases[] = {
        {"stepped", 0, 0, 4, 1, 0, {0, 127 * v, 64 * v, 32 * v, 0, 127 * v}},
        {"divisor 2", 0, 0, 4, 2, 0, {0, 0, 127 * v, 127 * v, 64 * v, 64 * v}},
        {"reverse", 0, 0, 4, 1, 1, {32 * v, 64 * v, 127 * v, 0, 32 * v, 64 * v}},
        {"length 6", 0, 0, 6, 1, 0, {0, 127 * v, 64 * v, 32 * v, 16 * v, 16 * v}},
        {"linear glide",
         1,
         0,
         4,
         1,
         0,
         {127 * v * 0.25f, 127 * v - 63 * v * 0.25f, 64 * v - 32 * v * 0.25f, 32 * v * 0.75f}},
        {"squared glide", 1, 1, 4, 1, 0, {127 * v * 0.0625f, 127 * v - 63 * v * 0.0625f}},
        {"S-shaped glide", 1, 2, 4, 1, 0, {127 * v * 0.15625f, 127 * v - 63 * v * 0.15625f}},
    };
    for (auto& c : cases)
    {
        SequencerRack rack (8000.0);
        rack.set (Parameter::tempo, 300.0f);
        auto& pattern = rack.pattern();
        // Lanes 0 and 3 get the same data and must match exactly, while lane 1 is left untouched
        // and has to stay at 0 V.
        for (int lane : {0, 3})
        {
            pattern.laneValues[(size_t) lane] = {0, 127, 64, 32, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
            pattern.laneSlew[(size_t) lane] = c.slew;
            pattern.laneCurve[(size_t) lane] = c.curve;
            pattern.laneLength[(size_t) lane] = c.length;
            pattern.laneDivisor[(size_t) lane] = c.divisor;
            pattern.laneDirection[(size_t) lane] = c.direction;
        }
        const auto lane0 = rack.rig.watch (rack.sequencer, modOutput (0));
        const auto lane3 = rack.rig.watch (rack.sequencer, modOutput (3));
        const auto lane1 = rack.rig.watch (rack.sequencer, modOutput (1));
        const auto out = rack.rig.renderSamples (6 * 400);
        for (size_t s = 0; s < c.expected.size(); ++s)
        {
            const size_t sample = s * 400 + 99; // position s + 0.25
            // The steepest glide, 10 V in 400 samples, moves 0.025 V a sample, so 0.03 allows the
            // reading to be one sample off.
            EXPECT_NEAR (out.voltages (lane0)[sample], c.expected[s], 0.03f)
                << c.name << ", step " << s; // a sample's glide
            EXPECT_EQ (out.voltages (lane3)[sample], out.voltages (lane0)[sample]) << c.name;
            EXPECT_EQ (out.voltages (lane1)[sample], 0.0f) << c.name;
        }
    }
}

TEST (MatrixSequencerOutputs, ChannelCountsAndVelocities)
{
    SequencerRack rack;
    rack.gateSteps (0, {0});
    rack.gateSteps (5, {0});
    rack.step (5, 0).velocity = 127;
    rack.step (7, 0).velocity = 64; // velocity shows whether or not the step plays
    std::vector<int> probes;
    for (int port = 0; port < 38; ++port)
        probes.push_back (rack.rig.watch (rack.sequencer, port));
    const auto out = rack.rig.renderSamples (2);
    // The velocity output carries one channel for each of the 16 tracks; the other outputs have a
    // single channel.
    for (int port = 0; port < 38; ++port)
        EXPECT_EQ (out.channelCounts (probes[(size_t) port]).back(),
                   port == matrixSequencerPorts::velocityOutput ? 16 : 1)
            << "output " << port;

    const auto& velocity = out.ports[(size_t) probes[matrixSequencerPorts::velocityOutput]].back();
    // Track 0 was not given a velocity, so this is the default of 100 out of 127 scaled to 10 V.
    EXPECT_NEAR (velocity.voltages[0], 100 * 10.0f / 127.0f, 1e-5f);
    EXPECT_NEAR (velocity.voltages[5], 10.0f, 1e-5f);
    EXPECT_NEAR (velocity.voltages[7], 64 * 10.0f / 127.0f, 1e-5f);
    EXPECT_EQ (out.ports[(size_t) probes[matrixSequencerPorts::stepOutput]].back().voltages[0], 10.0f);
}

TEST (MatrixSequencerOutputs, TrackWithoutPlayableStepsHoldsItsPitch)
{
    SequencerRack rack;
    rack.gateSteps (4, {0});
    rack.step (4, 0).note = 84;
    rack.step (4, 0).velocity = 127;
    const auto pitch = rack.rig.watch (rack.sequencer, pitchOutput (4));
    const auto gate = rack.rig.watch (rack.sequencer, gateOutput (4));
    const auto velocity = rack.rig.watch (rack.sequencer, matrixSequencerPorts::velocityOutput);
    rack.rig.renderSamples (100);
    EXPECT_EQ (rack.trackStep (4), 0);

    // Skips the whole track while its first gate is still open, as 100 samples are well short of
    // the 3,000 it would last.
    for (auto& step : rack.pattern().steps[4])
        step.skip = 1;
    const auto out = rack.rig.renderSamples (100);
    EXPECT_EQ (rack.trackStep (4), -1);
    // The pitch keeps its last value, the 2 V of note 84, so a release still sounding would not
    // jump, while gate and velocity drop to 0.
    EXPECT_FLOAT_EQ (out.voltages (pitch).back(), 2.0f);
    EXPECT_EQ (out.voltages (gate).back(), 0.0f);
    EXPECT_EQ (out.voltages (velocity, 4).back(), 0.0f);
}

TEST (MatrixSequencerOutputs, PassThroughPlaysTheMidiVoices)
{
    SequencerRack rack;
    rack.gateSteps (2, {0});
    rack.rig.renderSamples (10);
    EXPECT_EQ (rack.trackStep (2), 0);
    EXPECT_EQ (rack.playingPattern(), 0);
    const auto positionBefore = rack.slot().sequencerStepFraction;

    // Voices 0, 1 and 2 take the three notes; the second is released.
    rack.set (Parameter::source, 0.0f);
    // The notes arrive at sample 10 of the test, the first sample of the next render, since 10
    // have already been rendered.
    rack.rig.noteOn (10, 72, 0.5f);
    rack.rig.noteOn (10, 48, 1.0f);
    rack.rig.noteOn (10, 67, 0.25f);
    rack.rig.noteOff (15, 48);
    std::vector<int> pitches, gates;
    for (int t = 0; t < 4; ++t)
    {
        pitches.push_back (rack.rig.watch (rack.sequencer, pitchOutput (t)));
        gates.push_back (rack.rig.watch (rack.sequencer, gateOutput (t)));
    }
    const auto velocity = rack.rig.watch (rack.sequencer, matrixSequencerPorts::velocityOutput);
    const auto out = rack.rig.renderSamples (10);

    struct Voice
    {
        float pitch, gate, velocity;
    };
    // Note 48 is an octave below 60, so -1 V, and velocities from 0 to 1 become 0 to 10 V. The
    // released voice closes its gate but keeps its pitch and velocity; the fourth track has no
    // voice and gives zeros.
    const Voice expected[] = {
        {1.0f, 10.0f, 5.0f}, {-1.0f, 0.0f, 10.0f}, {7.0f / 12.0f, 10.0f, 2.5f}, {0.0f, 0.0f, 0.0f}};
    for (int t = 0; t < 4; ++t)
    {
        EXPECT_FLOAT_EQ (out.voltages (pitches[(size_t) t]).back(), expected[t].pitch) << "track " << t;
        EXPECT_EQ (out.voltages (gates[(size_t) t]).back(), expected[t].gate) << "track " << t;
        EXPECT_FLOAT_EQ (out.voltages (velocity, t).back(), expected[t].velocity) << "track " << t;
    }
    EXPECT_EQ (out.voltages (gates[1])[0], 10.0f); // held until its note-off
    for (int t = 0; t < 16; ++t)
        EXPECT_EQ (rack.trackStep (t), -1);
    EXPECT_EQ (rack.playingPattern(), -1);
    EXPECT_EQ (rack.slot().sequencerStepFraction, positionBefore); // the sequencer stands still
}

TEST (MatrixSequencerOutputs, WithoutABankNothingHappens)
{
    SequencerRack rack;
    rack.gateSteps (0, {0});
    // Takes the bank away while the slot still holds its index, so the module has to look at this
    // flag before it reads the bank.
    rack.rig.engine().bankInUse[rack.slot().sequencerBankIndex] = false;
    std::vector<int> probes;
    for (int port = 0; port < 38; ++port)
        probes.push_back (rack.rig.watch (rack.sequencer, port));
    const auto out = rack.rig.renderSamples (100);
    for (int port = 0; port < 38; ++port)
    {
        // Includes the velocity output, which has 16 channels while there is a bank.
        EXPECT_EQ (out.channelCounts (probes[(size_t) port]).back(), 1) << port;
        EXPECT_EQ (out.voltages (probes[(size_t) port]).back(), 0.0f) << port;
    }
    EXPECT_EQ (rack.slot().sequencerStepFraction, 0.0);
}

TEST (MatrixSequencerOutputs, BankEditsArriveWholeAtTheNextBlock)
{
    SequencerRack rack;
    const auto gate = rack.rig.watch (rack.sequencer, gateOutput (11));
    const auto lane = rack.rig.watch (rack.sequencer, modOutput (2));
    EXPECT_TRUE (highRuns (rack.rig.renderSamples (100).voltages (gate)).empty());

    // One step, as the editor sends it.
    EngineCommand command;
    command.type = EngineCommandType::setSequencerStep;
    command.moduleId = rack.sequencer;
    command.pattern = 0;
    command.track = 11;
    command.step = 0;
    command.stepData.gate = 1;
    rack.rig.send (command);
    auto out = rack.rig.renderSamples (100);
    auto runs = highRuns (out.voltages (gate));
    ASSERT_EQ (runs.size(), 1u);
    // Step 0 was already 100 samples old when the command arrived. Its gate still opens at the
    // first sample, because the position lies within the gate length of the step as edited.
    EXPECT_EQ (runs[0].start, 0);

    // A whole pattern edited on a copy and handed over, then the bank's settings choosing it.
    auto bank = rack.bank();
    auto& pattern = bank.patterns[3];
    pattern.steps[11][0].gate = 1;
    pattern.steps[11][0].ratchet = 2;
    pattern.steps[11][0].gateLength = 50;
    pattern.laneValues[2][0] = 127;
    ASSERT_TRUE (rack.rig.engine().pushSequencerPattern ({rack.sequencer, 3, pattern}));
    rack.rig.renderSamples (1);
    EXPECT_EQ (rack.playingPattern(), 0); // handed over, not chosen
    bank.currentPattern = 3;
    // Carries the bank's settings, among them the current pattern, but the steps of pattern 3 have
    // to have gone ahead through pushSequencerPattern.
    rack.rig.send (makeSequencerPatternCommand (rack.sequencer, bank));
    out = rack.rig.renderSamples (3000);
    EXPECT_EQ (rack.playingPattern(), 3);
    EXPECT_EQ (rack.bank(), bank);
    runs = highRuns (out.voltages (gate));
    ASSERT_EQ (runs.size(), 2u);                       // two ratchets of a quarter step inside the first half
    EXPECT_NEAR ((double) runs[1].start, 2798.0, 1.0); // half way through step 0, 201 samples in
    EXPECT_FLOAT_EQ (out.voltages (lane)[0], 10.0f);
}

//==============================================================================
TEST (MatrixSequencerRecording, NotesLandOnThePlayingStepAndReachTheRackAfterADrain)
{
    // Declared before the processor so that it is destroyed after it: JUCE has to be initialised
    // for as long as the processor lives.
    juce::ScopedJuceInitialiser_GUI juce;
    OrvekProcessor processor;

    // Track 2 armed, reversed and at half speed: at sequencer step 5 it plays step 15 - 5 / 2 = 13.
    RackState rack;
    addDefaultPatchModule (rack, 1, ModuleType::matrixSequencer, 0, 0);
    // Copies the shared bank, edits the copy and wraps it in a new shared one, so that others
    // holding the first bank see no change.
    auto bank = *rack.placements[0].sequencerBank;
    bank.recordOn = 1;
    bank.armedTrack = 2;
    bank.patterns[0].tracks[2].divisor = 2;
    bank.patterns[0].tracks[2].direction = 1;
    rack.placements[0].sequencerBank = makeSharedSequencerBank (bank);
    // The store gets its rack before prepareToPlay, so the first block already plays with the
    // armed track.
    processor.rackStore.replaceState (rack);
    processor.prepareToPlay (48000.0, 512);

    // At 120 BPM step 5 runs from sample 30,000 to 36,000; the note is held for a quarter step.
    constexpr int blockSize = 512;
    constexpr int noteOn = 31000, noteOff = 32500;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::int32_t playedStep = -1;
    for (int start = 0; start < 33000; start += blockSize)
    {
        buffer.clear();
        // The MIDI buffer is reused for each block; without this a note would be sent again in
        // each block after its own.
        midi.clear();
        if (noteOn >= start && noteOn < start + blockSize)
            midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), noteOn - start);
        if (noteOff >= start && noteOff < start + blockSize)
            midi.addEvent (juce::MidiMessage::noteOff (1, 67), noteOff - start);
        processor.processBlock (buffer, midi);
        if (noteOn >= start && noteOn < start + blockSize)
            playedStep = processor.engine->readouts.trackStep[processor.engine->findModuleSlot (1)][2].load();
    }
    EXPECT_EQ (playedStep, 13);

    // Recording in the audio callback reaches the rack state only by way of the drain, so the
    // stored step is still empty here.
    const auto before = processor.rackStore.copyState();
    EXPECT_EQ (before.findPlacement (1)->sequencerBank->patterns[0].steps[2][13].gate, 0); // not drained yet

    EXPECT_EQ (processor.drainRecordedSteps(), 2u); // the note-on and its note-off
    const auto after = processor.rackStore.copyState();
    const auto& recorded = after.findPlacement (1)->sequencerBank->patterns[0].steps[2][13];
    EXPECT_EQ (recorded.gate, 1);
    EXPECT_EQ (recorded.note, 67);
    EXPECT_EQ (recorded.velocity, 100);
    // The note was held from 31,000 to 32,500, and 1,500 of 6,000 samples are 25 percent of a
    // step.
    EXPECT_EQ (recorded.gateLength, 25);
    // The first drain emptied the queue, so calling it again writes nothing twice.
    EXPECT_EQ (processor.drainRecordedSteps(), 0u);
}
