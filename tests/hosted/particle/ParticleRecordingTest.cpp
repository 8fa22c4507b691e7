// particle-loom's recording media: the three frame formats, the downward head with its guard
// frames, Hermite reads, the freeze splice, the per-frame feedback/limiter/saturation order of
// a medium engine, and medium 1's half-rate filters.

#include "hosted/common/HostedMath.h"
#include "hosted/particle/ParticleMediumEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace vemla::orvek;

namespace
{
// Exercises the recorder directly through its write, record and read calls, then whole medium
// engines through process in blocks of 12 frames. Recorders and engines work on bytes the test
// supplies, so each test owns a block of memory and hands it over before anything else. What was
// stored is then read back by frame index or by age in frames, where age 1 is the newest. The
// engine tests judge the input stage from the recording, the head position and the launch
// counters.
struct Memory
{
    // The trailing parentheses zero the array, so a non-zero byte seen later was put there by the
    // code under test.
    std::unique_ptr<std::uint8_t[]> bytes{ new std::uint8_t[particleRecordingBytes]() };
    std::uint8_t* data() { return bytes.get(); }
};

template <typename Format> struct Bench
{
    // Declared before the recorder that points into it: members are destroyed in reverse order, so
    // the bytes outlive their user.
    Memory memory;
    ParticleRecorder<Format> recorder;
    Bench()
    {
        // Binding comes first because reset fills the bound memory with the format's silence.
        recorder.bind (memory.data());
        recorder.reset();
    }
};

struct RoundTrip
{
    float written, readBack;
};

// Puts each case once in the left channel and once in the right, in neighbouring frames. Both
// writes come before the reads, so frame 8 spilling into frame 7 shows too. The fixed values get a
// tolerance of 0.01 because mu-law steps widen with level.
template <typename Format> void expectRoundTrips (std::initializer_list<RoundTrip> cases, const char* name)
{
    Bench<Format> b;
    for (const auto& c : cases)
    {
        // The other channel holds a different value, so a packing that mixes channels shows.
        b.recorder.write (7, { c.written, -0.25f });
        b.recorder.write (8, { 0.125f, c.written });
        EXPECT_FLOAT_EQ (b.recorder.frameAt (7).left, c.readBack) << name << " " << c.written;
        EXPECT_FLOAT_EQ (b.recorder.frameAt (8).right, c.readBack) << name << " " << c.written;
        EXPECT_NEAR (b.recorder.frameAt (7).right, -0.25f, 0.01f) << name;
        EXPECT_NEAR (b.recorder.frameAt (8).left, 0.125f, 0.01f) << name;
    }
}
} // namespace

TEST (ParticleRecording, FormatsSaturateAndQuantiseAsTheirWidths)
{
    // 1.0 scales to 32768, one more than a 16-bit sample holds, so it reads back as 32767 / 32768.
    // -1.0 and 0.5 are exact.
    expectRoundTrips<ParticleFormat16> (
        { { 1.0f, 32767.0f / 32768.0f }, { -1.0f, -1.0f }, { 3.0f, 32767.0f / 32768.0f }, { 0.5f, 0.5f } }, "16-bit");
    // The 12-bit value is the 16-bit one shifted right by four: 32767 becomes 2047. 0.0001 is
    // about 3 in 16-bit steps and shifts to 0, while -0.0001 is about -3 and shifts to -1.
    expectRoundTrips<ParticleFormat12> ({ { 1.0f, 2047.0f / 2048.0f },
                                          { -1.0f, -1.0f },
                                          { 0.0001f, 0.0f },
                                          { -0.0001f, -1.0f / 2048.0f }, // s >> 4 rounds towards minus
                                          { 0.75f, 0.75f },
                                          { -2.0f, -1.0f } },
                                        "12-bit");
    // The expected values go through the codec's own encoder and table, so these cases check the
    // recorder's scaling, clamping and storage, not the table's entries.
    expectRoundTrips<ParticleFormatMuLaw> ({ { 0.0f, 0.0f },
                                             { 1.0f, muLawToFloat[encodeMuLaw (32767)] },
                                             { -1.0f, muLawToFloat[encodeMuLaw (-32768)] } },
                                           "mu-law");
}

