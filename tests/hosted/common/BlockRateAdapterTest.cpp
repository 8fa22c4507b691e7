// The block rate adapter driven by a scripted processor that records every internal input frame
// and renders frames counting 1, 2, 3, ... so each output shows which frame it came from.
#include "hosted/common/BlockRateAdapter.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace vemla::orvek;

namespace
{
template <int BlockLength, int FifoCapacity> struct ScriptedProcessor
{
    using Frame = std::array<float, 2>;
    using Adapter = BlockRateAdapter<2, Frame, BlockLength, FifoCapacity>;

    explicit ScriptedProcessor (double internalRate, double hostRate) : adapter (internalRate)
    {
        adapter.reset (hostRate);
        received.reserve (1 << 16);
        receivedAt.reserve (1 << 16);
        blockAt.reserve (1 << 12);
    }

    Frame convertInput (const Frame& volts)
    {
        received.push_back (volts);
        receivedAt.push_back (hostSample);
        return volts;
    }

    void processBlock (const typename Adapter::Block&)
    {
        blockAt.push_back (hostSample);
        for (int i = 0; i < framesPerBlock; ++i)
        {
            adapter.appendOutputFrame ({ nextValue, -nextValue });
            nextValue += 1.0f;
        }
    }

    AdaptedFrame step (Frame inputs, float gain = 1.0f)
    {
        const auto out = adapter.process (inputs, gain, *this);
        ++hostSample;
        return out;
    }

    Adapter adapter;
    std::vector<Frame> received;
    std::vector<int> receivedAt;
    std::vector<int> blockAt;
    int hostSample = 0;
    int framesPerBlock = BlockLength;
    float nextValue = 1.0f;
};

using VectorFoldShape = ScriptedProcessor<96, 256>;
using ResonantBodyShape = ScriptedProcessor<24, 128>;
using GranularShape = ScriptedProcessor<32, 256>;
using ParticleShape = ScriptedProcessor<12, 256>;

// The first host sample whose output is not silent; every earlier one must be exactly {0, 0}
// and the first sounding one exactly the first rendered frame.
template <typename Shape> int firstSoundingSample (double internalRate, double hostRate)
{
    Shape p (internalRate, hostRate);
    for (int n = 0; n < 4000; ++n)
    {
        const auto out = p.step ({ 0.3f, -0.2f });
        if (out.first != 0.0f || out.second != 0.0f)
        {
            EXPECT_EQ (out.first, 1.0f);
            EXPECT_EQ (out.second, -1.0f);
            EXPECT_EQ (p.blockAt.front(), n); // the first block ran during this very sample
            return n;
        }
    }
    return -1;
}
} // namespace

