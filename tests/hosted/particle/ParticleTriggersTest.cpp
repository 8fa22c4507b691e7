// particle-loom's trigger scheduler (periodic and random bands, the dead band, the increment
// cap) and its tap generator (period, multiples of TIME, echoes, frozen slices).

#include "support/SharedRandomScope.h"
#include "hosted/particle/ParticleTriggers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vemla::orvek;
using vemla::orvek::testing::SharedRandomScope;

namespace
{
constexpr float rate = 48000.0f;
constexpr int block = 12;

struct Launches
{
    int count = 0;
    int periodic = 0;
    int minGap = 1 << 30;
    int firstFrame = -1;
};

Launches countLaunches (float density, float rateShare, int frames)
{
    GrainTriggerScheduler scheduler;
    scheduler.init (rate);
    Launches result;
    GrainTrigger out[block];
    int last = -1;
    for (int f = 0; f < frames; f += block)
    {
        scheduler.process (density, 0.0f, rateShare, out, block);
        for (int i = 0; i < block; ++i)
            if (out[i].trigger != 0)
            {
                if (result.firstFrame < 0)
                    result.firstFrame = f + i;
                if (last >= 0)
                    result.minGap = std::min (result.minGap, f + i - last);
                last = f + i;
                ++result.count;
                result.periodic += out[i].periodic == 1.0f ? 1 : 0;
                EXPECT_GE (out[i].offset, 0.0f);
                EXPECT_LT (out[i].offset, 1.0f);
            }
    }
    return result;
}

ParticleModulation knob (float value)
{
    return { value, 0.0f, 0.0f, 0 };
}

struct Generator
{
    ParticleTriggerGenerator generator;
    std::vector<DelayTapFrame> frames;

    explicit Generator (int length = 192000) { generator.init (rate, length); }

    // Runs blocks and keeps every frame's taps.
    void run (int blocks, float density, float time, float shape, bool frozen)
    {
        const std::vector<std::uint8_t> flags (block, frozen ? 1 : 0);
        DelayTapFrame out[block];
        for (int b = 0; b < blocks; ++b)
        {
            generator.render (density, 0.0f, 0.0f, flags.data(), knob (time), knob (shape), out, block);
            frames.insert (frames.end(), out, out + block);
        }
    }
};
} // namespace

TEST (ParticleTriggerScheduler, DensityBandsSetTheLaunchRate)
{
    std::uint32_t word = 21;
    SharedRandomScope random (word);
    const int seconds = 20;
    const int frames = seconds * (int) rate;

    const auto dead = countLaunches (0.5f, 0.0f, frames);
    EXPECT_EQ (dead.count, 0) << "no grain at all in the dead band";
    EXPECT_EQ (countLaunches (0.48f, 0.0f, frames).count, 0);
    EXPECT_EQ (countLaunches (0.52f, 0.0f, frames).count, 0);

    const auto periodic = countLaunches (0.25f, 0.0f, frames);
    EXPECT_NEAR (periodic.count, 1 + 8.1758 * seconds, 1.5) << "130.81 x 2^-4 per second";
    EXPECT_EQ (periodic.periodic, periodic.count);
    EXPECT_EQ (periodic.firstFrame, 0) << "the gate's rising edge launches at once";

    // Random launches around a base of 4.09 per second, intervals about exponential.
    const auto randomBand = countLaunches (0.75f, 0.0f, frames);
    EXPECT_GT (randomBand.count, 3.0 * seconds);
    EXPECT_LT (randomBand.count, 6.5 * seconds);
    EXPECT_EQ (randomBand.periodic, 0);

    // The fastest rate (random band, rate CV at the top): launches 4 frames apart, never closer.
    const auto fastest = countLaunches (1.0f, 1.0f, 48000);
    EXPECT_EQ (fastest.minGap, 4);
    EXPECT_GT (fastest.count, 1000);

    // The rate share moves the rate by 2^(5 x share).
    const auto faster = countLaunches (0.25f, 0.2f, frames);
    EXPECT_NEAR (faster.count, 1 + 2.0 * 8.1758 * seconds, 2.0);
}

TEST (ParticleTriggerScheduler, TheDeadBandHoldsThePhase)
{
    GrainTriggerScheduler scheduler;
    scheduler.init (rate);
    GrainTrigger out[block];
    for (int b = 0; b < 50; ++b)
        scheduler.process (0.3f, 0.0f, 0.0f, out, block);
    const float phase = scheduler.getPhase();
    for (int b = 0; b < 50; ++b)
        scheduler.process (0.5f, 0.0f, 0.0f, out, block);
    EXPECT_EQ (scheduler.getPhase(), phase);
    // The density share moves the density itself: 0.5 + 0.2 leaves the dead band.
    int launches = 0;
    for (int b = 0; b < 4000; ++b)
    {
        scheduler.process (0.5f, -0.2f, 0.0f, out, block);
        for (const auto& t : out)
            launches += t.trigger;
    }
    EXPECT_GT (launches, 0);
}