TEST (ParticleRecording, TwelveBitFramesPackThreeBytesAndEveryValueRoundTrips)
{
    // Two 12-bit samples fill 24 bits. 256000 frames of 3 bytes take 768000 bytes, as do mu-law's
    // 384000 frames of 2.
    static_assert (ParticleFormat12::frameBytes == 3 && ParticleFormat12::length == 256000);
    Bench<ParticleFormat12> b;
    // A step of 7 is shorter than the 16 inputs that share one 12-bit code, so each of the 4096
    // codes is visited without trying all 65536 inputs.
    for (int s = -32768; s < 32768; s += 7)
    {
        const float x = (float) s / 32768.0f;
        b.recorder.write (1000, { x, -x });
        const float expectedLeft = (float) (s >> 4) / 2048.0f;
        // The right side must go through the quantiser: at s = -32768, -x is 1.0, which saturates
        // to 32767 and gives 2047, where a plain -s >> 4 would give 2048.
        const float expectedRight = (float) (quantiseToInt16 (-x) >> 4) / 2048.0f;
        ASSERT_EQ (b.recorder.frameAt (1000).left, expectedLeft) << s;
        ASSERT_EQ (b.recorder.frameAt (1000).right, expectedRight) << s;
    }
    // Neighbouring frames are untouched.
    EXPECT_EQ (b.recorder.frameAt (999).left, 0.0f);
    EXPECT_EQ (b.recorder.frameAt (1001).right, 0.0f);
}

TEST (ParticleRecording, ResetFillsTheFormatsSilenceAndClearsTheSplice)
{
    Bench<ParticleFormatMuLaw> b;
    // 0xFF is the mu-law code for zero. Zero bytes would decode to a value near negative full
    // scale, so this format cannot rely on cleared memory for silence.
    EXPECT_EQ (b.memory.data()[0], 0xFF);
    // The right-channel byte of the last of the four guard frames: the fill has to cover the
    // guards as well as the 384000 frames.
    EXPECT_EQ (b.memory.data()[(384000 + 3) * 2 + 1], 0xFF);
    EXPECT_EQ (b.recorder.frameAt (1234).left, 0.0f);
    // The splice area holds zeros, not the mu-law fill, up to the last byte of the memory.
    EXPECT_EQ (b.memory.data()[particleSpliceOffset], 0);
    EXPECT_EQ (b.memory.data()[particleRecordingBytes - 1], 0);
    EXPECT_EQ (b.recorder.getHead(), 0);
}

TEST (ParticleRecording, HeadRunsDownwardAndMirrorsTheFirstFourFramesIntoTheGuards)
{
    Bench<ParticleFormat16> b;
    constexpr int n = ParticleFormat16::length;
    // Starting at frame 2, four records land in frames 2, 1, 0 and N - 1, so the run crosses the
    // wrap.
    b.recorder.setHead (2);
    const float values[] = { 0.1f, 0.2f, 0.3f, 0.4f };
    for (const float v : values)
        b.recorder.record ({ v, -v }, false);

    struct Expected
    {
        int frame;
        float value;
    };
    // Frame i below 4 is also stored at N + i, so a read running past N - 1 finds its neighbours
    // in a row. Frame N - 1 has no copy, and N + 3 stays 0 because frame 3 was not written.
    for (const auto& e : { Expected{ 2, 0.1f }, { n + 2, 0.1f }, { 1, 0.2f }, { n + 1, 0.2f }, { 0, 0.3f },
                           { n, 0.3f }, { n - 1, 0.4f }, { n + 3, 0.0f } })
        EXPECT_NEAR (b.recorder.frameAt (e.frame).left, e.value, 1e-4f) << "frame " << e.frame;
    EXPECT_EQ (b.recorder.getHead(), n - 2);
    // The newest frame is one frame back from the head.
    EXPECT_NEAR (b.recorder.readFrame (1, 0.0f).left, 0.4f, 1e-4f);
    // Four frames back from head N - 2 is N + 2, the guard copy of frame 2.
    EXPECT_NEAR (b.recorder.readFrame (4, 0.0f).left, 0.1f, 1e-4f);
}

