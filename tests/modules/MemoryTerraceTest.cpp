// memory-terrace through the rig: the write window and its WRAP pulse, reset, track mode,
// freeze and clear, the read head's interpolation, wrap-around, glide, gain, offset and
// clipping, and per-cell channel counts.

#include "modules/MemoryTerrace.h"
#include "support/GateTiming.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The values are parameter indices: set() casts them to int for the rig, so their order must match
// the module's parameters, and an entry inserted in the middle would shift all that follow.
enum Parameter
{
    readPosition,
    writeFirst,
    writeLength,
    writeMode,
    readCvDepth,
    glide,
    readGain,
    readOffset
};

// Each value serves twice, as an output of the source and as an input of the module, because the
// constructor connects output i to input i.
enum Input
{
    signalIn,
    writeIn,
    resetIn,
    readCvIn,
    freezeIn,
    clearIn
};

// Joins one module to a source whose six outputs drive its inputs. Outputs 0 to 7 are the cells, 8
// is the read head and 9 is WRAP. A level given to input() holds until the next call, and cell()
// and record() show the state after the last rendered sample, so a change has to be rendered
// before it is checked.
struct Terrace
{
    Terrace() : source (rig)
    {
        id = rig.add (ModuleType::memoryTerrace);
        for (int i = 0; i < 6; ++i)
            rig.connect (source.id(), i, id, i);
        // Watches are added in output order, so watches[k] belongs to output k.
        for (int k = 0; k < 10; ++k)
            watches.push_back (rig.watch (id, k));
        rig.apply();
    }

    void set (Parameter p, float value) { rig.setParameter (id, (int) p, value); }
    void input (Input i, float volts) { source.set ((int) i, volts); }
    MemorySnapshot record() { return rig.engine().readMemorySnapshot (id).snapshot; }
    float cell (int k, int channel = 0)
    {
        return rig.engine().currentOutput (rig.slotIndex (id), k).voltages[channel];
    }
    int cellChannels (int k) { return rig.engine().currentOutput (rig.slotIndex (id), k).channels; }

    // A write gate of 10 samples with the signal at volts, then 90 samples low; returns WRAP.
    std::vector<float> write (float volts)
    {
        // The signal is set before the first sample is rendered, so it arrives together with the
        // gate's edge. It also stays at this level after the call, which matters in track mode.
        input (signalIn, volts);
        input (writeIn, 10.0f);
        auto high = rig.renderSamples (10).voltages (watches[9]);
        input (writeIn, 0.0f);
        // The low stretch gives the next call a fresh rising edge, and at 100 samples a call the
        // 48-sample WRAP pulse ends before the next gate.
        const auto low = rig.renderSamples (90).voltages (watches[9]);
        high.insert (high.end(), low.begin(), low.end());
        return high;
    }

    // The rig must stay above the source: members are constructed in the order of declaration, and
    // the source takes the rig in its constructor.
    Rig rig;
    TestSource source;
    std::uint32_t id = 0;
    std::vector<int> watches;
};
} // namespace

