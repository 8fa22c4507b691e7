// The granular core as its owners drive it: configuration and memory plan, what survives a
// mode switch, the dry path, freeze, and a render per mode that measures pitch and level.

#include "hosted/granular/GranularTestSupport.h"

#include "support/AllocationGuard.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vemla::orvek;
namespace T = vemla::orvek::testing;
using T::CoreHarness;

namespace
{
// Reads the 16-bit recording, so the core must be in a quality that records 16-bit samples;
// low-fidelity ones keep theirs in recordingMuLaw().
bool recordingIsSilent (const GranularCore& core)
{
    for (int c = 0; c < core.getChannelCount(); ++c)
    {
        const auto& r = core.recording16 (c);
        for (int i = 0; i < r.length; ++i)
            if (r.samples[i] != 0)
                return false;
    }
    return true;
}
} // namespace

TEST (GranularCore, AFreshCoreIsSilentUntilItsFirstPrepare)
{
    // The core is built by hand because CoreHarness already calls prepare() in its constructor.
    // The 64-bit elements keep both blocks 8-byte aligned.
    std::vector<std::uint64_t> block0 (GranularCore::block0Bytes / 8), block1 (GranularCore::block1Bytes / 8);
    auto core = std::make_unique<GranularCore>();
    core->init (block0.data(), GranularCore::block0Bytes, block1.data(), GranularCore::block1Bytes);
    core->requestMode (0);
    core->parameters().dryWet = 0.0f;
    std::int16_t in[64], out[64];
    std::fill (in, in + 64, (std::int16_t) 20000);
    // The ones make sure that the zeros found below were written by process() and not simply left
    // there. With the mix fully dry, a core that passed its input on would show it at once.
    std::fill (out, out + 64, (std::int16_t) 1);
    core->process (in, out, 32);
    EXPECT_TRUE (std::all_of (out, out + 64, [] (std::int16_t s) { return s == 0; }));
    core->prepare();
    core->process (in, out, 32);
    EXPECT_GT (out[63], 0);
}

TEST (GranularCore, MemoryPlanByQuality)
{
    struct Case
    {
        int quality, channels, samplesPerChannel, grainLimit, rate;
    };
    // Fewer channels and a lower rate buy time: 32696 samples at 32 kHz last about 1.02 s, 59384
    // about 1.86 s, 65400 at 16 kHz about 4.09 s and 118776 about 7.42 s.
    const Case cases[] = {
        { 0, 2, 32696, 32, 32000 },
        { 1, 1, 59384, 40, 32000 },
        { 2, 2, 65400, 46, 16000 },
        { 3, 1, 118776, 57, 16000 },
    };
    for (const auto& c : cases)
    {
        CoreHarness h (0, c.quality);
        const auto& core = *h.core;
        EXPECT_EQ (core.getChannelCount(), c.channels) << c.quality;
        EXPECT_EQ (core.getRecordingRate(), c.rate) << c.quality;
        EXPECT_EQ (core.getGrainLimit(), c.grainLimit) << c.quality;
        EXPECT_EQ (core.grainPlayer().getGrainLimit(), c.grainLimit) << c.quality;
        const int length = core.isLowFidelity() ? core.recordingMuLaw (0).length : core.recording16 (0).length;
        EXPECT_EQ (length, c.samplesPerChannel) << c.quality;
    }
}

TEST (GranularCore, SwitchingAmongTheFirstThreeModesKeepsTheRecordingAndSpectralOrQualityClearsIt)
{
    CoreHarness h (0, 0);
    T::setPlainParameters (h.params());
    h.render (3200, T::sineSource (440.0, 0.5f));
    const auto& r = h.core->recording16 (0);
    const int head = r.writeHead;
    // The silent blocks that follow write at the head and beyond, so a kept recording still has
    // this value 100 samples behind it. It must not be zero, or a cleared buffer would pass as
    // well.
    const std::int16_t sample = r.samples[head - 100];
    ASSERT_NE (sample, 0);

    h.core->requestMode (2);
    h.render (32, T::silentSource());
    EXPECT_EQ (h.core->getAppliedMode(), 2);
    EXPECT_EQ (r.samples[head - 100], sample);
    EXPECT_EQ (r.writeHead, head + 32);

    h.core->requestMode (1);
    h.render (32, T::silentSource());
    EXPECT_EQ (r.samples[head - 100], sample);

    h.core->requestMode (3);
    h.render (32, T::silentSource());
    h.core->requestMode (0);
    // No audio is processed after the request for mode 0, so prepare() alone has to leave the
    // recording empty.
    h.core->prepare();
    EXPECT_TRUE (recordingIsSilent (*h.core));

    // Recording a sine again gives the quality change something to clear; the silence left by the
    // mode switch would otherwise satisfy the last check.
    h.render (3200, T::sineSource (440.0, 0.5f));
    h.core->requestQuality (1);
    h.core->prepare();
    EXPECT_EQ (h.core->getChannelCount(), 1);
    EXPECT_TRUE (recordingIsSilent (*h.core));
}