TEST (ParticleRecording, HermiteReadsFollowAQuadraticAcrossTheWrap)
{
    Bench<ParticleFormat16> b;
    constexpr int n = ParticleFormat16::length;
    // Frames k old hold the quadratic c(k), which the 4-point Hermite reproduces; the head sits
    // so the reads straddle frame 0 and N - 1.
    const auto c = [] (double k) { return 0.2 + 0.01 * k - 0.0004 * k * k; };
    b.recorder.setHead (10);
    // Counting down makes the last frame written one frame old, so age k holds c(k). From frame
    // 10, thirty records fill 10 to 0 and then N - 1 to N - 19, which leaves the head at N - 20.
    for (int k = 30; k >= 1; --k)
        b.recorder.record ({ (float) c (k), (float) -c (k) }, false);
    ASSERT_EQ (b.recorder.getHead(), n - 20);
    for (const double t : { 0.0, 0.25, 0.5, 0.9 })
        for (const int k : { 3, 10, 20, 27 })
        {
            // The fraction adds to the age, so k + t lies between ages k and k + 1. Ages 3 to 27
            // keep all four Hermite points inside the 30 recorded frames, and age 20 is frame 0.
            const auto f = b.recorder.readFrame (k, (float) t);
            EXPECT_NEAR (f.left, c (k + t), 1e-4) << k << " + " << t;
            EXPECT_NEAR (f.right, -c (k + t), 1e-4) << k << " + " << t;
        }
}

TEST (ParticleRecording, FreezeKeepsItsFirstFramesAndSplicesThemBackWithASmoothstep)
{
    // At most the first 256 frozen frames are kept; 300 frozen frames therefore still splice only
    // 256.
    struct Case
    {
        int frozenFrames;
        int kept;
    };
    for (const auto& c : { Case{ 100, 100 }, Case{ 1, 1 }, Case{ 300, 256 } })
    {
        Bench<ParticleFormat16> b;
        for (int i = 0; i < 50; ++i)
            b.recorder.record ({ 0.0f, 0.0f }, false);
        const int headBefore = b.recorder.getHead();
        for (int i = 0; i < c.frozenFrames; ++i)
            b.recorder.record ({ 0.001f * (float) (i + 1), 0.0f }, true);
        EXPECT_EQ (b.recorder.getHead(), headBefore) << "the head stands while frozen";

        const float live = -0.5f;
        // One frame more than the splice needs, so the newest frame shows the input alone again.
        for (int i = 0; i < c.kept + 1; ++i)
            b.recorder.record ({ live, 0.0f }, false);
        // Frame j after the release (oldest first) is kept j blended with weight s((kept - j) / kept).
        for (int j = 0; j < c.kept; ++j)
        {
            const float kept = 0.001f * (float) (j + 1);
            // The weight starts at 1 and falls: with 100 kept, j = 0 gives the kept frame alone,
            // and j = 50 gives 0.5, so 0.051 and -0.5 blend to -0.2245.
            const float s = smoothstep ((float) (c.kept - j) / (float) c.kept);
            const float expected = live + (kept - live) * s;
            const int framesOld = c.kept + 1 - j;
            ASSERT_NEAR (b.recorder.readFrame (framesOld, 0.0f).left, expected, 1e-4f)
                << c.frozenFrames << " frozen, frame " << j;
        }
        EXPECT_NEAR (b.recorder.readFrame (1, 0.0f).left, live, 1e-4f) << "then the live input";
    }
}