//==============================================================================
TEST (MemoryTerraceWriting, AWindowOfTwoAlternatesBetweenItsCellsAndPulsesWrap)
{
    Terrace terrace;
    // The parameter counts cells from 1, so 3 is cell C, which cell() and the record call 2.
    terrace.set (writeFirst, 3.0f);
    terrace.set (writeLength, 2.0f);

    std::vector<float> wrap;
    for (float volts : { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f })
    {
        const auto w = terrace.write (volts);
        // Each call adds 100 samples, so write n, counted from 0, has its gate edge at index 100 *
        // n of the joined signal.
        wrap.insert (wrap.end(), w.begin(), w.end());
    }

    // Cells C and D in turn: C held 1, 3, 5; D held 2, 4.
    const float expected[8] = { 0.0f, 0.0f, 5.0f, 4.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (terrace.cell (k), expected[k]) << "cell " << k;
    // Bit k stands for cell k. After five writes the window is back past C, so the next write
    // would go to D, index 3.
    EXPECT_EQ (terrace.record().filledMask, 0b1100);
    EXPECT_EQ (terrace.record().writeCell, 3);

    // Each second write wraps the window: a 1 ms pulse (48 samples) from its gate's first sample.
    EXPECT_EQ (risingEdges (wrap), (std::vector<std::size_t>{ 100, 300 }));
    for (std::size_t edge : risingEdges (wrap))
    {
        EXPECT_EQ (highRun (wrap, edge), 48u);
        EXPECT_EQ (wrap[edge], 10.0f);
    }
}

TEST (MemoryTerraceWriting, AResetInTheSampleOfAWriteGateWritesNothing)
{
    Terrace terrace;
    terrace.set (writeFirst, 3.0f);
    terrace.set (writeLength, 2.0f);
    terrace.write (1.0f); // C, the window moves to D

    // Nothing is rendered before write() raises the gate, so both edges fall in one sample. The
    // reset has to win: it moves the window from D back to C and swallows the gate.
    terrace.input (resetIn, 10.0f);
    terrace.write (5.0f);
    EXPECT_EQ (terrace.cell (2), 1.0f);
    EXPECT_EQ (terrace.cell (3), 0.0f);
    EXPECT_EQ (terrace.record().writeCell, 2);

    // A held reset has no further edge: the next gate writes C, the first cell of the window.
    terrace.write (7.0f);
    EXPECT_EQ (terrace.cell (2), 7.0f);
    EXPECT_EQ (terrace.cell (3), 0.0f);
}

TEST (MemoryTerraceWriting, InTrackModeTheCurrentCellFollowsTheSignal)
{
    Terrace terrace;
    terrace.set (writeMode, 1.0f);
    terrace.input (signalIn, 2.0f);
    terrace.rig.renderSamples (5);
    EXPECT_EQ (terrace.cell (0), 2.0f);
    terrace.input (signalIn, 3.0f);
    // A single sample has to be enough, and no write gate is given: in this mode the cell follows
    // the signal without one.
    terrace.rig.renderSamples (1);
    EXPECT_EQ (terrace.cell (0), 3.0f);
    EXPECT_EQ (terrace.record().trackMode, 1);

    // The edge moves on: the next cell follows at once, the one left keeps its last value.
    terrace.write (4.0f);
    // A ends at 4 V and not at 3 V because the signal changes in the same sample as the gate: the
    // cell being left still takes that sample before the next one takes over.
    EXPECT_EQ (terrace.cell (0), 4.0f);
    EXPECT_EQ (terrace.cell (1), 4.0f);
    terrace.input (signalIn, 6.0f);
    terrace.rig.renderSamples (1);
    EXPECT_EQ (terrace.cell (0), 4.0f);
    EXPECT_EQ (terrace.cell (1), 6.0f);
    EXPECT_EQ (terrace.record().filledMask, 0b11);
}

TEST (MemoryTerraceWriting, FreezeIgnoresWriteGatesEntirely)
{
    Terrace terrace;
    terrace.write (1.0f); // A
    terrace.input (freezeIn, 10.0f);
    terrace.write (2.0f);
    terrace.write (3.0f);
    EXPECT_EQ (terrace.record().freeze, 1);
    EXPECT_EQ (terrace.cell (1), 0.0f);
    // The position must not move either. Had the two frozen gates been counted, the 4 V below
    // would land in D instead of B.
    EXPECT_EQ (terrace.record().writeCell, 1);

    terrace.input (freezeIn, 0.0f);
    terrace.write (4.0f);
    EXPECT_EQ (terrace.cell (1), 4.0f);
    EXPECT_EQ (terrace.cell (2), 0.0f);
}

TEST (MemoryTerraceWriting, ClearEmptiesTheCellsAndHoldsThemWhileHigh)
{
    Terrace terrace;
    // write() sets a single voltage, so the two-channel signal is gated by hand. It gives cell A a
    // channel count that the clear has to bring back to 1.
    terrace.source.set (signalIn, { 5.0f, 6.0f });
    terrace.input (writeIn, 10.0f);
    terrace.rig.renderSamples (2);
    terrace.input (writeIn, 0.0f);
    terrace.rig.renderSamples (2);
    EXPECT_EQ (terrace.cellChannels (0), 2);

    terrace.input (clearIn, 10.0f);
    terrace.write (7.0f);
    // Between the thresholds the clear stays high.
    terrace.input (clearIn, 0.5f);
    terrace.write (8.0f);
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ (terrace.cell (k), 0.0f) << k;
        // An empty cell still has one channel, at 0 V, and not zero channels.
        EXPECT_EQ (terrace.cellChannels (k), 1) << k;
    }
    EXPECT_EQ (terrace.record().filledMask, 0);
    EXPECT_EQ (terrace.record().clear, 1);

    // At 0.1 V it falls, and writing starts again at the first cell.
    terrace.input (clearIn, 0.1f);
    // The clear falls in the same sample as this gate rises, so it has to be evaluated before the
    // write for the 9 V to be stored.
    terrace.write (9.0f);
    EXPECT_EQ (terrace.record().clear, 0);
    EXPECT_EQ (terrace.cell (0), 9.0f);
    EXPECT_EQ (terrace.record().filledMask, 1);
}

