// particle-loom's engine and output stages: limiter, reverb and wow and flutter on their own,
// then whole blocks: the dry/wet crossfade, the media's dry colouring, the mode ramp, and a
// medium change.

#include "support/SharedRandomScope.h"
#include "hosted/particle/ParticleLoomEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace vemla::orvek;
using vemla::orvek::testing::SharedRandomScope;

namespace
{
constexpr int block = particleBlockFrames;

std::vector<StereoFrame> constant (float value)
{
    return std::vector<StereoFrame> (block, StereoFrame{ value, value });
}

// Declaration order matters, since members are destroyed in reverse: the random scope ends before
// the word it was given, and the engine goes before the recording and reverb memory it works in.
struct EngineBench
{
    std::unique_ptr<std::uint8_t[]> recording{ new std::uint8_t[particleRecordingBytes]() };
    std::unique_ptr<std::int16_t[]> reverb{ new std::int16_t[ParticleReverb::ringSize]() };
    std::unique_ptr<ParticleLoomEngine> engine = std::make_unique<ParticleLoomEngine>();
    std::uint32_t randomWord = 17;
    SharedRandomScope random{ randomWord };

    ParticleDensityControl density{ 0.5f, 0.0f }; // the dead band: no grains
    ParticleModulationSet set;
    ParticleMixControls mix{ 0.0f, 0.0f, 0.0f };
    std::vector<std::uint8_t> flags = std::vector<std::uint8_t> (block, 0);

    EngineBench()
    {
        engine->init (recording.get(), reverb.get());
        set.size.value = 0.5f;
    }

    // Feeds the same input block repeatedly and returns only the last output block. The engine's
    // state carries over between calls, so successive calls continue one stream.
    std::vector<StereoFrame> render (const std::vector<StereoFrame>& in, int blocks = 1)
    {
        std::vector<StereoFrame> out (block);
        for (int b = 0; b < blocks; ++b)
            engine->render (in.data(), flags.data(), density, set, mix, out.data(), block);
        return out;
    }
};
} // namespace

TEST (ParticleOutputStages, LimiterSettlesAtItsThreshold)
{
    ParticleLimiter limiter;
    limiter.reset (1.0f / (6.0f * 48000.0f), 0.9f);
    StereoFrame frames[block];
    for (int b = 0; b < 200; ++b)
    {
        // process works in place, so the input has to be written again for each block; otherwise
        // the limiter would be fed its own output.
        for (auto& f : frames)
            f = { 2.0f, -1.0f };
        limiter.process (frames, block);
    }
    // One gain serves both channels: the peak of 2.0 needs 0.45 to reach 0.9, and the same 0.45
    // takes the right channel from -1.0 to -0.45, which keeps the stereo balance.
    EXPECT_NEAR (frames[block - 1].left, 0.9f, 1e-3f);
    EXPECT_NEAR (frames[block - 1].right, -0.45f, 1e-3f);

    // Quiet signals pass untouched.
    StereoFrame quiet[block];
    for (auto& f : quiet)
        f = { 0.3f, 0.3f };
    // A new limiter is used because the first one still holds its gain reduction; the exact
    // comparison requires a gain of exactly 1 below the threshold.
    ParticleLimiter fresh;
    fresh.reset (1.0f / 48000.0f, 0.9f);
    fresh.process (quiet, block);
    EXPECT_EQ (quiet[block - 1].left, 0.3f);
}