TEST (GranularCore, TheDryPathAloneLeavesAtAboutAThirdOfFullScale)
{
    CoreHarness h (0, 0);
    auto& p = h.params();
    p.dryWet = 0.0f;
    const auto out = h.render (320, [] (int) { return std::pair{ 1.0f, 1.0f }; });
    for (std::size_t i = 0; i < out.left.size(); ++i)
    {
        // Multiplying by 32768 undoes the harness's 2^-15 scaling and brings back the exact 16-bit
        // output: 1.0 goes in as 32767 and leaves as 11173, about 0.341 of full scale. The check
        // starts at frame 0, so a fade-in would fail it.
        ASSERT_EQ (std::lround (out.left[i] * 32768.0f), 11173) << i;
        ASSERT_EQ (std::lround (out.right[i] * 32768.0f), 11173) << i;
    }
}

TEST (GranularCore, FreezeHoldsTheWriteHeadsAndTheMonoQualitiesRecordOneChannel)
{
    CoreHarness h (0, 0);
    T::setPlainParameters (h.params());
    h.render (640, T::sineSource (300.0, 0.5f));
    const int head = h.core->recording16 (0).writeHead;
    h.params().freeze = true;
    h.render (640, T::sineSource (300.0, 0.5f));
    EXPECT_EQ (h.core->recording16 (0).writeHead, head);
    EXPECT_EQ (h.core->recording16 (1).writeHead, head);
    EXPECT_EQ (h.core->recording16 (0).spliceCount, 256);
    h.params().freeze = false;
    h.render (640, T::sineSource (300.0, 0.5f));
    // Of the 1920 frames rendered, the 640 frozen ones are not recorded. Writing resumes where it
    // stopped, so the head moves on by 640 and not by 1280.
    EXPECT_EQ (h.core->recording16 (0).writeHead, head + 640);

    // Mono: one recorded channel (the right input only through the fold); the output is stereo.
    CoreHarness mono (2, 1);
    T::setPlainParameters (mono.params());
    mono.params().position = 0.05f;
    mono.params().density = 0.0f; // no diffusion, whose two sides differ
    // The left input is silent, so a level on the left output can only come from the right input
    // folded into the one channel.
    const auto out = mono.render (16000, [] (int t) { return std::pair{ 0.0f, 0.5f * (float) std::sin (t * 0.05) }; });
    EXPECT_EQ (mono.core->getChannelCount(), 1);
    EXPECT_GT (T::rms (out.left, 8000), 0.03);
    EXPECT_NEAR (T::rms (out.left, 8000), T::rms (out.right, 8000), 1e-3);
}

namespace
{
// An outputPeak of 0 turns the peak check off and leaves just the rms floor.
struct ModeCase
{
    const char* name;
    int mode;
    float pitch;
    double inputHz, outputHz;
    float inputLevel, outputPeak;
    float size = 0.5f;
};
} // namespace