//==============================================================================
TEST (MemoryTerraceReading, TheHeadInterpolatesAndWrapsAroundTheEightCells)
{
    // The head is position + cv * depth, counted from 1 and wrapped into the range from 1 up to
    // but not including 9. So 1 - 0.5 = 0.5 becomes 8.5, 1 + 20 * 2 = 41 becomes 1, and 3 + 20 =
    // 23 becomes 7.
    struct Case
    {
        float position, cv, depth;
        float expectedVolts, expectedHead;
    };
    const Case cases[] = {
        { 1.0f, 0.0f, 1.0f, 2.0f, 1.0f },  { 1.5f, 0.0f, 1.0f, 3.0f, 1.5f },    // halfway between A and B
        { 8.0f, 0.5f, 1.0f, 5.0f, 8.5f },  { 1.0f, -0.5f, 1.0f, 5.0f, 8.5f },   // halfway between H and A
        { 1.0f, 0.5f, 2.0f, 4.0f, 2.0f },  { 2.0f, 0.0f, -2.0f, 4.0f, 2.0f },   // depth in cells per volt
        { 1.0f, 20.0f, 2.0f, 2.0f, 1.0f }, { 3.0f, -20.0f, -1.0f, 0.0f, 7.0f }, // 40 cells on: A; 20 cells: G
    };
    for (const auto& c : cases)
    {
        Terrace terrace;
        terrace.write (2.0f); // A
        terrace.write (4.0f); // B
        // The remaining cells are written too, so that H holds 8 V: between H and A the head must
        // then read (8 + 2) / 2 = 5 V.
        for (int k = 2; k < 8; ++k)
            terrace.write (k == 7 ? 8.0f : 0.0f);
        terrace.set (readPosition, c.position);
        terrace.set (readCvDepth, c.depth);
        terrace.input (readCvIn, c.cv);
        terrace.rig.renderSamples (300);

        SCOPED_TRACE (::testing::Message() << "position " << c.position << ", CV " << c.cv << ", depth " << c.depth);
        EXPECT_NEAR (terrace.rig.engine().currentOutput (terrace.rig.slotIndex (terrace.id), 8).voltages[0],
                     c.expectedVolts, 1e-5f);
        EXPECT_NEAR (readoutOf (terrace.rig, terrace.id), c.expectedVolts, 1e-5f);
        EXPECT_NEAR (terrace.record().readPosition, c.expectedHead, 1e-5f);
        EXPECT_NEAR (terrace.record().readOutput, c.expectedVolts, 1e-5f);
    }
}