TEST (ParticleOutputStages, ReverbGainsFollowSpaceAndZeroSpacePassesTheSignal)
{
    std::vector<std::int16_t> ring ((std::size_t) ParticleReverb::ringSize);
    auto reverb = std::make_unique<ParticleReverb>();
    reverb->init (ring.data(), 48000.0f);

    // SPACE 1 on medium 3: amount 0.9, decay 0.9, damping 0.6.
    reverb->setControls (0.9f, 0.9f, 0.6f);
    StereoFrame frames[block] = {};
    reverb->process (frames, block);
    // h = 0.2 x (1 - 0.2997), about 0.14006. The wet gain divides by it, 0.4 / h being about
    // 2.856, so lowering the level going into the reverb is made up at its output.
    const float h = 0.2f * (1.0f - 0.333f * 0.9f);
    EXPECT_NEAR (reverb->getInputGain(), h * (1.0f - 0.1f * 0.1f * 0.1f * 0.1f), 1e-5f);
    EXPECT_NEAR (reverb->getWetGain(), 0.4f / h, 1e-4f);
    EXPECT_NEAR (reverb->getDryGain(), 0.19f, 1e-5f);

    // SPACE 0: after the first block's ramp the input comes out unchanged (the ring is silent).
    auto dry = std::make_unique<ParticleReverb>();
    dry->init (ring.data(), 48000.0f);
    dry->setControls (0.0f, 0.3f, 0.6f);
    for (int b = 0; b < 3; ++b)
    {
        // The left channel rises from frame to frame and the right one is constant, so a delay of
        // one frame or swapped channels would show as well as a wrong gain.
        for (int i = 0; i < block; ++i)
            frames[i] = { 0.01f * (float) i, -0.5f };
        dry->process (frames, block);
    }
    for (int i = 0; i < block; ++i)
    {
        EXPECT_FLOAT_EQ (frames[i].left, 0.01f * (float) i);
        EXPECT_FLOAT_EQ (frames[i].right, -0.5f);
    }
}

TEST (ParticleOutputStages, ReverbTailIsFiniteAndDecays)
{
    std::vector<std::int16_t> ring ((std::size_t) ParticleReverb::ringSize);
    auto reverb = std::make_unique<ParticleReverb>();
    reverb->init (ring.data(), 48000.0f);
    reverb->setControls (0.9f, 0.9f, 0.6f);
    StereoFrame frames[block];
    double early = 0.0, late = 0.0;
    // 48000 / 12 x 6 makes 24,000 blocks, six seconds, with the burst in the first block only.
    for (int b = 0; b < 48000 / block * 6; ++b)
    {
        for (auto& f : frames)
            f = b == 0 ? StereoFrame{ 1.0f, 1.0f } : StereoFrame{};
        reverb->process (frames, block);
        for (const auto& f : frames)
        {
            ASSERT_TRUE (std::isfinite (f.left) && std::isfinite (f.right));
            ASSERT_LE (std::fabs (f.left), 40.0f);
            const double e = (double) f.left * f.left + (double) f.right * f.right;
            // The early window runs from about 25 to 275 ms and the late one from 5 s to the end.
            // The late window is four times as long, yet must hold less than a thousandth of the
            // early energy.
            if (b > 100 && b < 1100)
                early += e;
            if (b > 20000)
                late += e;
        }
    }
    EXPECT_GT (early, 1e-3);
    EXPECT_LT (late, early * 1e-3);
}

TEST (ParticleOutputStages, WowAndFlutterDelayStaysWithinItsLine)
{
    std::uint32_t word = 8;
    SharedRandomScope random (word);
    auto stage = std::make_unique<ParticleOutputStage>();
    stage->init();
    StereoFrame frames[block];
    // The starting values are reversed on purpose, so that the first reading replaces both.
    float lowest = 1000.0f, highest = 0.0f;
    for (int b = 0; b < 48000 / block * 30; ++b)
    {
        for (auto& f : frames)
            f = { 0.5f, -0.5f };
        stage->applyWowAndFlutter (frames, block);
        lowest = std::min (lowest, stage->getWowPosition());
        highest = std::max (highest, stage->getWowPosition());
        // A constant input makes the output independent of where the moving delay reads. The
        // strict tolerance starts after block 20, by which time more than 240 frames have filled
        // the line past its longest delay of 123.
        ASSERT_NEAR (frames[block - 1].left, 0.5f, b > 20 ? 1e-4f : 1.0f);
    }
    EXPECT_GE (lowest, 1.0f);
    EXPECT_LE (highest, 123.0f);
    EXPECT_GT (highest - lowest, 40.0f) << "the wow wanders";
}

