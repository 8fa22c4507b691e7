// The delay-effects pool around its processors: line sizes per rate, snapshots and their
// lifecycle, refusals, input guards, tails that decay to exact silence, and snapshot readers
// running against the audio thread.

#include "hosted/delay/DelayEffectsPool.h"
#include "support/EffectBench.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
using Bench = EffectBench<DelayEffectsPool>;
// Tests the pool that owns the delay effects' processors, through a Bench or directly, with one
// list of types shared by most tests. A module is added under an id, processed sample by sample,
// and seen by readers through a snapshot published at the end of a block. The tests follow that
// path from line allocation through refusals and hostile input to decaying tails, and end with a
// second thread reading snapshots while the first one processes.
constexpr ModuleType effectTypes[] = { ModuleType::echoAtlas, ModuleType::aetherVault, ModuleType::triadFurnace };
} // namespace

TEST (DelayEffectsLines, AreSizedForEveryRateFromEightTo384Kilohertz)
{
    struct Case
    {
        double rate;
        std::size_t echo, network, preDelay, diffusion;
    };
    // The lengths follow the rate plus a fixed margin: 2.1 s and 8 samples for the echo, and 0.2
    // s, 0.205 s and 0.04 s with 16 samples each for the others. At 48 kHz the echo needs 100800 +
    // 8.
    const Case cases[] = {
        { 8000.0, 16808, 1616, 1656, 336 },
        { 48000.0, 100808, 9616, 9856, 1936 },
        { 384000.0, 806408, 76816, 78736, 15376 },
    };
    for (auto& c : cases)
    {
        auto echo = std::make_unique<EchoAtlasProcessor>();
        auto vault = std::make_unique<AetherVaultProcessor>();
        echo->setSampleRate (c.rate);
        vault->setSampleRate (c.rate);
        EXPECT_EQ (echo->delayLines[1].length(), c.echo) << c.rate;
        EXPECT_EQ (echo->holdLines[0].length(), c.echo) << c.rate;
        EXPECT_EQ (vault->networkLines[7].length(), c.network) << c.rate;
        EXPECT_EQ (vault->preDelayLines[0].length(), c.preDelay) << c.rate;
        EXPECT_EQ (vault->diffusionLines[1][1].length(), c.diffusion) << c.rate;
    }

    // Grown from 44.1 to 48 kHz, the lines take what they need and no more (about 1.6 MB for an
    // echo-atlas); a lower rate afterwards keeps the longer lines.
    auto pool = std::make_unique<DelayEffectsPool>();
    pool->prepare (48000.0);
    // Four lines of 100808 floats are 1612928 bytes; the 4096 on top leaves little room for spare
    // capacity, so a line that grew by doubling would fail here.
    EXPECT_LT (pool->processorBytes (ModuleType::echoAtlas), 4 * 100808 * sizeof (float) + 4096);
    EXPECT_LT (pool->processorBytes (ModuleType::aetherVault),
               (8 * 9616 + 2 * 9856 + 4 * 1936) * sizeof (float) + 4096);
    pool->prepare (384000.0);
    const auto at384 = pool->processorBytes (ModuleType::echoAtlas);
    EXPECT_GE (at384, 4 * 806408 * sizeof (float));
    pool->prepare (48000.0);
    EXPECT_EQ (pool->processorBytes (ModuleType::echoAtlas), at384);
    // The pool must still hand out a processor of each type after the changes of rate, here with
    // one id used under three types.
    for (auto type : effectTypes)
        EXPECT_TRUE (pool->addModule (type, 3)) << (int) type;
}

TEST (DelayEffectsSnapshots, PublishOnlyAfterTheFirstProcessedSample)
{
    for (auto type : effectTypes)
    {
        Bench bench (type, 48000.0, 21);
        // Ending a block in which the module processed nothing must not publish a record, so a
        // reader never takes an idle module's defaults for real values.
        bench.endBlock();
        EXPECT_FALSE (bench.pool->readSnapshot (21).valid) << (int) type;
        bench.run (1);
        bench.endBlock();
        const auto s = bench.pool->readSnapshot (21);
        EXPECT_TRUE (s.valid) << (int) type;
        EXPECT_EQ (s.type, type);
        EXPECT_EQ (s.moduleId, 21u);
        EXPECT_FALSE (bench.pool->readSnapshot (22).valid);

        // Removed and added again in the same processor: silent until it processes again.
        bench.pool->removeModule (21);
        // Checked without ending a block: removal has to hide the record at once. The same holds
        // for clearAll() below.
        EXPECT_FALSE (bench.pool->readSnapshot (21).valid) << (int) type;
        ASSERT_TRUE (bench.pool->addModule (type, 21));
        bench.endBlock();
        EXPECT_FALSE (bench.pool->readSnapshot (21).valid) << (int) type;
        bench.run (1);
        bench.endBlock();
        EXPECT_TRUE (bench.pool->readSnapshot (21).valid) << (int) type;

        bench.pool->clearAll();
        EXPECT_FALSE (bench.pool->readSnapshot (21).valid) << (int) type;
    }
}

TEST (DelayEffectsProcess, ModulesWithoutAProcessorOfTheirTypeGetZeros)
{
    Bench bench (ModuleType::echoAtlas, 48000.0, 5);
    EffectInputs loud;
    loud.inputs[0] = 10.0f;
    // Three refusals: the id exists under another type, the type has no module here, and the id is
    // unknown. The last check shows that the same input does give sound when type and id match, so
    // the zeros mean refusal.
    EXPECT_EQ (bench.pool->process (ModuleType::aetherVault, 5, bench.parameters, loud), (std::array<float, 8>{}));
    EXPECT_EQ (bench.pool->process (ModuleType::chromeCurrent, 5, bench.parameters, loud), (std::array<float, 8>{}));
    EXPECT_EQ (bench.pool->process (ModuleType::echoAtlas, 6, bench.parameters, loud), (std::array<float, 8>{}));
    EXPECT_NE (bench.pool->process (ModuleType::echoAtlas, 5, bench.parameters, loud), (std::array<float, 8>{}));
}

