/*
 * These tests pin down pure functions that take one track's steps, or a lane shape request, and
 * return a new value. Most cases build a track with withGates, pass it through one function and
 * reduce the result to a list of gated step numbers with gatedSteps, so a failure prints step
 * positions. The step notes serve as markers that show whether a whole step moved or kept its
 * other fields. The random cases compare repeated calls, since equal arguments must give equal
 * results.
 */
#include "editor/SequencerPatternTools.h"

#include <gtest/gtest.h>

#include <vector>

namespace vemla::orvek
{
namespace
{

// The step numbers come out in ascending order, so expected lists must be sorted too, and back()
// is the highest gated step. A gate of any nonzero value counts.
std::vector<int> gatedSteps (const SequencerTrackSteps& steps)
{
    std::vector<int> gated;
    for (int i = 0; i < sequencerSteps; ++i)
        if (steps[(size_t) i].gate != 0)
            gated.push_back (i);
    return gated;
}

// Each number in gates must be below sequencerSteps, as it indexes the track directly. Fields
// other than note and gate stay zero.
SequencerTrackSteps withGates (std::initializer_list<int> gates)
{
    SequencerTrackSteps steps{};
    for (int i = 0; i < sequencerSteps; ++i)
        steps[(size_t) i].note = (std::uint8_t) (40 + i); // tells the steps apart after a rotation
    for (int g : gates)
        steps[(size_t) g].gate = 1;
    return steps;
}

TEST (SequencerPatternTools, FourPulseRuleByTrackLength)
{
    struct Case
    {
        int length;
        std::vector<int> pulses;
    };
    // The pulses fit k * length / 4 rounded up, for k from 0 to 3. Length 5 gives 0, 1.25, 2.5 and
    // 3.75, so steps 0, 2, 3 and 4. For length 1 the later pulses land on step 1, outside the
    // track, and only step 0 remains.
    const Case cases[] = {
        { 16, { 0, 4, 8, 12 } }, { 12, { 0, 3, 6, 9 } }, { 8, { 0, 2, 4, 6 } }, { 7, { 0, 2, 4, 6 } },
        { 6, { 0, 2, 3, 5 } },   { 5, { 0, 2, 3, 4 } },  { 4, { 0, 1, 2, 3 } }, { 1, { 0 } },
    };
    for (const auto& c : cases)
    {
        // FILL 4 writes exactly the pulses, clearing gates past the length too.
        const auto filled = fillFourPulses (withGates ({ 1, 13, 15 }), c.length);
        EXPECT_EQ (gatedSteps (filled), c.pulses) << c.length;
        EXPECT_EQ (filled[1].note, 41) << "other fields stay";
    }
}

TEST (SequencerPatternTools, CaptureKeepsGatesAndAddsPulsesBelowTheLength)
{
    // Length 8 adds pulses 0, 2, 4 and 6. Gate 14 lies past the length and survives, where
    // fillFourPulses would clear it.
    const auto merged = mergeFourPulses (withGates ({ 1, 7, 14 }), 8);
    EXPECT_EQ (gatedSteps (merged), (std::vector<int>{ 0, 1, 2, 4, 6, 7, 14 }));
}

TEST (SequencerPatternTools, ClearRemovesEveryGateOnly)
{
    const auto cleared = clearTrackGates (withGates ({ 0, 5, 15 }));
    EXPECT_TRUE (gatedSteps (cleared).empty());
    EXPECT_EQ (cleared[5].note, 45);
}

TEST (SequencerPatternTools, ShiftsRotateTheFirstLengthSteps)
{
    struct Case
    {
        bool earlier;
        int length;
        std::vector<int> gates;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { true, 4, { 0, 2, 9 }, { 1, 3, 9 } }, // step 0 goes to 3, step 2 to 1; 4..15 stay
        { false, 4, { 3, 9 }, { 0, 9 } },      // step 3 wraps to 0
        { false, 16, { 15 }, { 0 } },
        { true, 1, { 0, 5 }, { 0, 5 } }, // nothing to rotate
    };
    for (const auto& c : cases)
    {
        SequencerTrackSteps steps{};
        for (int g : c.gates)
            steps[(size_t) g].gate = 1;
        const auto shifted = c.earlier ? shiftTrackEarlier (steps, c.length) : shiftTrackLater (steps, c.length);
        EXPECT_EQ (gatedSteps (shifted), c.expected) << c.earlier << " " << c.length;
    }

    // The whole step rotates, not just its gate: note 40 wraps from step 0 to step 3, and step 4
    // is outside the rotation.
    const auto notes = shiftTrackEarlier (withGates ({}), 4);
    EXPECT_EQ (notes[3].note, 40);
    EXPECT_EQ (notes[0].note, 41);
    EXPECT_EQ (notes[4].note, 44);
}

TEST (SequencerPatternTools, DrawnLaneShapes)
{
    using V = SequencerLaneValues;
    // Step i holds i * 127 / 15 with the fraction dropped, so step 3 gives 25.4 and stores 25. The
    // falling ramp is this list reversed, not 127 minus it: its second value is 118, not 119.
    EXPECT_EQ (makeLaneShape (LaneShape::rampUp, 1, 0, 0),
               (V{ 0, 8, 16, 25, 33, 42, 50, 59, 67, 76, 84, 93, 101, 110, 118, 127 }));
    EXPECT_EQ (makeLaneShape (LaneShape::rampDown, 1, 0, 0),
               (V{ 127, 118, 110, 101, 93, 84, 76, 67, 59, 50, 42, 33, 25, 16, 8, 0 }));
    // Each half climbs or falls in sevenths of 127, so the peak fills both middle steps, 7 and 8.
    EXPECT_EQ (makeLaneShape (LaneShape::triangle, 1, 0, 0),
               (V{ 0, 18, 36, 54, 72, 90, 108, 127, 127, 108, 90, 72, 54, 36, 18, 0 }));
}

TEST (SequencerPatternTools, RandomLaneRepeatsForTheSameModulePatternAndLane)
{
    const auto shape = makeLaneShape (LaneShape::random, 7, 2, 1);
    EXPECT_EQ (makeLaneShape (LaneShape::random, 7, 2, 1), shape);
    EXPECT_NE (makeLaneShape (LaneShape::random, 7, 2, 0), shape);
    EXPECT_NE (makeLaneShape (LaneShape::random, 7, 3, 1), shape);
    EXPECT_NE (makeLaneShape (LaneShape::random, 8, 2, 1), shape);

    // The first value by hand: one xorshift step from the mixed seed.
    std::uint32_t s = (2u * 0xC2B2AE35u) ^ (7u * 0x9E3779B9u) ^ (2u * 0x85EBCA6Bu);
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // The low seven bits of the state give a value from 0 to 127.
    EXPECT_EQ (shape[0], s & 127u);
    for (auto v : shape)
        EXPECT_LE (v, 127);
}

TEST (SequencerPatternTools, MutationStaysInRangeAndInsideTheLength)
{
    for (int length : { 1, 5, 16 })
        for (std::uint32_t module : { 1u, 9u, 1234u })
        {
            const auto mutated = mutateTrack (withGates ({}), length, module, 3, 2);
            const auto gates = gatedSteps (mutated);
            // Even a track without gates must come back with at least one, also at length 1. The
            // assertion has to stop the test here, because back() on an empty vector is undefined.
            ASSERT_FALSE (gates.empty()) << length << " " << module;
            EXPECT_LT (gates.back(), length);
            for (int i = 0; i < length; ++i)
            {
                const auto& s = mutated[(size_t) i];
                // The input notes of steps 0 to 7 are 40 to 47, below this range, so a step there
                // that was left untouched fails.
                EXPECT_TRUE (s.note >= 48 && s.note <= 84);
                EXPECT_TRUE (s.velocity >= 72 && s.velocity <= 127);
                EXPECT_TRUE (s.probability >= 60 && s.probability <= 100);
                EXPECT_TRUE (s.ratchet >= 1 && s.ratchet <= 4);
                EXPECT_TRUE (s.timingOffset >= -12 && s.timingOffset <= 12);
                EXPECT_TRUE (s.condition == 0 || (s.condition >= 2 && s.condition <= 7));
            }
            for (int i = length; i < sequencerSteps; ++i)
                EXPECT_EQ (mutated[(size_t) i].note, 40 + i) << "steps past the length keep their fields";
        }
}

TEST (SequencerPatternTools, MutationIsDeterministicAndMovesOnWhenRepeated)
{
    const auto start = withGates ({ 0, 8 });
    const auto once = mutateTrack (start, 16, 5, 0, 0);
    EXPECT_EQ (mutateTrack (start, 16, 5, 0, 0), once);
    // The same arguments on the mutated track give another take, so the result depends on the
    // steps passed in as well.
    EXPECT_NE (mutateTrack (once, 16, 5, 0, 0), once);
    EXPECT_NE (mutateTrack (start, 16, 5, 1, 0), once);
    EXPECT_NE (mutateTrack (start, 16, 5, 0, 1), once);
    // Gate length, skip and slide are not part of the new take.
    auto marked = start;
    marked[2].gateLength = 33;
    marked[2].skip = 1;
    marked[2].slide = 1;
    const auto kept = mutateTrack (marked, 16, 5, 0, 0);
    EXPECT_EQ (kept[2].gateLength, 33);
    EXPECT_EQ (kept[2].skip, 1);
    EXPECT_EQ (kept[2].slide, 1);
}

} // namespace
} // namespace vemla::orvek