TEST (ParticleLoomEngineBlocks, DryWetCrossfadeAndTheMediaColourTheDrySignal)
{
    struct Case
    {
        const char* name;
        int medium;
        float dryWet;
        float input;
        float expected; // output after the gains have settled (no grains: density in the dead band)
    };
    // Full scale does not survive the mu-law round trip: encoding 32767 and decoding it gives
    // about 0.98035, so the expected value is taken from the same table.
    const float muLawFull = muLawToFloat[encodeMuLaw (32767)];
    // The dry gain is 0.75 at mix 0, 0.5625 at half and 0 at full. Medium 2 truncates to steps of
    // 1/4096: 0.00024 is 0.98 of a step and becomes 0, while 0.1 is 409.6 steps and becomes 409.
    const Case cases[] = {
        { "digital, all dry", 3, 0.0f, 0.2f, 0.75f * 0.2f },
        { "digital, half", 3, 0.5f, 0.2f, 0.5625f * 0.2f },
        { "digital, all wet", 3, 1.0f, 0.2f, 0.0f },
        { "dirty, full scale", 0, 0.0f, 1.0f, 0.75f * muLawFull },
        { "dirty, silence", 0, 0.0f, 0.0f, 0.0f },
        { "vintage, below one step", 2, 0.0f, 0.00024f, 0.0f },
        { "vintage, truncated", 2, 0.0f, 0.1f, 0.75f * std::trunc (0.1f * 4096.0f) / 4096.0f },
        { "clean, unchanged", 1, 0.0f, 0.2f, 0.75f * 0.2f },
    };
    for (const auto& c : cases)
    {
        EngineBench b;
        // A newly initialised engine is already on medium 3, so only the other media need a
        // change.
        if (c.medium != 3)
            b.engine->setMedium (c.medium);
        b.mix.dryWet = c.dryWet;
        const auto in = constant (c.input);
        const auto out = b.render (in, 3);
        if (c.medium != 0) // wow and flutter smears medium 0 by a few frames; the value stays
        {
            EXPECT_NEAR (out[0].left, c.expected, 1e-5f) << c.name;
        }
        // Forty further blocks, 480 frames, let the wow and flutter line fill, so medium 0 can be
        // checked here as well.
        const auto later = b.render (in, 40);
        EXPECT_NEAR (later[block - 1].left, c.expected, 1e-4f) << c.name;
    }
    EXPECT_NEAR (muLawFull, 0.98035f, 1e-5f);

    EngineBench half;
    half.mix.dryWet = 0.5f;
    // A single block is enough for both gains to reach their targets, even with silent input.
    half.render (constant (0.0f));
    EXPECT_FLOAT_EQ (half.engine->getDryGain(), 0.5625f);
    EXPECT_FLOAT_EQ (half.engine->getWetGain(), 1.125f);
}

TEST (ParticleLoomEngineBlocks, SizeRampsIntoDelayModeAfterOneAndAHalfNominalSeconds)
{
    struct Case
    {
        int medium;
        int blocksToDelayMode; // 1.5 nominal seconds of 12-frame blocks at 48 kHz
    };
    // At 12 frames a block, 6000 blocks are 72,000 frames, or 1.5 s. Medium 0 gets there in half
    // as many blocks and medium 2 in two thirds.
    for (const auto& c : { Case{ 3, 6000 }, Case{ 0, 3000 }, Case{ 2, 4000 } })
    {
        EngineBench b;
        if (c.medium != 3)
            b.engine->setMedium (c.medium);
        b.set.size.value = 1.0f;
        b.mix.dryWet = 1.0f;
        const auto in = constant (0.0f);
        int blocks = 0;
        // The negative start makes the later check fail if delay mode arrives before the halfway
        // block is reached.
        float wetAtHalfway = -1.0f;
        // The block limit is more than three times the longest ramp expected, so an engine that
        // never switches fails the count instead of hanging.
        while (! b.engine->inDelayMode() && blocks < 20000)
        {
            b.render (in);
            ++blocks;
            if (blocks == c.blocksToDelayMode / 2)
                wetAtHalfway = b.engine->getWetGain();
        }
        EXPECT_NEAR (blocks, c.blocksToDelayMode, 1) << "medium " << c.medium;
        EXPECT_GT (wetAtHalfway, 0.0f) << "the wet part fades out only over the last half";

        // At 0.985 delay mode holds (threshold 0.98 once there).
        b.set.size.value = 0.985f;
        b.render (in, 200);
        EXPECT_TRUE (b.engine->inDelayMode()) << "medium " << c.medium;
    }

    // From granular mode 0.985 never enters delay mode.
    EngineBench b;
    b.set.size.value = 0.985f;
    // 8000 blocks outlast the 6000-block ramp of medium 3, so a ramp that had started would have
    // finished. It must still stand at its starting value of -1.5: 0.985 is enough to stay in
    // delay mode but not to enter it.
    b.render (constant (0.0f), 8000);
    EXPECT_FALSE (b.engine->inDelayMode());
    EXPECT_EQ (b.engine->getDelayRamp(), -1.5f);
}