// A 0.5 s sine through each mode's wet path: the pitch the mode says and a plausible level.
// Plain settings: no feedback, reverb, diffusion or shaping; dry/wet fully wet (x 1.2 x 0.7071 x 0.5).
TEST (GranularCore, EachModePassesPitchAndLevelAsItSays)
{
    // The output frequency is the input times 2^(pitch/12): 12 doubles 300 Hz to 600, and 7 turns
    // 400 Hz into 599.3. The peak follows from the gains above, 0.5 x 0.424 = 0.212, well within
    // 15 % of 0.209. The spectral row goes in at half the level because that mode returns a plain
    // frame at twice its input.
    const ModeCase cases[] = {
        { "granular", 0, 12.0f, 300.0, 600.0, 0.5f, 0.0f, 0.3f },
        { "stretch", 1, 0.0f, 500.0, 500.0, 0.5f, 0.209f },
        { "stretch fifth", 1, 7.0f, 400.0, 599.3, 0.5f, 0.0f },
        { "looping delay", 2, 0.0f, 500.0, 500.0, 0.5f, 0.209f },
        // The shifter's taps lie half a 2,047-frame window apart: 8 input periods, so splices keep phase.
        { "looping delay octave", 2, 12.0f, 32000.0 * 8 / 1023.5, 32000.0 * 16 / 1023.5, 0.5f, 0.0f, 1.0f },
        { "spectral", 3, 0.0f, 500.0, 500.0, 0.25f, 0.209f },
    };
    for (const int quality : { 0, 3 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + " quality " + std::to_string (quality));
            CoreHarness h (c.mode, quality);
            T::setPlainParameters (h.params());
            auto& p = h.params();
            p.pitch = c.pitch;
            // The looping delay glides slowly toward its delay: start and stay at 0 (no Doppler).
            p.position = c.mode == 2 ? 0.0f : 0.02f;
            p.density = c.mode == 0 ? 0.9f : c.mode == 3 ? 0.5f : 0.0f;
            p.size = c.size;
            const auto out = h.render (32000, T::sineSource (c.inputHz, c.inputLevel));
            // The search range of 0.7 to 1.4 times the expected pitch is narrower than an octave
            // either way, so it shuts out an unshifted input: around 600 Hz it runs from 420 to
            // 840, without the 300 Hz that went in.
            const double hz = T::fundamentalFrequency (out.left, 32000.0, c.outputHz * 0.7, c.outputHz * 1.4, 16000);
            EXPECT_NEAR (hz, c.outputHz, c.outputHz * 0.02);
            EXPECT_GT (T::rms (out.left, 16000), 0.03);
            if (c.outputPeak > 0.0f)
            {
                EXPECT_NEAR (T::peak (out.left, 16000), c.outputPeak, c.outputPeak * 0.15f);
            }
        }
}

// Inputs at the clamp with the controls at their extremes, triggers, gates and freeze: the wet
// signal stays finite in every mode and quality, and nothing allocates.
TEST (GranularCore, EveryModeAndQualityStaysFiniteAtTheExtremes)
{
    struct Extreme
    {
        float density, pitch, size, texture, feedback, position;
    };
    const Extreme extremes[] = {
        { 1.0f, 48.0f, 1.0f, 1.0f, 1.0f, 1.0f },
        { 0.0f, -48.0f, 0.0f, 0.0f, 1.0f, 0.0f },
        { 1.0f, -48.0f, 1.0f, 0.0f, 0.0f, 0.5f },
    };
    for (int mode = 0; mode < 4; ++mode)
        for (int quality = 0; quality < 4; ++quality)
            for (const auto& e : extremes)
            {
                SCOPED_TRACE ("mode " + std::to_string (mode) + " quality " + std::to_string (quality));
                CoreHarness h (mode, quality);
                auto& p = h.params();
                p.density = e.density;
                p.pitch = e.pitch;
                p.size = e.size;
                p.texture = e.texture;
                p.feedback = e.feedback;
                p.position = e.position;
                p.reverb = 1.0f;
                p.dryWet = 1.0f;
                p.stereoSpread = 1.0f;
                std::int16_t in[64], out[64];
                T::AllocationGuard guard;
                for (int block = 0; block < 300; ++block)
                {
                    // Two frames at full positive and two at full negative make an 8 kHz square
                    // wave. Adding block flips the start, so the level that ends one block also
                    // begins the next: block 0 closes on -32768 and block 1 opens on it.
                    for (int k = 0; k < 64; ++k)
                        in[k] = ((k / 4 + block) % 2) == 0 ? 32767 : -32768;
                    p.freeze = block >= 150 && block < 250;
                    p.trigger = block % 7 == 0;
                    p.gate = block % 7 < 3;
                    h.core->prepare();
                    h.core->process (in, out, 32);
                    h.core->prepare();
                    const float* wet = h.core->wetSignal();
                    // The 16-bit output cannot hold a NaN, so the check reads the float wet
                    // signal: 32 stereo frames, 64 values.
                    for (int i = 0; i < 64; ++i)
                        ASSERT_TRUE (std::isfinite (wet[i])) << "block " << block;
                }
                EXPECT_EQ (guard.allocations(), 0);
            }
}
