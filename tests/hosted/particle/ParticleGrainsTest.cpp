// particle-loom's grains and delay taps: grain lengths, envelopes, where a grain starts and
// how it moves against the recording, the reuse of the 32 grains, the smooth random source,
// and the delay taps' shift blend and silence.

#include "support/SharedRandomScope.h"
#include "hosted/particle/ParticleGrains.h"
#include "hosted/particle/ParticleRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vemla::orvek;
using vemla::orvek::testing::SharedRandomScope;

namespace
{
constexpr float rate = 48000.0f;

// The steady non-zero level matters: when the delay taps stay silent over this recording, the
// silence comes from the taps and not from empty memory.
struct Recording
{
    std::unique_ptr<std::uint8_t[]> memory{ new std::uint8_t[particleRecordingBytes]() };
    ParticleRecorder<ParticleFormat16> recorder;
    Recording()
    {
        recorder.bind (memory.get());
        recorder.reset();
    }
    void run (int frames, bool freeze = false)
    {
        for (int i = 0; i < frames; ++i)
            recorder.record ({ 0.25f, 0.25f }, freeze);
    }
};

// Only the knob values are set; the rest of the set keeps what its default construction gives.
ParticleModulationSet knobs (float time, float size, float shape, float pitch)
{
    ParticleModulationSet set;
    set.time.value = time;
    set.size.value = size;
    set.shape.value = shape;
    set.pitch.value = pitch;
    return set;
}

// A launch is passed for a single frame to start one grain; none on the following frames lets the
// running grains continue.
const GrainTrigger launch{ 1, 0.0f, 1.0f };
const GrainTrigger none{};
} // namespace

TEST (ParticleGrains, LengthIsShortestAtAThirdAndFourNominalSecondsAtTheEnds)
{
    struct Case
    {
        float size, frames;
    };
    // The shortest grain is 192,000 / 512 = 375 frames. At 1/6, halfway to it, the exponent is
    // -0.75 x 1.025 x 9 = -6.92, which gives about 1587 frames, so the length falls faster near
    // size 0 than near 1/3.
    for (const auto& c : { Case{ 1.0f / 3.0f, 4.0f * rate / 512.0f }, Case{ 0.0f, 4.0f * rate },
                           Case{ 1.0f, 4.0f * rate }, Case{ 1.0f / 6.0f, 4.0f * rate * std::exp2 (-0.75f * 1.025f * 9.0f) } })
        EXPECT_NEAR (grainLength (c.size, rate), c.frames, c.frames * 0.01f) << "size " << c.size;
    EXPECT_NEAR (grainLength (1.0f / 3.0f, rate) / rate * 1000.0f, 7.8f, 0.05f) << "ms";
}

TEST (ParticleGrains, EnvelopeStagesLastAsShapeSays)
{
    struct Case
    {
        float shape;
        int attack, sustain, release; // frames, for a 48,000-frame grain at 48 kHz
    };
    // SHAPE 0: 2 ms attack, the whole grain held, 10 ms release; 1: attack over the whole grain,
    // 10 ms release; 1/3: the shortest attack and a release over the grain.
    for (const auto& c : { Case{ 0.0f, 96, 48000, 480 }, Case{ 1.0f, 48000, 2, 480 }, Case{ 1.0f / 3.0f, 24, 2, 48000 } })
    {
        GrainEnvelope e;
        // At 48 kHz the shortest attack is 24 frames and the shortest release 480; SHAPE 0's
        // 96-frame attack is four times that minimum.
        e.minAttack = 0.0005f * rate;
        e.minRelease = 0.01f * rate;
        e.start (48000.0f, c.shape, 0.0f);
        int frames[3] = { 0, 0, 0 };
        float last = 0.0f;
        // Stage 3 means the envelope has ended, and stopping there also keeps the index into
        // frames within its three entries. The 200,000-frame limit is about four times the longest
        // envelope expected here.
        for (int i = 0; i < 200000 && e.stage < 3; ++i)
        {
            // The frame is counted before next() runs, so it belongs to the stage it began in even
            // if the call moves on to another.
            ++frames[e.stage];
            last = e.next();
            ASSERT_GE (last, 0.0f);
            ASSERT_LE (last, 1.0f);
        }
        // Float phases drift by under 0.1 % over a whole grain.
        EXPECT_NEAR (frames[0], c.attack, 2 + c.attack / 1000) << c.shape;
        EXPECT_NEAR (frames[1], c.sustain, 2 + c.sustain / 1000) << c.shape;
        EXPECT_NEAR (frames[2], c.release, 2 + c.release / 1000) << c.shape;
        EXPECT_LT (last, 0.01f) << c.shape;
    }
}