TEST (MemoryTerraceReading, GainOffsetAndTheTwentyVoltLimit)
{
    struct Case
    {
        float stored, gain, offset, expected;
        bool clipped;
    };
    // Gain comes before offset: 10 * -1 + 5 = -5, while the other order would give -15. The second
    // and third rows reach 40 V and -25 V before the limit.
    const Case cases[] = {
        { 10.0f, -1.0f, 5.0f, -5.0f, false },
        { 20.0f, 2.0f, 0.0f, 20.0f, true },
        { -20.0f, 1.0f, -5.0f, -20.0f, true },
        { 3.0f, 1.0f, 0.0f, 3.0f, false },
    };
    for (const auto& c : cases)
    {
        Terrace terrace;
        terrace.set (readGain, c.gain);
        terrace.set (readOffset, c.offset);
        terrace.write (c.stored);
        SCOPED_TRACE (::testing::Message() << c.stored << " V, gain " << c.gain << ", offset " << c.offset);
        EXPECT_EQ (readoutOf (terrace.rig, terrace.id), c.expected);
        EXPECT_EQ (terrace.record().clip, c.clipped ? 1 : 0);
    }
}

TEST (MemoryTerraceReading, GlideLimitsTheSlewToTenVoltsPerGlideTime)
{
    Terrace terrace;
    terrace.set (glide, 1.0f);
    terrace.input (signalIn, 10.0f);
    terrace.input (writeIn, 10.0f);
    // The gate stays high for the whole run, so there is one edge and one write, and the head
    // glides from 0 V to 10 V.
    const auto out = terrace.rig.renderSamples (50000).voltages (terrace.watches[8]);

    float steepest = 0.0f;
    for (std::size_t s = 1; s < out.size(); ++s)
        steepest = std::max (steepest, out[s] - out[s - 1]);
    // At 48 kHz a glide of 1 s allows about 0.000208 V a sample. The tolerance leaves room for
    // float rounding, whose steps near 10 V are about 0.000001 V.
    EXPECT_NEAR (steepest, 10.0f / 48000.0f, 1e-6f);
    // Half the time gives half the way, so the slope is constant. An exponential curve with a time
    // constant of 1 s would be at about 3.93 V here.
    EXPECT_NEAR (out[23999], 5.0f, 1e-3f);
    EXPECT_LT (out[47990], 10.0f);
    // The glide lands on its target exactly, hence EXPECT_EQ.
    EXPECT_EQ (out.back(), 10.0f);
}

TEST (MemoryTerraceReading, EachCellKeepsItsOwnChannelCount)
{
    Terrace terrace;
    terrace.source.set (signalIn, { 1.0f, 2.0f, 3.0f, 4.0f });
    terrace.input (writeIn, 10.0f);
    terrace.rig.renderSamples (2);
    terrace.input (writeIn, 0.0f);
    terrace.rig.renderSamples (2);
    terrace.write (10.0f);
    EXPECT_EQ (terrace.cellChannels (0), 4);
    EXPECT_EQ (terrace.cellChannels (1), 1);
    EXPECT_EQ (terrace.record().cellChannels[0], 4);

    struct Case
    {
        float position;
        std::vector<float> expected;
    };
    const Case cases[] = {
        { 1.0f, { 1.0f, 2.0f, 3.0f, 4.0f } },
        // B's one channel stands in for the channels it lacks.
        { 1.5f, { 5.5f, 6.0f, 6.5f, 7.0f } },
        { 2.0f, { 10.0f } },
    };
    // One module serves all the cases, so the head moves on from the previous position and the
    // stored cells stay. The count follows the wider of the two cells it lies between; on a whole
    // position only that cell counts.
    for (const auto& c : cases)
    {
        terrace.set (readPosition, c.position);
        terrace.rig.renderSamples (300);
        const auto& read = terrace.rig.engine().currentOutput (terrace.rig.slotIndex (terrace.id), 8);
        // A wrong count ends the test here, so the loop below does not compare channels the output
        // doesn't carry.
        ASSERT_EQ (read.channels, (int) c.expected.size()) << c.position;
        for (std::size_t j = 0; j < c.expected.size(); ++j)
            EXPECT_NEAR (read.voltages[j], c.expected[j], 1e-5f) << c.position << " channel " << j;
        EXPECT_EQ (terrace.record().readChannels, (int) c.expected.size());
    }
}
