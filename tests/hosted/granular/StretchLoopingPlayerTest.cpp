// The stretch and looping-delay players and the sign correlator that places stretch windows.

#include "hosted/granular/SignCorrelator.h"
#include "hosted/granular/StretchPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vemla::orvek;

namespace
{
// One 16-bit channel of 32,696 samples (the stereo plan's size) holding noise-like audio.
struct OneChannel
{
    // The store is declared as 64-bit words, which keeps the start 8-byte aligned for the 16-bit
    // samples laid over it; 65408 / 8 gives 8176 words.
    std::vector<std::uint64_t> memory = std::vector<std::uint64_t> (65408 / 8);
    std::int16_t splice[spliceLength]{};
    RecordingBuffer16 channel[1];

    OneChannel()
    {
        // attach takes a size in bytes, not samples: 65408 bytes would hold 32,704 samples, and
        // the ring's length is eight fewer.
        channel[0].attach (memory.data(), 65408, splice);
        std::uint32_t state = 1;
        for (int i = 0; i < channel[0].length; ++i)
        {
            // The 32-bit state wraps on overflow, so each run records the same sequence and the
            // exact offsets expected below stay repeatable.
            state = state * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly; dividing by 2^24 and
            // subtracting 0.5 gives values from -0.5 up to just under 0.5, so both signs occur.
            channel[0].record ((float) (state >> 8) / 16777216.0f - 0.5f, false);
        }
    }
};
// A stretch player on a one-channel recording with its correlator's bit buffers.
struct StretchRig
{
    OneChannel rec;
    SignCorrelator correlator;
    std::uint32_t words[512]{};
    StretchPlayer player;

    StretchRig()
    {
        // One array serves both bit buffers: the source gets words 0 to 129 and the destination
        // the remaining 382, so the split must leave room for the longest source.
        correlator.init (words, words + 130);
        player.reset (correlator, 1);
    }
};
} // namespace

TEST (SignBits, TheFirstBitLandsHighAndAPartialWordIsPaddedWithZeros)
{
    std::vector<std::uint8_t> bytes (200);
    std::int16_t splice[spliceLength]{};
    RecordingBuffer16 r[1];
    r[0].attach (bytes.data(), 200, splice);
    // Samples 0 and 1 are positive, 2 to 33 negative and the rest positive, so the sign changes
    // fall inside the first word and just after the start of the second.
    for (int i = 0; i < r[0].length; ++i)
        r[0].record (i < 2 ? 0.5f : i < 34 ? -0.5f : 0.5f, false);
    std::uint32_t words[4]{};
    // At step 65536 each bit comes from the next sample. Forty bits fill one word and 8 bits of a
    // second, so words[2] has to stay zero.
    const int bits = collectSignBits (r, 1, 65536u, 0, 40, words, 4);
    EXPECT_EQ (bits, 40);
    EXPECT_EQ (words[0], 0xC0000000u);
    EXPECT_EQ (words[1], 0x3F000000u); // bits 32, 33 negative, then six positive, then padding
    EXPECT_EQ (words[2], 0u);

    // A negative start wraps by the ring length.
    const int wrapped = collectSignBits (r, 1, 65536u, -r[0].length, 40, words, 4);
    EXPECT_EQ (wrapped, 40);
    EXPECT_EQ (words[0], 0xC0000000u);
}

TEST (SignCorrelator, FindsWhereTheSourceRecursInTheDestination)
{
    OneChannel rec;
    std::uint32_t source[130]{}, destination[256]{};
    SignCorrelator c;
    c.init (source, destination);
    const int bits = collectSignBits (rec.channel, 1, 65536u, 5000, 1024, source, 130);
    // The destination starts 700 samples before the source, so the source's 1024 bits recur at bit
    // 700 and end at 1724, inside the 2048 collected.
    collectSignBits (rec.channel, 1, 65536u, 5000 - 700, 2048, destination, 256);
    c.startSearch (bits, 100, 65536u);
    // The search advances one candidate per call, so the best offset is read only once isDone
    // reports the end.
    while (! c.isDone())
        c.evaluateNextCandidate();
    EXPECT_EQ (c.getBestOffset(), 700);
    // The match is the offset added to the base given to startSearch: 100 + 700 = 800.
    EXPECT_EQ (c.bestMatch(), 800);
}

TEST (StretchPlayer, ATriggerSendsPlaybackToTheOldestAudioAndGlidesBack)
{
    StretchRig rig;
    // A structured binding has to name all four members, in declaration order; they are references
    // into rig, not copies.
    auto& [rec, correlator, words, player] = rig;
    GranularParameters p;
    p.position = 0.2f;
    std::vector<float> wet (64);
    // These 19 untriggered blocks plus the triggered one make 20, and that count sets the glide's
    // step to 1/20.
    for (int b = 0; b < 19; ++b)
        player.play (rec.channel, p, wet.data(), 32);
    p.trigger = true; // 20 blocks after the start
    player.play (rec.channel, p, wet.data(), 32);
    p.trigger = false;
    // ramp step 1/20: right after the trigger the position is 0.2 + 0.8 x 0.95.
    EXPECT_NEAR (player.getEffectivePosition(), 0.2f + 0.8f * 0.95f, 1e-4f);
    // After 19 of the 20 steps one twentieth of the distance is left: 0.2 + 0.8 x 0.05 = 0.24. One
    // more block lands on the knob's 0.2.
    for (int b = 0; b < 18; ++b)
        player.play (rec.channel, p, wet.data(), 32);
    EXPECT_NEAR (player.getEffectivePosition(), 0.2f + 0.8f * 0.05f, 1e-4f);
    player.play (rec.channel, p, wet.data(), 32);
    EXPECT_NEAR (player.getEffectivePosition(), 0.2f, 1e-4f);
}

