// The recording ring and the grain player: guard cells, freeze splice, scheduling, limits,
// panning and grain endings.

#include "hosted/granular/GrainPlayer.h"
#include "hosted/granular/RecordingBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vemla::orvek;

namespace
{
// Two 16-bit channels of the stereo plan's size (32,696 samples each) filled with a ramp.
struct TwoChannels
{
    // Memory is held as 64-bit words so that it is aligned for whatever sample type is laid over
    // it; 65,408 bytes are 8,176 words.
    std::vector<std::uint64_t> memory[2] = { std::vector<std::uint64_t> (65408 / 8),
                                             std::vector<std::uint64_t> (65408 / 8) };
    std::int16_t splice[2][spliceLength]{};
    RecordingBuffer16 channels[2];

    explicit TwoChannels (int recorded = 4000)
    {
        for (int c = 0; c < 2; ++c)
        {
            // Attaching comes first because it sets up the ring that record() writes to. With the
            // default count the write head then stands at 4,000 and the rest of the ring is
            // silent.
            channels[c].attach (memory[c].data(), 65408, splice[c]);
            for (int i = 0; i < recorded; ++i)
                channels[c].record (0.25f * (float) std::sin (0.05 * i), false);
        }
    }
};

GranularParameters grainParameters (float density, float size = 0.0f)
{
    GranularParameters p;
    p.size = size;
    // Densities from 0.47 to 0.53 are a dead zone with rate 0. Outside it the rate grows with the
    // distance, up to 0.47 x 2.12 = 0.9964 at either end; the lower side is periodic, the upper
    // one random.
    p.grainRate = density >= 0.53f ? (density - 0.53f) * 2.12f : density <= 0.47f ? (0.47f - density) * 2.12f : 0.0f;
    p.periodic = density < 0.5f;
    p.windowShape = 0.5f;
    return p;
}
} // namespace

TEST (RecordingBuffer, LengthsSilenceAndMirroredGuardCells)
{
    std::vector<std::uint8_t> bytes16 (1000, 0xAB), bytes8 (1000, 0xAB);
    std::int16_t splice[spliceLength]{};
    RecordingBuffer16 a;
    RecordingBufferMuLaw b;
    a.attach (bytes16.data(), 1000, splice);
    b.attach (bytes8.data(), 1000, splice);
    // Eight samples are set aside as guard cells: 1,000 bytes hold 500 16-bit samples, less 8 is
    // 492, and 1,000 mu-law samples less 8 are 992.
    EXPECT_EQ (a.length, 492);
    EXPECT_EQ (b.length, 992);
    // Index 499 is the last guard cell. The memory was filled with 0xAB, so reading silence here
    // shows that attaching clears the guard cells too, and for mu-law that means the code 0x7F,
    // not a zero byte.
    EXPECT_EQ (a.at (499), 0.0f);
    EXPECT_EQ (b.samples[999], 0x7F);
    EXPECT_EQ (b.at (999), 0.0f);

    for (int i = 0; i < 10; ++i)
    {
        a.record (0.001f * (float) (i + 1), false);
        b.record (0.001f * (float) (i + 1), false);
    }
    for (int p = 0; p < 8; ++p)
    {
        // The first eight samples are written a second time behind the end of the ring, so a
        // reader that runs up to eight samples past the end meets the start without wrapping its
        // index.
        EXPECT_EQ (a.samples[p + a.length], a.samples[p]) << p;
        EXPECT_EQ (b.samples[p + b.length], b.samples[p]) << p;
    }
    EXPECT_EQ (a.samples[9], 327); // trunc(0.01 x 32,768)
    // The third sample is 0.003, and 0.003 x 32,768 = 98.3 is cut to 98 before it is encoded.
    EXPECT_EQ (b.samples[2], encodeMuLaw (98));
    EXPECT_EQ (a.writeHead, 10);

    // Clamped at full scale rather than wrapped.
    a.record (4.0f, false);
    a.record (-4.0f, false);
    EXPECT_EQ (a.samples[10], 32767);
    EXPECT_EQ (a.samples[11], -32768);
}