// A position is the distance behind the head in 1/1024 frames. A running head adds 1024 per frame
// and the grain's own increment takes its pitch ratio x 1024 away, so an octave up gives 1024 -
// 2048 = -1024 when running and -2048 when frozen.
TEST (ParticleGrains, AGrainRidesTheRecordingOrMovesAgainstTheFrozenOne)
{
    std::uint32_t word = 1;
    SharedRandomScope random (word);
    struct Case
    {
        const char* name;
        bool frozen;
        float pitch;
        std::int32_t movePerFrame; // position change, frames x 1024
    };
    for (const auto& c : { Case{ "running, unison", false, 0.0f, 0 }, Case{ "frozen, unison", true, 0.0f, -1024 },
                           Case{ "frozen, octave up", true, 12.0f, -2048 }, Case{ "running, octave up", false, 12.0f, -1024 } })
    {
        Recording rec;
        rec.run (100000);
        // One frozen frame before the launch makes the grain start against a head that has already
        // stopped.
        if (c.frozen)
            rec.run (1, true);
        auto engine = std::make_unique<ParticleGrainEngine>();
        engine->init (rate);
        StereoFrame out;
        const auto set = knobs (0.5f, 1.0f, 0.5f, c.pitch);
        engine->processFrame (rec.recorder, launch, set, out);
        const auto& g = engine->grain (0);
        const std::int32_t first = g.position;
        // The head has to advance between the two rendered frames, as it does in use; otherwise a
        // running recording would measure like a frozen one.
        rec.run (1, c.frozen);
        engine->processFrame (rec.recorder, none, set, out);
        EXPECT_EQ (g.position - first, c.movePerFrame) << c.name;

        // The grain can never cross the head or the oldest frame within its length.
        const float m = (float) g.increment / 1024.0f - (c.frozen ? 0.0f : 1.0f);
        const float length = (float) g.remaining + 1.0f;
        // m is how many frames the grain gains on the head per frame: 1 for an octave up while
        // running, 2 when frozen. With m at 0 the distance stays constant and there is nothing to
        // bound. Otherwise the grain must start at least length x m frames back, and the small
        // allowances absorb rounding.
        if (m > 0.0f)
        {
            EXPECT_LE (length, ParticleFormat16::length / m + 1.0f) << c.name;
            EXPECT_GE ((float) g.start / 1024.0f, length * m - 2.0f) << c.name;
        }
    }
}

TEST (ParticleGrains, SmallSizesPlayBackwards)
{
    std::uint32_t word = 5;
    SharedRandomScope random (word);
    Recording rec;
    auto engine = std::make_unique<ParticleGrainEngine>();
    engine->init (rate);
    StereoFrame out;
    engine->processFrame (rec.recorder, launch, knobs (0.5f, 0.0f, 0.5f, 0.0f), out);
    // Size 0 lies below the shortest-grain point at 1/3, so the grain reads in reverse at normal
    // speed; the launch at size 1 below reads forwards.
    EXPECT_EQ (engine->grain (0).increment, -1024);
    // A 4 s grain, but moving two frames a frame away from the running head it may last N / 2.
    EXPECT_EQ (engine->grain (0).remaining, ParticleFormat16::length / 2 - 1);
    engine->processFrame (rec.recorder, launch, knobs (0.5f, 1.0f, 0.5f, 0.0f), out);
    EXPECT_EQ (engine->grain (1).increment, 1024);
}