TEST (DelayEffectsProcess, NonFiniteAndHugeInputsGiveFiniteBoundedOutputs)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          1e30f,
                          -1e30f,
                          1e-40f };
    for (auto type : effectTypes)
    {
        Bench bench (type, 44100.0);
        // Full feedback for the echo and a fully wet mix for the others, so that what a bad input
        // leaves inside the effect reaches the outputs.
        bench.set (type == ModuleType::echoAtlas ? "feedback" : "mix", 1.0f);
        const auto out = bench.run (44100,
                                    [&] (std::int64_t i, EffectInputs& in)
                                    {
                                        // Each input holds a value for 7 samples and neighbours
                                        // are one entry apart: input 0 starts with NaN while input
                                        // 1 has infinity, and from sample 7 input 0 has infinity.
                                        // The patched flag flips every 100 samples, out of step
                                        // with this.
                                        for (std::size_t k = 0; k < in.inputs.size(); ++k)
                                            in.inputs[k] =
                                                bad[(std::size_t) (i / 7 + (std::int64_t) k) % std::size (bad)];
                                        in.rightPatched = (i / 100) % 2 == 0;
                                    });
        for (auto& output : out)
            for (float x : output)
                ASSERT_TRUE (! isBadSample (x) && std::fabs (x) <= 20.0f) << (int) type << " " << x;
    }
}

TEST (DelayEffectsTails, DecayToExactSilenceWithoutSubnormals)
{
    struct Case
    {
        ModuleType type;
        const char* parameter;
        float value;
        double seconds; // until every output is exactly 0
    };
    // The time limits count from the end of the noise. Each run lasts half a second longer, and
    // that last stretch has to be exactly zero: for the echo, samples 48000 to 56000.
    const Case cases[] = {
        { ModuleType::echoAtlas, "feedback", 0.3f, 3.0 },
        { ModuleType::aetherVault, "decay", 0.3f, 5.0 },
        { ModuleType::triadFurnace, "mix", 1.0f, 6.0 }, // the band envelopes' 100 ms release
    };
    const double rate = 16000.0;
    for (auto& c : cases)
    {
        Bench bench (c.type, rate);
        bench.set (c.parameter, c.value);
        // A short echo time fits some 150 repeats into the 3 s; at 0.3 feedback that takes the
        // tail far below the smallest float.
        if (c.type == ModuleType::echoAtlas)
            bench.set ("time", 0.02f);
        std::mt19937 random (4);
        bench.run (8000, [&] (std::int64_t, EffectInputs& in)
                   { in.inputs[0] = std::uniform_real_distribution<float> (-3.0f, 3.0f) (random); });
        const auto tail = bench.run ((std::int64_t) ((c.seconds + 0.5) * rate),
                                     [] (std::int64_t, EffectInputs& in) { in.inputs[0] = 0.0f; });
        for (auto& output : tail)
        {
            for (float x : output)
                ASSERT_FALSE (isBadSample (x)) << (int) c.type;
            EXPECT_EQ (peak (output, (std::size_t) (c.seconds * rate)), 0.0f) << (int) c.type;
        }
    }
}

TEST (DelayEffectsSnapshots, ReadersRunAgainstTheAudioThreadWithoutTornRecords)
{
    auto pool = std::make_unique<DelayEffectsPool>();
    pool->prepare (48000.0);
    std::array<float, 32> parameters{};
    // Ids 1 to 3 map to effectTypes[id - 1], which lets the reader work out the type that belongs
    // with an id and notice a record mixed from two modules.
    for (std::uint32_t id = 1; id <= 3; ++id)
        ASSERT_TRUE (pool->addModule (effectTypes[id - 1], id));

    std::atomic<bool> done{ false };
    // The reader only counts, and the verdict is given after it has ended. The loop below runs at
    // least 4000 blocks and goes on until 300 valid reads, but stops at 400000, so a starved
    // reader fails the test instead of hanging it.
    std::atomic<int> wrong{ 0 }, valid{ 0 };
    std::thread reader (
        [&]
        {
            while (! done.load())
            {
                for (std::uint32_t id = 1; id <= 3; ++id)
                {
                    const auto s = pool->readSnapshot (id);
                    if (! s.valid)
                        continue;
                    ++valid;
                    if (s.moduleId != id || s.type != effectTypes[id - 1])
                        ++wrong;
                    for (float v : s.values)
                        if (! std::isfinite (v))
                            ++wrong;
                }
            }
        });

    // The audio thread: blocks of 32 samples, published after each.
    for (int block = 0; block < 4000 || (valid.load() < 300 && block < 400000); ++block)
    {
        pool->beginBlock();
        for (int i = 0; i < 32; ++i)
            for (std::uint32_t id = 1; id <= 3; ++id)
                pool->process (effectTypes[id - 1], id, parameters, {});
        pool->publishSnapshots();
    }
    // Has to be set before the join, since the reader loops until it sees it. After the join both
    // counters are final.
    done = true;
    reader.join();
    EXPECT_EQ (wrong.load(), 0);
    EXPECT_GE (valid.load(), 300);
}
