// The spectral processor: its memory carving, the level of an unshaped frame, and the texture
// memory that POSITION scrubs while frozen.

#include "hosted/granular/SpectralProcessor.h"

#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace vemla::orvek;

namespace
{
struct SpectralFixture
{
    // memory is declared before processor and so is destroyed after it. Its 64-bit elements give
    // the blocks 8-byte alignment, and both sizes divide evenly: 65408 / 8 = 8176 and 118784 / 8 =
    // 14848 elements.
    std::vector<std::uint64_t> memory[2];
    SpectralProcessor processor;

    // The core's plan: two 65,408-byte channel memories in stereo, one of 118,784 in mono.
    explicit SpectralFixture (int channels)
    {
        const std::size_t bytes = channels == 2 ? 65408 : 118784;
        std::size_t sizes[2] = { bytes, bytes };
        void* memories[2];
        for (int c = 0; c < channels; ++c)
        {
            memory[c].assign (bytes / 8, 0);
            memories[c] = memory[c].data();
        }
        processor.init (memories, sizes, channels);
    }

    // Runs frames of a sine through the left channel, 32 at a time with a frame step between.
    std::vector<float> run (const SpectralParameters& p, double hz, int frames, int startTime = 0)
    {
        std::vector<float> out;
        float in[64], result[64];
        // startTime carries the sine's phase on from an earlier run, so runs at the same frequency
        // join without a jump. The output comes in whole blocks, so frames is best a multiple of
        // 32.
        for (int t = startTime; t < startTime + frames; t += 32)
        {
            for (int k = 0; k < 32; ++k)
                in[2 * k] = in[2 * k + 1] = 0.2f * (float) std::sin (2.0 * std::numbers::pi * hz * (t + k) / 32000.0);
            processor.process (p, in, result, 32);
            processor.bufferFrames();
            for (int k = 0; k < 32; ++k)
                out.push_back (result[2 * k]);
        }
        return out;
    }
};
} // namespace

TEST (SpectralProcessor, StereoKeepsTwoTexturesPerChannelAndMonoSix)
{
    // Mono has less than twice the bytes of one stereo channel yet three times the textures, so
    // the count does not simply scale with memory.
    SpectralFixture stereo (2), mono (1);
    EXPECT_EQ (stereo.processor.shaper (0).getTextureCount(), 2);
    EXPECT_EQ (stereo.processor.shaper (1).getTextureCount(), 2);
    EXPECT_EQ (mono.processor.shaper (0).getTextureCount(), 6);
}

TEST (SpectralChannel, AnUnshapedFrameReturnsTheInputAtTwiceItsLevel)
{
    std::vector<float> a (4096), b (4096);
    std::vector<std::int16_t> rings (2 * SpectralChannel::ringSize);
    SpectralChannel channel;
    channel.init (a.data(), b.data(), rings.data(), nullptr);
    SpectralParameters p;
    std::vector<float> out;
    for (int t = 0; t < 32000; t += 32)
    {
        float in[32], result[32];
        for (int k = 0; k < 32; ++k)
            in[k] = 0.2f * (float) std::sin (2.0 * std::numbers::pi * 1000.0 * (t + k) / 32000.0);
        channel.exchangeSamples (p, in, result, 32, 1);
        channel.processFrame();
        out.insert (out.end(), result, result + 32);
    }
    // 0.2 goes in, so twice the level is 0.4. The first half second is left out of the
    // measurement.
    EXPECT_NEAR (vemla::orvek::testing::peak (out, 16000), 0.4f, 0.01f);
    EXPECT_NEAR (vemla::orvek::testing::zeroCrossingFrequency (out, 32000.0, 16000), 1000.0, 2.0);
}

TEST (SpectralProcessor, PlainSettingsKeepPitchAndLevel)
{
    SpectralFixture fixture (2);
    SpectralParameters p; // pitch 0, warp identity, texture unshaped, density 0.505, no noise
    p.density = 0.505f;
    const auto out = fixture.run (p, 700.0, 32000);
    EXPECT_NEAR (vemla::orvek::testing::zeroCrossingFrequency (out, 32000.0, 16000), 700.0, 3.0);
    EXPECT_NEAR (vemla::orvek::testing::peak (out, 16000), 0.4f, 0.03f);

    // Pitch +12 doubles the frequency.
    SpectralFixture shifted (2);
    p.pitch = 12.0f;
    const auto up = shifted.run (p, 700.0, 32000);
    // The shifted run has its own fixture, so nothing from the unshifted one mixes in. The range
    // of 900 to 2000 Hz excludes the 700 Hz input as well as 2800 Hz, the octave above the
    // expected 1400.
    EXPECT_NEAR (vemla::orvek::testing::fundamentalFrequency (up, 32000.0, 900.0, 2000.0, 16000), 1400.0, 20.0);
}

TEST (SpectralProcessor, WhileFrozenPositionStillScrubsTheStoredTextures)
{
    SpectralFixture fixture (1);
    SpectralParameters p;
    p.density = 0.505f;
    // Before the freeze, the position also decides where textures are stored: 400 Hz goes in at 0
    // and 2400 Hz at 1, which leaves two tones to tell apart later.
    p.position = 0.0f;
    fixture.run (p, 400.0, 16000);
    p.position = 1.0f;
    fixture.run (p, 2400.0, 16000, 16000);
    p.freeze = true;
    p.position = 0.0f;
    // At 0 Hz the input is sin (0) = 0, so the tones can only come out of the stored textures.
    const auto low = fixture.run (p, 0.0, 16000, 32000);
    p.position = 1.0f;
    const auto high = fixture.run (p, 0.0, 16000, 48000);
    // The level is checked first because a silent output has no meaningful frequency. Measuring
    // from 8000 gives the output time to move to the position asked for.
    EXPECT_GT (vemla::orvek::testing::rms (low, 8000), 0.02);
    EXPECT_GT (vemla::orvek::testing::rms (high, 8000), 0.02);
    EXPECT_NEAR (vemla::orvek::testing::zeroCrossingFrequency (low, 32000.0, 8000), 400.0, 40.0);
    EXPECT_NEAR (vemla::orvek::testing::zeroCrossingFrequency (high, 32000.0, 8000), 2400.0, 100.0);
}