TEST (ParticleGrains, FastTriggersFadeTheGrainsNextInLineAndAllThirtyTwoCanSound)
{
    std::uint32_t word = 9;
    SharedRandomScope random (word);
    Recording rec;
    rec.run (200000);
    auto engine = std::make_unique<ParticleGrainEngine>();
    engine->init (rate);
    StereoFrame out;
    // Four seconds are 192,000 frames, far more than either loop here runs, so no grain reaches
    // its natural end and a grain is freed only by being taken for a new launch.
    const auto set = knobs (0.5f, 1.0f, 0.0f, 0.0f); // four-second grains
    for (int frame = 0; frame < 400; ++frame)
    {
        rec.run (1);
        engine->processFrame (rec.recorder, frame % 4 == 0 ? launch : none, set, out);
        // Launches come every 4 frames, so all 32 grains have been used after 128; the check
        // starts after frame 136. From then on the grain first in order must be within 5 frames of
        // its end, ready for the next launch.
        if (frame % 4 == 0 && frame > 4 * ParticleGrainEngine::grainCount + 8)
        {
            const auto& next = engine->grain (engine->order()[0]);
            ASSERT_LE (next.remaining, 5) << "frame " << frame;
            ASSERT_GT (next.gainStep, 0.0f);
        }
    }

    // Launches further apart than 25 ms keep up to 32 grains alive at once.
    auto spaced = std::make_unique<ParticleGrainEngine>();
    spaced->init (rate);
    int most = 0;
    // 1300 frames are about 27 ms. Forty launches are more than the 32 grains, so the last ones
    // also exercise reuse with slow triggers.
    for (int frame = 0; frame < 40 * 1300; ++frame)
    {
        rec.run (1);
        spaced->processFrame (rec.recorder, frame % 1300 == 0 ? launch : none, set, out);
        most = std::max (most, spaced->countActiveGrains());
    }
    EXPECT_GE (most, 28);
    EXPECT_LE (most, ParticleGrainEngine::grainCount);
}

TEST (ParticleGrains, ModulatedValuesPullTowardsRandomOrFollowTheCable)
{
    std::uint32_t word = 3;
    SharedRandomScope random (word);
    const std::uint32_t before = word;
    EXPECT_EQ (modulatedGrainValue ({ 0.4f, 0.0f, 0.0f, 0 }), 0.4f);
    // The draws happen whatever the amount, so turning a spread up or down does not shift the
    // random sequence seen by later users of the shared state.
    EXPECT_EQ (sharedRandomState, randomSuccessor (randomSuccessor (before))) << "two draws even at amount 0";
    // With the last field at 1 the cable's value is added in place of a random pull: 0.4 + 1 x 0.3
    // = 0.7. The next case would reach 1.4 and is held at 1.
    EXPECT_FLOAT_EQ (modulatedGrainValue ({ 0.4f, 1.0f, 0.3f, 1 }), 0.7f);
    EXPECT_EQ (modulatedGrainValue ({ 0.9f, 1.0f, 0.5f, 1 }), 1.0f);
    EXPECT_FLOAT_EQ (modulatedGrainPitch ({ 0.0f, 1.0f, 12.0f, 1 }), 2.0f);
    // A full spread reaches up to two octaves either way; a wild CV stays within the table.
    float lowest = 10.0f, highest = 0.0f;
    for (int i = 0; i < 2000; ++i)
    {
        const float r = modulatedGrainPitch ({ 0.0f, 1.0f, 0.0f, 0 });
        lowest = std::min (lowest, r);
        highest = std::max (highest, r);
    }
    EXPECT_LT (lowest, 0.3f);
    EXPECT_GT (highest, 3.5f);
    EXPECT_GE (lowest, 0.25f - 1e-3f);
    EXPECT_LE (highest, 4.0f + 1e-3f);
    EXPECT_TRUE (std::isfinite (modulatedGrainPitch ({ 48.0f, 1.0f, 240.0f, 1 })));
    // 48 + 240 = 288 semitones is held at 128, a ratio of about 1625.
    EXPECT_NEAR (modulatedGrainPitch ({ 48.0f, 1.0f, 240.0f, 1 }), std::exp2 (128.0f / 12.0f), 20.0f);
}