TEST (RecordingBuffer, FreezeHoldsTheHeadAndResumesWithA256StepCrossfade)
{
    std::vector<std::uint8_t> bytes (4000);
    std::int16_t splice[spliceLength]{};
    RecordingBuffer16 r;
    r.attach (bytes.data(), 4000, splice);
    for (int i = 0; i < 100; ++i)
        r.record (0.1f, false);
    for (int i = 0; i < 300; ++i)
        r.record (0.5f, true); // captured: the first 256 only
    EXPECT_EQ (r.writeHead, 100);
    // The count rises while frozen, stops at 256 however long the freeze lasts, and falls by one
    // with each live sample after it.
    EXPECT_EQ (r.spliceCount, 256);
    for (int i = 0; i < 256; ++i)
        r.record (0.0f, false);
    EXPECT_EQ (r.spliceCount, 0);
    // The first sample after the freeze is almost all captured audio, the last is the live input.
    EXPECT_NEAR (r.samples[100] / 32768.0f, 0.5f * 255.0f / 256.0f, 1e-3f);
    // The live input is 0, so the ring shows the captured share alone. At step i it is (255 - i) /
    // 256: sample 228 is step 128 and keeps 127/256 of 0.5, and step 255 keeps nothing.
    EXPECT_NEAR (r.samples[228] / 32768.0f, 0.5f * 127.0f / 256.0f, 1e-3f);
    EXPECT_EQ (r.samples[355], 0);
}

TEST (GrainPlayer, TheDeadZoneStartsGrainsOnlyOnTriggersAndABusyTriggerIsDropped)
{
    TwoChannels rec;
    GrainPlayer player;
    player.init (2, 32);
    auto p = grainParameters (0.5f, 1.0f); // long grains, no scheduled starts
    std::vector<float> wet (64);
    for (int b = 0; b < 50; ++b)
        player.play (rec.channels, p, wet.data(), 32);
    EXPECT_EQ (player.activeGrainCount(), 0);

    // The trigger is read afresh in each call and stays set here, so every following block asks
    // for one more grain.
    p.trigger = true;
    player.play (rec.channels, p, wet.data(), 32);
    EXPECT_EQ (player.activeGrainCount(), 1);

    // Every grain busy: 32 long grains from triggers, then one more trigger starts nothing.
    for (int b = 0; b < 31; ++b)
        player.play (rec.channels, p, wet.data(), 32);
    // The 32 triggered blocks span only 1,024 frames, too few for grains of this size to end, so
    // no slot has come free.
    EXPECT_EQ (player.activeGrainCount(), 32);
    player.play (rec.channels, p, wet.data(), 32);
    EXPECT_EQ (player.activeGrainCount(), 32);
}

TEST (GrainPlayer, LowDensityStartsGrainsAtASteadyPeriod)
{
    TwoChannels rec;
    GrainPlayer player;
    player.init (2, 32);
    const auto p = grainParameters (0.0f); // periodic, target = (0.47 x 2.12)^3 x 32
    const float target = std::pow (0.47f * 2.12f, 3.0f) * 32.0f;
    std::vector<float> wet (64);
    std::vector<int> onsets;
    int previous = 0;
    for (int b = 0; b < 200; ++b)
    {
        player.play (rec.channels, p, wet.data(), 32);
        for (int g = 0; g < 32; ++g)
        {
            // A grain that began in this block has moved its envelope by no more than 32 -
            // preDelay steps, for instance 22 with a preDelay of 10, while older grains are
            // further on. A phase of 0 has not begun, and the comparison with the previous onset
            // keeps one start from being listed twice.
            const auto& grain = player.grain (g);
            if (grain.active && grain.envelopePhase <= (32 - grain.preDelay) * grain.envelopeStep + 1e-6f &&
                grain.envelopePhase > 0.0f && b * 32 + grain.preDelay != previous)
            {
                previous = b * 32 + grain.preDelay;
                onsets.push_back (previous);
            }
        }
    }
    ASSERT_GT (onsets.size(), 20u);
    // Size 0 gives 1,024-sample grains, so the period settles at about 1,024 / target samples.
    const double period = (onsets.back() - onsets[10]) / (double) (onsets.size() - 11);
    // The target is about 31.66 grains, so the expected period is 1,024 / 31.66 + 1, or about 33.3
    // samples.
    EXPECT_NEAR (period, 1024.0 / target + 1.0, 2.0);
}

