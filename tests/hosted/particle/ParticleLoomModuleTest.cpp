// particle-loom in a rack: latency through the 48 kHz adapter, the right input normalled to the
// left, FREEZE's threshold, MEDIA changes at block boundaries and after preparation, the pool's
// memory and allocation-free initialisation, and finite, bounded output in every medium and
// mode with every input at its clamp.

#include "engine/RackEngine.h"
#include "hosted/particle/ParticleLoomPool.h"
#include "support/AllocationGuard.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
enum Parameter
{
    media = 0,
    time = 1,
    size = 2,
    shape = 3,
    pitch = 4,
    density = 5,
    feedback = 6,
    mix = 7,
    space = 8,
    timeSpread = 9,
    pitchSpread = 10,
    level = 11
};

enum Input
{
    inLeft = 0,
    inRight = 1,
    timeCv = 2,
    sizeCv = 3,
    shapeCv = 4,
    pitchCv = 5,
    densityCv = 6,
    freeze = 7
};

// A loom fed by a scripted source (which runs first, so the loom sees its values in the same
// sample), all dry unless a test says otherwise.
struct Loom
{
    Rig rig;
    TestSource source{ rig };
    std::uint32_t id = rig.add (ModuleType::particleLoom);
    int left = rig.watch (id, 0);
    int right = rig.watch (id, 1);

    explicit Loom (double rate = 48000.0) : rig (rate)
    {
        rig.setParameter (id, mix, 0.0f);
        rig.setParameter (id, space, 0.0f);
        rig.apply();
    }

    void feed (Input input, float volts)
    {
        rig.connect (source.id(), (int) input, id, (int) input);
        source.set ((int) input, volts);
        rig.apply();
    }

    const ParticleLoomProcessor& processor()
    {
        const auto* p = rig.engine().particleLoomPool->processorOf (id);
        EXPECT_NE (p, nullptr);
        return *p;
    }
};

int firstNonZero (const std::vector<float>& v)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return (int) i;
    return -1;
}
} // namespace

TEST (ParticleLoomModule, FirstRenderedFrameArrivesAfterOneBlockOfTheInternalRate)
{
    struct Case
    {
        double rate;
        int firstSample;
    };
    for (const auto& c : { Case{ 48000.0, 11 }, Case{ 96000.0, 22 } })
    {
        Loom loom (c.rate);
        loom.feed (inLeft, 2.0f);
        const auto out = loom.rig.renderSamples (200);
        const auto left = out.voltages (loom.left);
        EXPECT_EQ (firstNonZero (left), c.firstSample) << c.rate;
        // Settled: 0.75 x the input (all dry) x LEVEL 0.8, and IN R normalled to IN L.
        EXPECT_NEAR (left.back(), 2.0f * 0.75f * 0.8f, 1e-4f) << c.rate;
        EXPECT_EQ (out.voltages (loom.right).back(), left.back()) << c.rate;
    }
}

TEST (ParticleLoomModule, FreezeNeedsFiveVolts)
{
    struct Case
    {
        float volts;
        bool frozen;
    };
    for (const auto& c : { Case{ 4.9f, false }, Case{ 5.0f, true }, Case{ 10.0f, true }, Case{ -5.0f, false } })
    {
        Loom loom;
        loom.feed (freeze, c.volts);
        loom.rig.renderSamples (48);
        EXPECT_EQ (loom.processor().engine().digital().recorder().isFrozen(), c.frozen) << c.volts;
    }
}

TEST (ParticleLoomModule, MediaChangesAtTheNextBlockAndPreparationStartsOnDigital)
{
    Loom loom;
    loom.rig.setParameter (loom.id, media, 2.5f); // rounds away from zero, to 3
    loom.rig.renderSamples (30);
    EXPECT_EQ (loom.processor().getCurrentMedium(), 3);

    loom.rig.renderSamples (6); // 36 samples: the fourth block fills at sample 47
    loom.rig.setParameter (loom.id, media, 0.0f);
    loom.rig.renderSamples (5);
    EXPECT_EQ (loom.processor().getCurrentMedium(), 3) << "not before the block boundary";
    loom.rig.renderSamples (7);
    EXPECT_EQ (loom.processor().getCurrentMedium(), 0);
    EXPECT_EQ (loom.processor().engine().getMedium(), 0);

    loom.rig.prepare (44100.0);
    EXPECT_EQ (loom.processor().getCurrentMedium(), 3) << "a prepared slot restarts on medium 3";
    EXPECT_EQ (loom.processor().getHostRate(), 44100.0);
    loom.rig.renderSamples (40);
    EXPECT_EQ (loom.processor().getCurrentMedium(), 0) << "the next block follows the knob";
}