TEST (ParticleGrains, SmoothRandomSourceGlidesEveryTwentyOrOneAndAQuarterNominalSeconds)
{
    std::uint32_t word = 11;
    SharedRandomScope random (word);
    for (const auto& [amount, seconds] : { std::pair{ 0.0f, 20.0f }, std::pair{ 0.5f, 1.25f } })
    {
        SmoothRandomSource source;
        source.init (0.2f / rate);
        int changes = 0;
        float target = source.target;
        // The run covers four expected glides: 80,000 x 4 blocks of 12 frames at amount 0, and
        // 5,000 x 4 at 0.5, where the glides are 16 times shorter.
        const int blocks = (int) (seconds * rate / 12.0f) * 4;
        for (int b = 0; b < blocks; ++b)
        {
            const float v = source.next (amount, 12);
            ASSERT_GE (v, -1.0f);
            ASSERT_LE (v, 1.0f);
            // A new target marks the start of a new glide, so counting target changes counts
            // glides.
            changes += source.target != target ? 1 : 0;
            target = source.target;
        }
        EXPECT_NEAR (changes, 4, 1) << amount;
    }
}

TEST (ParticleDelayTaps, ShiftBlendAndSilentTaps)
{
    EXPECT_EQ (delayShiftBlend (1.0f), 0.0f);
    // Half a percent off unity still reads unshifted, 1.5 percent is midway and 2 percent is fully
    // shifted. An octave down is fully shifted too, so the distance counts in both directions.
    EXPECT_EQ (delayShiftBlend (1.005f), 0.0f);
    EXPECT_NEAR (delayShiftBlend (1.015f), 0.5f, 1e-3f);
    EXPECT_NEAR (delayShiftBlend (1.02f), 1.0f, 1e-4f);
    EXPECT_EQ (delayShiftBlend (0.5f), 1.0f);

    Recording rec;
    rec.run (5000);
    ParticleFilterSet filters;
    StereoFrame out;
    // A ratio of 2 uses the shifted path over a non-zero recording, and 100 frames give any
    // leftover from phases or filters time to show.
    for (int i = 0; i < 100; ++i)
        renderDelayTaps (filters, rec.recorder, DelayTapFrame{}, 2.0f, 0.2f, out);
    EXPECT_EQ (out.left, 0.0f);
    EXPECT_EQ (out.right, 0.0f);
}

TEST (ParticleDelayTaps, APlainTapReadsTheRecordingItsDelayBack)
{
    Recording rec;
    for (int i = 0; i < 3000; ++i)
        rec.recorder.record ({ i == 1000 ? 0.8f : 0.0f, 0.0f }, false);
    // The impulse is 2,000 frames old; a tap at 2,000 frames with gain 0.5, unfiltered.
    DelayTapFrame frame;
    // Delays are in 1/1024 frames. The impulse was frame 1000 of 3000, so it lies 2000 back, and
    // 0.8 x 0.5 gives the 0.4 expected.
    frame.taps[4] = { 2000 * 1024, 0.5f };
    ParticleFilterSet filters;
    StereoFrame out;
    renderDelayTaps (filters, rec.recorder, frame, 1.0f, 0.5f, out);
    EXPECT_NEAR (out.left, 0.4f, 1e-3f);
    // At ratio 1 the tap's shift phase must not move, or an unshifted tap would drift away from
    // its delay.
    EXPECT_EQ (filters.phases[4], 0);
}