TEST (StretchPlayer, APitchJumpOf24SemitonesTakesTwoPlacements)
{
    StretchRig rig;
    auto& [rec, correlator, words, player] = rig;
    GranularParameters p;
    p.pitch = 24.0f;
    p.size = 0.0f; // short windows: many placements
    std::vector<float> wet (64);
    player.play (rec.channel, p, wet.data(), 32); // first placement
    EXPECT_EQ (player.getSmoothedPitch(), 12.0f);
    // The smoothed pitch moves only when a window is placed, so blocks are played until the second
    // placement; the limit of 100 blocks, 3200 samples, ends the loop if none comes.
    for (int b = 0; b < 100 && player.getSmoothedPitch() < 24.0f; ++b)
        player.play (rec.channel, p, wet.data(), 32);
    EXPECT_EQ (player.getSmoothedPitch(), 24.0f);
    // 24 semitones are two octaves, a ratio of 2^(24 / 12) = 4.
    EXPECT_NEAR (player.getRatio(), 4.0f, 1e-3f);
    EXPECT_LT (player.getWindowSize(), 2048);
}

TEST (LoopingPlayer, TriggerGapsDecideTheHeldLoop)
{
    OneChannel rec;
    LoopingPlayer player;
    player.reset (1);
    GranularParameters p;
    std::vector<float> wet (64);
    struct Case
    {
        int blocksBetween;
        bool secondTrigger;
        bool held;
    };
    // 4 blocks = 128 samples: not held; 5 = 160: held; a loop older than length - 64 is forgotten.
    for (const auto& c : { Case{ 4, true, false }, Case{ 5, true, true }, Case{ 1100, false, false } })
    {
        p.trigger = true;
        player.play (rec.channel, p, wet.data(), 32);
        p.trigger = false;
        // Counting starts at 1 because the triggered block is itself the first 32 samples of the
        // gap; 1100 blocks make 35,200 samples, past the limit of 32,632.
        for (int b = 1; b < c.blocksBetween; ++b)
            player.play (rec.channel, p, wet.data(), 32);
        p.trigger = c.secondTrigger;
        player.play (rec.channel, p, wet.data(), 32);
        p.trigger = false;
        EXPECT_EQ (player.isHeldLoop(), c.held) << c.blocksBetween;
        EXPECT_EQ (player.getLoopLength(), c.held ? 32 * c.blocksBetween : c.secondTrigger ? 128 : 0);
    }
}

TEST (LoopingPlayer, FrozenLoopSizeAndCrossfade)
{
    OneChannel rec;
    const float maxDelay = (float) (rec.channel[0].length - 64);
    struct Case
    {
        float size, position, pitch, duration, start, crossfade;
    };
    // With maxDelay 32,632, size 0 gives a loop of about 326 samples. Size 0.5 enters as its cube,
    // 0.125, giving about 4365, and an octave down halves the crossfade from 64 to 32.
    const Case cases[] = {
        { 0.0f, 0.5f, 0.0f, 0.01f * maxDelay, maxDelay * 0.5f * 0.9375f + 64.0f, 64.0f },
        { 1.0f, 0.5f, 0.0f, maxDelay, 0.0f, 64.0f }, // start pushed back so the loop fits
        { 0.5f, 0.0f, -12.0f, (0.99f * 0.125f + 0.01f) * maxDelay, 64.0f, 32.0f },
    };
    for (const auto& c : cases)
    {
        LoopingPlayer player;
        player.reset (1);
        GranularParameters p;
        p.freeze = true;
        p.size = c.size;
        p.position = c.position;
        p.pitch = c.pitch;
        std::vector<float> wet (64);
        // Each case has a new player and plays a single block, so the loop values must be in place
        // from the first block, without any glide.
        player.play (rec.channel, p, wet.data(), 32);
        EXPECT_NEAR (player.getLoopDuration(), c.duration, 1.0f) << c.size;
        EXPECT_NEAR (player.getLoopStart(), c.start, 1.0f) << c.size;
        EXPECT_NEAR (player.getCrossfadeLength(), c.crossfade, 1e-3f) << c.size;
        for (float v : wet)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (LoopingPlayer, TheDelayLineFollowsPosition)
{
    // An impulse recorded into silence comes back after about maxDelay x position samples.
    std::vector<std::uint64_t> memory (65408 / 8);
    std::int16_t splice[spliceLength]{};
    RecordingBuffer16 channel[1];
    channel[0].attach (memory.data(), 65408, splice);
    LoopingPlayer player;
    player.reset (1);
    GranularParameters p;
    p.position = 0.0f;
    std::vector<float> wet (64);
    // Let the smoothed delay settle at 0, then record an impulse and find it.
    int found = -1;
    // Each block is recorded before it is played. The impulse is sample 64, the first of block 2,
    // so subtracting 64 turns the output index into a delay; if nothing is heard, found stays -1
    // and the lower bound fails.
    for (int b = 0; b < 20 && found < 0; ++b)
    {
        for (int k = 0; k < 32; ++k)
            channel[0].record (b == 2 && k == 0 ? 0.5f : 0.0f, false);
        player.play (channel, p, wet.data(), 32);
        for (int k = 0; k < 32 && found < 0; ++k)
            if (std::abs (wet[(std::size_t) (2 * k)]) > 0.25f)
                found = b * 32 + k - 64;
    }
    EXPECT_GE (found, 1);
    EXPECT_LE (found, 3); // the Hermite read's small fixed latency
}