TEST (GrainPlayer, HighDensityStartsRandomGrainsUpToTheTarget)
{
    TwoChannels rec;
    GrainPlayer player;
    player.init (2, 32);
    const auto p = grainParameters (1.0f); // target = (0.47 x 2.12)^3 x 32, about 30
    std::vector<float> wet (64);
    int most = 0;
    for (int b = 0; b < 400; ++b)
    {
        player.play (rec.channels, p, wet.data(), 32);
        most = std::max (most, player.activeGrainCount());
    }
    // Random starts need not reach the target of about 31.7 at once, so the lower bound is loose;
    // the upper one is the hard limit of 32 slots.
    EXPECT_GE (most, 20);
    EXPECT_LE (most, 32);
}

TEST (GrainPlayer, AnOctaveUpAtFullSizeIsLimitedToAQuarterOfTheRing)
{
    TwoChannels rec;
    GrainPlayer player;
    player.init (2, 32);
    auto p = grainParameters (0.5f, 1.0f);
    p.pitch = 12.0f;
    Grain g;
    player.startGrain (g, p, 0, rec.channels[0].length, rec.channels[0].writeHead, 2);
    // A quarter of the ring is 32,696 / 4 = 8,174 samples. Read at double speed they last 4,087
    // frames, and the size is the even number below that.
    EXPECT_EQ (g.size, 4086);
    // The increment is 16.16 fixed point: twice 65,536 is two samples per frame.
    EXPECT_EQ (g.increment, 131072u);
    // Position 0 ends the grain at the write head.
    EXPECT_EQ ((g.start + 2 * g.size) % rec.channels[0].length, rec.channels[0].writeHead);
}

TEST (GrainPlayer, SpreadZeroCentresEveryGrain)
{
    TwoChannels rec;
    auto p = grainParameters (0.5f, 0.0f);
    p.stereoSpread = 0.0f;
    for (const int channels : { 1, 2 })
    {
        GrainPlayer player;
        player.init (channels, 32);
        Grain g;
        player.startGrain (g, p, 0, rec.channels[0].length, rec.channels[0].writeHead, 2);
        const float expected = channels == 2 ? 1.0f : 0.7071068f;
        EXPECT_NEAR (g.gainLeft, expected, 1e-4f) << channels;
        EXPECT_NEAR (g.gainRight, expected, 1e-4f) << channels;
    }
}

TEST (GrainPlayer, AGrainEndingMidBlockStopsThereAndItsSlotFreesNextBlock)
{
    TwoChannels rec;
    // The 32,000 samples before the write head are now a constant 0.5, so the window alone shapes
    // the grain's level.
    for (int i = 0; i < 32000; ++i)
        rec.channels[0].record (0.5f, false), rec.channels[1].record (0.5f, false);
    GrainPlayer player;
    player.init (2, 32);
    auto p = grainParameters (0.5f, 0.0f); // 1,024-sample grains, dead zone
    p.windowShape = 0.0f;
    p.trigger = true;
    std::vector<float> wet (64);
    player.play (rec.channels, p, wet.data(), 32); // a 1,024-frame grain from frame 0
    p.trigger = false;
    for (int block = 1; block < 31; ++block)
        player.play (rec.channels, p, wet.data(), 32);
    EXPECT_EQ (player.activeGrainCount(), 1);
    // Block 31 holds frames 992..1,023; the envelope ends on frame 1,023.
    player.play (rec.channels, p, wet.data(), 32);
    // The output is interleaved: index 60 is the left side of frame 1,022, the last one that
    // sounds, and 62 and 63 are both sides of frame 1,023.
    EXPECT_GT (wet[60], 0.0f);
    EXPECT_EQ (wet[62], 0.0f);
    EXPECT_EQ (wet[63], 0.0f);
    EXPECT_EQ (player.activeGrainCount(), 0);
}