TEST (ParticleTapGenerator, PeriodFollowsDensityAndTheRecordingLength)
{
    struct Case
    {
        float density;
        float period;
    };
    // The density reaches the period through a backlash that stays 0.0025 behind a rising knob:
    // at the centre the period is 2^(-216 x 0.0025 / 12) of the recording, at 1 a hair over 1/512.
    const float behind = std::exp2 (-216.0f * 0.0025f / 12.0f);
    for (const auto& c : { Case{ 0.5f, 192000.0f * behind }, Case{ 0.0f, 375.0f }, Case{ 1.0f, 375.0f / behind } })
    {
        Generator g;
        g.run (4000, c.density, 0.0f, 0.0f, false);
        EXPECT_NEAR (g.generator.getTapPeriod(), c.period, c.period * 0.002f) << c.density;
        // TIME 0: one main tap at one period (tap 5, the odd multiple), no echoes below the centre.
        const auto& last = g.frames.back();
        const int expectedDelay = (int) (std::min (c.period, 192000.0f) * 1024.0f);
        EXPECT_NEAR (last.taps[5].delay, expectedDelay, expectedDelay * 0.003) << c.density;
        EXPECT_EQ (last.taps[4].gain, 0.0f) << c.density;
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ (last.taps[(std::size_t) t].delay, 0);
        if (c.density <= 0.5f)
            EXPECT_EQ (last.taps[6].gain + last.taps[7].gain, 0.0f);
        else
            EXPECT_GT (last.taps[6].gain + last.taps[7].gain, 0.0f) << "the 0.77 echoes join above the centre";
    }
}

TEST (ParticleTapGenerator, TimeOneReachesTheSixteenthMultipleClampedToTheRecording)
{
    Generator g;
    g.run (4000, 0.1f, 1.0f, 0.0f, false);
    const float period = g.generator.getTapPeriod();
    const auto& last = g.frames.back();
    // k clamps to 16: the even slot holds 16 periods at full gain.
    EXPECT_NEAR ((float) last.taps[4].delay / 1024.0f, std::min (16.0f * period, 192000.0f), 2.0f);
    EXPECT_NEAR (last.taps[4].gain, 1.0f, 1e-4f);
    EXPECT_EQ (last.taps[5].gain, 0.0f);

    // Every delay stays within 68 frames and the recording length.
    Generator wide;
    wide.run (4000, 0.5f, 1.0f, 0.0f, false);
    for (const auto& f : wide.frames)
        for (int t = 4; t < 8; ++t)
        {
            ASSERT_GE (f.taps[(std::size_t) t].delay, 68 * 1024);
            ASSERT_LE (f.taps[(std::size_t) t].delay, 192000 * 1024);
        }
}

TEST (ParticleTapGenerator, FrozenSlicesLoopWithTriangularCrossfadesAtShapePointSix)
{
    Generator g;
    g.run (400, 0.0f, 0.3f, 0.6f, false); // period settles at 375 frames
    const std::size_t start = g.frames.size();
    g.run (400, 0.0f, 0.3f, 0.6f, true);

    // Slice B starts half a slice after A; from then on the two triangles add to about 1.
    const int length = (int) g.generator.getTapPeriod();
    for (std::size_t i = start + (std::size_t) length; i < g.frames.size(); ++i)
    {
        const auto& f = g.frames[i];
        ASSERT_GT (f.taps[4].delay, 0);
        ASSERT_GT (f.taps[5].delay, 0);
        ASSERT_NEAR (f.taps[4].gain + f.taps[5].gain, 1.0f, 0.05f) << "frame " << i - start;
    }
    // A slice plays forwards through the frozen recording: its delay shrinks by a frame a frame.
    const auto& a = g.frames[start + 10].taps[4];
    const auto& b = g.frames[start + 11].taps[4];
    EXPECT_EQ (a.delay - b.delay, 1024);
}

TEST (ParticleTapGenerator, FrozenSlicesAtShapeZeroPlayOncePerLengthWithShortFades)
{
    Generator g;
    g.run (400, 0.0f, 0.3f, 0.0f, false);
    const std::size_t start = g.frames.size();
    g.run (200, 0.0f, 0.3f, 0.0f, true);
    int restarts = 0;
    for (std::size_t i = start + 1; i < g.frames.size(); ++i)
    {
        const auto& f = g.frames[i];
        EXPECT_EQ (f.taps[5].gain, 0.0f) << "slice B stays silent";
        if (f.taps[4].delay > g.frames[i - 1].taps[4].delay)
            ++restarts;
        if (f.taps[4].gain < 0.9f)
            continue;
        EXPECT_LE (f.taps[4].gain, 1.0f);
    }
    const int length = (int) g.generator.getTapPeriod();
    EXPECT_NEAR (restarts, (int) (g.frames.size() - start) / length, 1);
}
