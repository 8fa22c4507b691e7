// The modulation-effects pool's claiming and snapshots, the LFO shape blend the panels share, and
// the linear delay read at the ends of the line.

#include "hosted/modulation/BlendLfoShape.h"
#include "hosted/modulation/ModulationEffectsPool.h"
#include "support/EffectBench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
using Bench = EffectBench<ModulationEffectsPool>;
}

// Ids run on through one counter, so the chrome-current modules get 1 to 4 and the other two types
// share 5 to 12.
TEST (ModulationEffectsPool, AFifthOfATypeIsRefusedWhileOtherTypesStillFit)
{
    ModulationEffectsPool pool;
    std::uint32_t id = 1;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (pool.addModule (ModuleType::chromeCurrent, id++));
    EXPECT_FALSE (pool.addModule (ModuleType::chromeCurrent, 50));
    // A module id belongs to one type at a time: id 1 cannot be claimed again even though
    // drift-ensemble still has free places.
    EXPECT_FALSE (pool.addModule (ModuleType::driftEnsemble, 1)); // held as chrome-current
    EXPECT_FALSE (pool.addModule (ModuleType::echoAtlas, 51));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (pool.addModule (ModuleType::velvetChoir, id++));
        EXPECT_TRUE (pool.addModule (ModuleType::driftEnsemble, id++));
    }
    // 4 + 4 + 4 = 12, so the three refused calls above must not have taken a slot.
    EXPECT_EQ (pool.usedSlotCount(), 12);

    // A module asked for under another type gets silence, not another module's processor.
    std::array<float, 32> parameters{};
    // The input is held at 1 V so that the zeros expected below cannot come from a silent input.
    EffectInputs inputs;
    inputs.inputs[0] = 1.0f;
    for (int i = 0; i < 100; ++i)
        for (auto v : pool.process (ModuleType::velvetChoir, 1, parameters, inputs))
            ASSERT_EQ (v, 0.0f);
}

TEST (ModulationEffectsPool, SnapshotsAfterTheFirstSampleUntilTheModuleLeaves)
{
    for (auto type : { ModuleType::chromeCurrent, ModuleType::velvetChoir, ModuleType::driftEnsemble })
    {
        Bench bench (type, 48000.0, 21);
        // Ending a block is not enough to make a snapshot valid; the module must have processed at
        // least one sample first.
        bench.endBlock();
        EXPECT_FALSE (bench.pool->readSnapshot (21).valid) << (int) type;

        bench.run (10);
        bench.endBlock();
        const auto s = bench.pool->readSnapshot (21);
        ASSERT_TRUE (s.valid);
        EXPECT_EQ (s.type, type);
        EXPECT_NEAR (s.values[0], bench.parameters[0], 1e-6f); // the rate
        EXPECT_FALSE (bench.pool->readSnapshot (0).valid);
        EXPECT_FALSE (bench.pool->readSnapshot (22).valid);

        // Removal has to show at once, with no further endBlock before the read.
        bench.pool->removeModule (21);
        EXPECT_FALSE (bench.pool->readSnapshot (21).valid);
        // The same id and type come back, so a snapshot left from the previous owner would match
        // both; only cleared state makes the read below invalid.
        ASSERT_TRUE (bench.pool->addModule (type, 21));
        bench.endBlock();
        EXPECT_FALSE (bench.pool->readSnapshot (21).valid) << "a new owner starts unprocessed";
    }
}

TEST (ModulationEffectsPool, LinesHoldATenthOfASecondAtEveryRate)
{
    // The last two rates are unusable as given, so the expected size is worked out from the rate
    // the pool reports after prepare. At 44100 that is 4410 + 16 = 4426 floats for each of two
    // lines.
    for (double rate : { 44100.0, 96000.0, 1e9, std::numeric_limits<double>::quiet_NaN() })
    {
        ModulationEffectsPool pool;
        pool.prepare (rate);
        const double used = pool.getSampleRate();
        const auto expected = (std::size_t) std::ceil (0.1 * used) + 16;
        EXPECT_EQ (pool.processorBytes(), sizeof (ModulationEffectProcessor) + 2 * expected * sizeof (float)) << rate;
    }
}

TEST (BlendLfoShape, SineToTriangleThroughTheSamePeaks)
{
    struct Case
    {
        double phase, shape;
        float expected;
    };
    // At phase 0.125 the sine is 0.7071 and the triangle 0.5, so shape 0.5 gives their mean,
    // 0.6036. Phases outside 0..1 wrap: 1.25 and -0.75 both read as 0.25, and -0.25 as 0.75.
    const Case cases[] = {
        { 0.0, 0.0, 0.0f },   { 0.25, 0.0, 1.0f },   { 0.75, 0.0, -1.0f },  { 0.0, 1.0, 0.0f },
        { 0.25, 1.0, 1.0f },  { 0.5, 1.0, 0.0f },    { 0.75, 1.0, -1.0f },  { 0.125, 1.0, 0.5f },
        { 0.875, 1.0, -0.5f }, { 1.25, 1.0, 1.0f },  { -0.75, 1.0, 1.0f },  { -0.25, 0.0, -1.0f },
        { 0.125, 0.5, (float) ((std::sqrt (0.5) + 0.5) / 2.0) },
        { 0.125, 2.0, 0.5f }, // the shape is held to 0..1
        { 0.125, -1.0, (float) std::sqrt (0.5) },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (blendLfoShape (c.phase, c.shape), c.expected, 1e-6f) << c.phase << " " << c.shape;
}

TEST (ReadModulationDelay, LinearBetweenWrittenSamplesAndHeldInsideTheLine)
{
    DelayLine line;
    line.setLength (20);
    EXPECT_EQ (readModulationDelay (line, 3.0), 0.0); // nothing written yet

    // Thirty writes into a line of 20 make it wrap, so the reads below also cover overwritten
    // positions.
    for (int i = 1; i <= 30; ++i)
        line.write ((float) i); // the last written is 30, 19 back is 12
    EXPECT_DOUBLE_EQ (readModulationDelay (line, 1.0), 30.0);
    // A delay of 1 is the newest sample, so 2.25 lies a quarter of the way from 29 to 28.
    EXPECT_DOUBLE_EQ (readModulationDelay (line, 2.25), 28.75);
    EXPECT_DOUBLE_EQ (readModulationDelay (line, 0.2), 30.0);                // held to 1
    EXPECT_DOUBLE_EQ (readModulationDelay (line, 1e9), 15.0);                // held to n - 4 = 16
    EXPECT_DOUBLE_EQ (readModulationDelay (line, std::nan ("")), 30.0);     // NaN reads 1 back
    EXPECT_DOUBLE_EQ (readModulationDelay (line, -std::numeric_limits<double>::infinity()), 30.0);

    DelayLine young;
    young.setLength (20);
    // With a single sample written, 1.5 falls halfway between that 5 and the empty place before
    // it.
    young.write (5.0f);
    EXPECT_DOUBLE_EQ (readModulationDelay (young, 1.5), 2.5); // the unwritten sample reads 0
}