TEST (ParticleMedia, FeedbackGainsFollowEachMediumsScaleAndMode)
{
    struct Case
    {
        const char* name;
        float granular, delay;
    };
    const float f = 0.5f;
    const Case cases[] = {
        { "16-bit", mediumFeedbackGain<ParticleFormat16> (f, false), mediumFeedbackGain<ParticleFormat16> (f, true) },
        { "12-bit", mediumFeedbackGain<ParticleFormat12> (f, false), mediumFeedbackGain<ParticleFormat12> (f, true) },
        { "mu-law", mediumFeedbackGain<ParticleFormatMuLaw> (f, false),
          mediumFeedbackGain<ParticleFormatMuLaw> (f, true) },
    };
    // The delay gain is half the granular one in each row. The 12-bit and mu-law rows divide by
    // 1.3 and 1.75, the drives their saturation applies, so the drive does not raise the loop gain
    // for small signals.
    const float expected[][2] = { { 0.75f, 0.375f }, { 0.5f * 3.0f / 1.3f, 0.5f * 1.5f / 1.3f },
                                  { 0.5f * 3.0f / 1.75f, 0.5f * 1.5f / 1.75f } };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ (cases[i].granular, expected[i][0]) << cases[i].name;
        EXPECT_FLOAT_EQ (cases[i].delay, expected[i][1]) << cases[i].name;
    }
    // The curve reaches 1 at an input of 3; the clamp holds it there beyond that and leaves
    // smaller inputs on the plain soft clip.
    EXPECT_EQ (clampedSoftClip (4.0f), 1.0f);
    EXPECT_EQ (clampedSoftClip (-3.5f), -1.0f);
    EXPECT_FLOAT_EQ (clampedSoftClip (3.0f), 1.0f);
    EXPECT_FLOAT_EQ (clampedSoftClip (0.5f), softClip (0.5f));
}

namespace
{
// A medium engine fed a constant input with no grain ever launched: its output, and so its
// feedback signal, stays 0, and the recording shows what the input stage made of the input.
template <typename Format> float recordedFromConstant (float input, float feedback)
{
    Memory memory;
    auto engine = std::make_unique<ParticleMediumEngine<Format>>();
    engine->init (memory.data(), 32000.0f);
    const std::vector<GrainTrigger> triggers (12);
    const std::vector<std::uint8_t> flags (12, 0);
    const std::vector<StereoFrame> in (12, StereoFrame{ input, input });
    std::vector<StereoFrame> out (12);
    // 240 frames in all, which gives the limiter envelope and the feedback-dependent stages time
    // to settle before the newest frame is read.
    for (int block = 0; block < 20; ++block)
        engine->process (triggers.data(), nullptr, flags.data(), ParticleModulationSet{}, feedback, in.data(),
                         out.data(), 12);
    for (const auto& f : out)
        EXPECT_EQ (f.left, 0.0f);
    return engine->recorder().readFrame (1, 0.0f).left;
}
} // namespace

TEST (ParticleMedia, SaturationBlendsInWithTheFeedbackAmount)
{
    const float x = 0.5f;
    // 0.5 lies below the limiter's threshold, so only saturation can change it. The tolerance is
    // one 12-bit step; the mu-law case needs a wider one.
    EXPECT_NEAR (recordedFromConstant<ParticleFormat12> (x, 0.0f), x, 1.0f / 2048.0f);
    EXPECT_NEAR (recordedFromConstant<ParticleFormat12> (x, 1.0f), clampedSoftClip (1.3f * x), 1.0f / 2048.0f);
    EXPECT_NEAR (recordedFromConstant<ParticleFormatMuLaw> (x, 1.0f), clampedSoftClip (1.75f * x), 0.035f);
    EXPECT_NEAR (recordedFromConstant<ParticleFormat16> (x, 1.0f), x, 1e-4f) << "the 16-bit medium never saturates";
    // Above the limiter's threshold the recording is held to about 0.95 once the envelope has caught up.
    EXPECT_NEAR (recordedFromConstant<ParticleFormat16> (1.8f, 0.0f), 0.95f, 0.01f);
}