TEST (BlockRateAdapter, OutputStartsDuringTheSampleThatFillsTheFirstBlock)
{
    const struct
    {
        const char* shape;
        int (*first) (double, double);
        double internalRate, hostRate;
        int sample;
    } cases[] = {
        { "vector-fold 48 kHz", firstSoundingSample<VectorFoldShape>, 96000.0, 48000.0, 48 },
        { "vector-fold 8 kHz", firstSoundingSample<VectorFoldShape>, 96000.0, 8000.0, 8 },
        { "vector-fold 384 kHz", firstSoundingSample<VectorFoldShape>, 96000.0, 384000.0, 380 },
        { "resonant-body 48 kHz", firstSoundingSample<ResonantBodyShape>, 48000.0, 48000.0, 23 },
        { "resonant-body 44.1 kHz", firstSoundingSample<ResonantBodyShape>, 48000.0, 44100.0, 22 },
        { "granular 48 kHz", firstSoundingSample<GranularShape>, 32000.0, 48000.0, 47 },
        { "particle 48 kHz", firstSoundingSample<ParticleShape>, 48000.0, 48000.0, 11 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.first (c.internalRate, c.hostRate), c.sample) << c.shape;
}

TEST (BlockRateAdapter, EqualRatesGiveOneFrameEqualToEachInput)
{
    ResonantBodyShape p (48000.0, 48000.0);
    for (int n = 0; n < 500; ++n)
        p.step ({ std::sin (0.37f * (float) n), (float) n });
    ASSERT_EQ (p.received.size(), 500u);
    for (int n = 0; n < 500; ++n)
    {
        EXPECT_EQ (p.receivedAt[(size_t) n], n);
        EXPECT_EQ (p.received[(size_t) n][0], std::sin (0.37f * (float) n)) << n;
    }
}

TEST (BlockRateAdapter, DoubleRateInterpolatesInputsAndStepsTwoFramesPerSample)
{
    VectorFoldShape p (96000.0, 48000.0);
    std::vector<AdaptedFrame> outputs;
    for (int n = 0; n < 400; ++n)
        outputs.push_back (p.step ({ (float) n, 2.0f * (float) n }));

    // Internal frame 2k is host sample k's input; frame 2k - 1 lies half way to it.
    for (int k = 1; k < 399; ++k)
    {
        EXPECT_EQ (p.received[(size_t) (2 * k)][0], (float) k);
        EXPECT_EQ (p.received[(size_t) (2 * k - 1)][1], 2.0f * ((float) k - 0.5f));
    }
    // From sample 48 on, sample 48 + k returns rendered frame 2k (counting from 0) until the
    // first block is used up one host sample before the second arrives: its last frame is held
    // for that sample, and the output runs one internal frame later from then on.
    for (int k = 0; k < 48; ++k)
        ASSERT_EQ (outputs[(size_t) (48 + k)].first, (float) (2 * k + 1)) << k;
    EXPECT_EQ (outputs[96].first, 96.0f);
    for (int n = 97; n < 400; ++n)
        ASSERT_EQ (outputs[(size_t) n].first, (float) (2 * n - 97)) << n;
}

TEST (BlockRateAdapter, ExtremeHostRates)
{
    // 8 kHz: twelve internal frames per host sample, a 96-frame block every 8 host samples.
    VectorFoldShape slow (96000.0, 8000.0);
    for (int n = 0; n < 81; ++n)
        slow.step ({ 0.0f, 0.0f });
    EXPECT_EQ (slow.blockAt, (std::vector<int>{ 8, 16, 24, 32, 40, 48, 56, 64, 72, 80 }));
    EXPECT_EQ (slow.received.size(), 1u + 12u * 80u);

    // 384 kHz: one internal frame every 4 host samples, a quarter frame read per host sample.
    VectorFoldShape fast (96000.0, 384000.0);
    std::vector<float> outputs;
    for (int n = 0; n < 800; ++n)
        outputs.push_back (fast.step ({ 0.0f, 0.0f }).first);
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ (fast.receivedAt[i], 4 * (int) i);
    for (int n = 380; n <= 760; ++n)
        ASSERT_EQ (outputs[(size_t) n], 1.0f + 0.25f * (float) (n - 380)) << n;
    for (int n = 761; n < 800; ++n) // at most a held frame where the second block arrives
    {
        const float rise = outputs[(size_t) n] - outputs[(size_t) n - 1];
        ASSERT_TRUE (rise == 0.0f || rise == 0.25f) << n;
    }
}

TEST (BlockRateAdapter, AnEmptyFifoHoldsTheLastFrame)
{
    ResonantBodyShape p (48000.0, 48000.0);
    p.framesPerBlock = 12; // half what the host consumes
    std::vector<float> outputs;
    for (int n = 0; n < 60; ++n)
        outputs.push_back (p.step ({ 0.0f, 0.0f }).first);
    for (int k = 0; k <= 11; ++k)
        EXPECT_EQ (outputs[(size_t) (23 + k)], (float) (k + 1));
    for (int n = 34; n <= 48; ++n)
        EXPECT_EQ (outputs[(size_t) n], 12.0f) << n;
    EXPECT_EQ (outputs[49], 13.0f); // the second block's frames follow on
}

TEST (BlockRateAdapter, AFullFifoDropsItsOldestFrames)
{
    ResonantBodyShape p (48000.0, 48000.0);
    p.framesPerBlock = 200; // more than the 128-frame FIFO holds
    for (int n = 0; n < 23; ++n)
        p.step ({ 0.0f, 0.0f });
    const auto first = p.step ({ 0.0f, 0.0f });
    EXPECT_EQ (first.first, 73.0f);            // frames 1..72 were dropped
    EXPECT_EQ (p.adapter.queuedFrames(), 125); // two taken to start, one read on
    for (int n = 0; n < 200; ++n)
    {
        p.step ({ 0.0f, 0.0f });
        ASSERT_LE (p.adapter.queuedFrames(), 128);
    }
}

TEST (BlockRateAdapter, ResetSilencesUntilANewBlockIsRendered)
{
    ResonantBodyShape p (48000.0, 48000.0);
    for (int n = 0; n < 100; ++n)
        p.step ({ 1.0f, 1.0f });
    ASSERT_TRUE (p.adapter.hasStarted());

    p.adapter.reset (48000.0);
    p.nextValue = 1000.0f; // the processor re-creates its block engine with the reset
    EXPECT_EQ (p.adapter.queuedFrames(), 0);
    EXPECT_EQ (p.adapter.framesInBlock(), 0);
    for (int n = 0; n < 23; ++n)
    {
        const auto out = p.step ({ 1.0f, 1.0f });
        ASSERT_EQ (out.first, 0.0f) << n;
        ASSERT_EQ (out.second, 0.0f) << n;
    }
    EXPECT_EQ (p.step ({ 1.0f, 1.0f }).first, 1000.0f);
}

TEST (BlockRateAdapter, GainAppliesOnlyOnceOutputHasStarted)
{
    ResonantBodyShape p (48000.0, 48000.0);
    for (int n = 0; n < 23; ++n)
    {
        const auto out = p.step ({ 0.0f, 0.0f }, std::numeric_limits<float>::quiet_NaN());
        ASSERT_EQ (out.first, 0.0f); // silence, not NaN x 0
    }
    const auto out = p.step ({ 0.0f, 0.0f }, 2.0f);
    EXPECT_EQ (out.first, 2.0f);
    EXPECT_EQ (out.second, -2.0f);
    EXPECT_EQ (p.step ({ 0.0f, 0.0f }, 0.5f).first, 1.0f);
}

TEST (BlockRateAdapter, HostRateIsSanitised)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const struct
    {
        double requested, rate;
    } cases[] = { { 44100.0, 44100.0 },       { 1000.0, 8000.0 },    { 1.0e6, 384000.0 },
                  { std::nan (""), 48000.0 }, { infinity, 48000.0 }, { -infinity, 48000.0 } };
    VectorFoldShape p (96000.0, 48000.0);
    for (const auto& c : cases)
    {
        p.adapter.reset (c.requested);
        EXPECT_EQ (p.adapter.getHostRate(), c.rate) << c.requested;
    }
}

TEST (BlockRateAdapter, ProcessAndResetNeitherAllocateNorBlock)
{
    auto p = std::make_unique<VectorFoldShape> (96000.0, 44100.0);
    vemla::orvek::testing::AllocationGuard guard;
    for (int round = 0; round < 3; ++round)
    {
        p->adapter.reset (44100.0 + 10000.0 * round);
        for (int n = 0; n < 2000; ++n)
            p->step ({ 0.1f, 0.2f });
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.blockingCalls(), 0);
}