TEST (ParticleLoomModule, PoolHoldsItsMemoryInPlaceAndInitialisesWithoutAllocating)
{
    const double poolBytes = (double) (ParticleLoomPool::numSlots * ParticleLoomPool::slotBytes());
    EXPECT_GT (poolBytes, 1.6e6);
    EXPECT_LT (poolBytes, 1.8e6);

    auto pool = std::make_unique<ParticleLoomPool>();
    ParticleLoomInputs inputs;
    inputs.left = 1.0f;
    AllocationGuard guard;
    ASSERT_TRUE (pool->addModule (5));
    pool->prepare (96000.0);
    for (int m = 0; m < 8; ++m)
    {
        inputs.media = m % 4;
        for (int s = 0; s < 200; ++s)
            pool->process (5, inputs);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.deallocations(), 0);
    EXPECT_EQ (guard.blockingCalls(), 0);
    EXPECT_EQ (pool->process (6, inputs), (std::array<float, 2>{ 0.0f, 0.0f })) << "an id without a slot";
}

class ParticleLoomAtTheClamps : public ::testing::TestWithParam<int>
{
};

// Every input at its clamp, the fastest trigger rate, full feedback and space, FREEZE toggling:
// first in granular mode, then in delay mode.
TEST_P (ParticleLoomAtTheClamps, StaysFiniteAndBoundedInBothModes)
{
    const int medium = GetParam();
    Loom loom;
    Rig& rig = loom.rig;
    for (int input = inLeft; input <= freeze; ++input)
        rig.connect (loom.source.id(), input, loom.id, input);
    rig.setParameter (loom.id, media, (float) medium);
    rig.setParameter (loom.id, pitch, 48.0f);
    rig.setParameter (loom.id, density, 1.0f);
    rig.setParameter (loom.id, feedback, 1.0f);
    rig.setParameter (loom.id, mix, 1.0f);
    rig.setParameter (loom.id, space, 1.0f);
    rig.setParameter (loom.id, pitchSpread, -1.0f);
    rig.setParameter (loom.id, timeSpread, 1.0f);
    rig.setParameter (loom.id, level, 1.0f);
    rig.setParameter (loom.id, size, 0.34f);

    const int chunk = 4800;
    bool sawDelayMode = false;
    for (int c = 0; c < 26; ++c)
    {
        if (c == 5)
            rig.setParameter (loom.id, size, 1.0f); // towards delay mode
        const float sign = c % 2 == 0 ? 1.0f : -1.0f;
        loom.source.set (inLeft, 20.0f * sign);
        loom.source.set (inRight, -20.0f * sign);
        loom.source.set (timeCv, 20.0f * sign);
        loom.source.set (sizeCv, 20.0f * sign);
        loom.source.set (shapeCv, c % 3 == 0 ? 20.0f : -20.0f);
        loom.source.set (pitchCv, 20.0f); // +240 semitones on top of PITCH
        loom.source.set (densityCv, c % 4 < 2 ? 20.0f : -20.0f);
        loom.source.set (freeze, c % 3 == 1 ? 10.0f : 0.0f);
        const auto out = rig.renderSamples (chunk);
        for (const int w : { loom.left, loom.right })
            for (const float v : out.voltages (w))
            {
                ASSERT_FALSE (isBadSample (v)) << "medium " << medium << ", chunk " << c;
                ASSERT_LE (std::fabs (v), 10.0f) << "medium " << medium << ", chunk " << c;
            }
        sawDelayMode = sawDelayMode || loom.processor().engine().inDelayMode();
    }
    EXPECT_TRUE (sawDelayMode) << "medium " << medium;
}

INSTANTIATE_TEST_SUITE_P (Media, ParticleLoomAtTheClamps, ::testing::Values (0, 1, 2, 3),
                          [] (const ::testing::TestParamInfo<int>& info)
                          { return "medium" + std::to_string (info.param); });