TEST (ParticleMedia, HalfRateFiltersPassDcAndHalveTheBlock)
{
    float sum = 0.0f, even = 0.0f;
    for (int k = 0; k < 48; ++k)
    {
        EXPECT_EQ (particleHalfRateTaps[(std::size_t) k], particleHalfRateTaps[(std::size_t) (47 - k)]);
        sum += particleHalfRateTaps[(std::size_t) k];
        // The even-numbered taps hold half the total, so the odd ones hold the other half. Both
        // phases then pass a constant equally, and the interpolator's two outputs do not alternate
        // in level.
        even += k % 2 == 0 ? particleHalfRateTaps[(std::size_t) k] : 0.0f;
    }
    EXPECT_NEAR (sum, 1.0f, 1e-5f);
    EXPECT_NEAR (2.0f * even, 1.0f, 1e-5f);

    ParticleDecimator decimator;
    ParticleInterpolator interpolator;
    float y = 0.0f, a = 0.0f, b = 0.0f;
    for (int i = 0; i < 60; ++i)
    {
        y = decimator.process (1.0f, 1.0f);
        interpolator.process (1.0f, a, b);
    }
    EXPECT_NEAR (y, 1.0f, 1e-5f);
    EXPECT_NEAR (a, 1.0f, 1e-5f);
    EXPECT_NEAR (b, 1.0f, 1e-5f);

    // A 20 kHz tone (above the half rate's 12 kHz) is removed; a 1 kHz tone passes.
    const auto gainAt = [] (double hz)
    {
        ParticleDecimator d;
        double peak = 0.0;
        for (int i = 0; i < 2000; ++i)
        {
            const auto x = [hz] (int n) { return (float) std::sin (2.0 * 3.141592653589793 * hz * n / 48000.0); };
            const float out = d.process (x (2 * i), x (2 * i + 1));
            // Skips the start, while the filter's 48-tap history still fills and the onset of the
            // tone could raise the peak.
            if (i > 100)
                peak = std::max (peak, (double) std::fabs (out));
        }
        return peak;
    };
    EXPECT_NEAR (gainAt (1000.0), 1.0, 0.02);
    // Left in, 20 kHz would fold to 24 - 20 = 4 kHz at the halved rate.
    EXPECT_LT (gainAt (20000.0), 0.01);
}

TEST (ParticleMedia, HalfRateMediumFreezesAWholePairWhenEitherFrameIsFrozen)
{
    Memory memory;
    auto engine = std::make_unique<ParticleHalfRateMediumEngine>();
    engine->init (memory.data(), 24000.0f);
    const std::vector<GrainTrigger> triggers (12);
    std::vector<std::uint8_t> flags (12, 0);
    flags[3] = 1; // an odd frame: pair 1 freezes
    const std::vector<StereoFrame> in (12, StereoFrame{ 0.1f, 0.1f });
    std::vector<StereoFrame> out (12);
    engine->process (triggers.data(), nullptr, flags.data(), ParticleModulationSet{}, 0.0f, in.data(), out.data(), 12);
    // Six half-rate frames, one of them frozen: five written, from head 0 downward.
    EXPECT_EQ (engine->medium().recorder().getHead(), ParticleFormat12::length - 5);
}

TEST (ParticleMedia, HalfRateMediumLaunchesInThePairOfTheTrigger)
{
    struct Case
    {
        int triggerFrame;
        int framesSinceLaunch; // after the block's six half-rate frames
    };
    // Trigger frame t belongs to pair t / 2, and the launch counts from that pair: 6 - 3 / 2 is 5,
    // and 6 - 11 / 2 is 1.
    for (const auto& c : { Case{ 0, 6 }, Case{ 3, 5 }, Case{ 11, 1 } })
    {
        Memory memory;
        auto engine = std::make_unique<ParticleHalfRateMediumEngine>();
        engine->init (memory.data(), 24000.0f);
        std::vector<GrainTrigger> triggers (12);
        triggers[(std::size_t) c.triggerFrame] = { 1, 0.5f, 1.0f };
        const std::vector<std::uint8_t> flags (12, 0);
        const std::vector<StereoFrame> in (12);
        std::vector<StereoFrame> out (12);
        engine->process (triggers.data(), nullptr, flags.data(), ParticleModulationSet{}, 0.0f, in.data(), out.data(),
                         12);
        const auto& grains = engine->medium().grainEngine();
        EXPECT_EQ (grains.getFramesSinceLaunch(), c.framesSinceLaunch) << "trigger in frame " << c.triggerFrame;
        EXPECT_EQ (grains.countActiveGrains(), 1) << "trigger in frame " << c.triggerFrame;
    }
}