TEST (ParticleLoomEngineBlocks, GrainsReplayTheRecordedInput)
{
    EngineBench b;
    b.density = { 0.3f, 0.0f }; // periodic grains
    b.mix.dryWet = 1.0f;
    b.set.size.value = 0.8f;
    b.set.shape.value = 0.5f;
    double energy = 0.0;
    std::vector<StereoFrame> in (block);
    for (int blk = 0; blk < 4000; ++blk)
    {
        for (int i = 0; i < block; ++i)
        {
            // The phase uses the running frame number, so the sine continues across block edges
            // without clicks that could add energy of their own.
            const float x = 0.3f * std::sin (0.05f * (float) (blk * block + i));
            in[(std::size_t) i] = { x, x };
        }
        const auto out = b.render (in);
        for (const auto& f : out)
        {
            ASSERT_TRUE (std::isfinite (f.left) && std::isfinite (f.right));
            ASSERT_LE (std::fabs (f.left), 0.95f);
            // The first 2000 blocks, half a second, let the recording fill and grains start. A
            // sine of amplitude 0.3 has a mean square of 0.045, so the 0.001 required below allows
            // for gaps between grains.
            if (blk > 2000)
                energy += (double) f.left * f.left;
        }
    }
    EXPECT_GT (energy / (2000.0 * block), 1e-3) << "all wet, so what sounds is the grains";
}

TEST (ParticleLoomEngineBlocks, AMediumChangeRestartsOnlyTheNewMediumsRecording)
{
    EngineBench b;
    // Rendering first moves the digital head away from 0 and leaves 16-bit samples in the memory,
    // so the checks after the change cannot pass merely because nothing had been recorded.
    b.render (constant (0.4f), 50);
    EXPECT_NE (b.engine->digital().recorder().getHead(), 0);
    b.engine->setMedium (0);
    EXPECT_EQ (b.engine->getMedium(), 0);
    EXPECT_EQ (b.engine->dirty().recorder().getHead(), 0);
    // All media share one block of memory. In mu-law the byte 0xFF decodes to zero while 0x00 is
    // close to full scale, so clearing with zeros would leave a loud recording.
    EXPECT_EQ (b.recording[0], 0xFF) << "the memory holds the new medium's silence";
    EXPECT_EQ (b.engine->dirty().recorder().readFrame (100, 0.0f).left, 0.0f);
    EXPECT_EQ (b.engine->limiter (0).fastEnvelope, 0.5f);
    EXPECT_EQ (b.engine->tapGenerator().getLength(), ParticleFormatMuLaw::length);
    b.engine->setMedium (1);
    // The tap generator has to be given the new length on each change, or taps could reach beyond
    // the recording; for medium 1 that length is twice the format's own.
    EXPECT_EQ (b.engine->tapGenerator().getLength(), 2 * ParticleFormat12::length);
}

TEST (ParticleLoomEngineBlocks, DensityCvMovesTheDensityNearTheCentreAndTheRateTowardsTheEnds)
{
    struct Case
    {
        float density, cv, densityShare, rateShare;
    };
    // What counts is the distance from the centre, 0.5. Up to 0.225 the CV goes wholly to density
    // and from 0.275 wholly to rate. At 0.75 the distance is 0.25, midway, so a CV of 0.4 splits
    // into 0.2 and 0.2; in each case the two shares add up to the CV.
    const Case cases[] = {
        { 0.5f, 0.4f, 0.4f, 0.0f },   { 0.725f, 0.4f, 0.4f, 0.0f }, { 0.75f, 0.4f, 0.2f, 0.2f },
        { 0.1f, 0.4f, 0.0f, 0.4f },   { 0.775f, -0.3f, 0.0f, -0.3f }, { 1.0f, 1.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        const auto shares = splitDensityCv ({ c.density, c.cv });
        EXPECT_NEAR (shares.density, c.densityShare, 1e-5f) << c.density;
        EXPECT_NEAR (shares.rate, c.rateShare, 1e-5f) << c.density;
    }
}
