// A granular-field processor's recording written into a grain-bank blob and recalled into another
// processor: the blob's layout, the memory that comes back, the configuration the recall switches
// to, refusals, and loaded spectral textures that could never be analysed.

#include "hosted/grain/GrainBank.h"
#include "hosted/grain/GrainBankRecording.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace vemla::orvek
{
namespace
{
using Words = std::vector<std::uint32_t>;

// With a random state of its own, as in a grain-citadel: repeatable, and the process-wide state
// is left alone.
std::unique_ptr<GranularFieldProcessor> makeProcessor (double rate)
{
    auto processor = std::make_unique<GranularFieldProcessor>();
    processor->setRandomOverride (true, 0x5EED1234u);
    processor->prepare (rate);
    return processor;
}

// samples host samples of a 300 Hz sine on the left and a 700 Hz one on the right (RIGHT patched),
// in a mode and quality.
void record (GranularFieldProcessor& p, double rate, int samples, int mode, int quality, int from = 0)
{
    GranularFieldInputs inputs;
    inputs.mode = mode;
    inputs.quality = quality;
    for (int n = from; n < from + samples; ++n)
    {
        const double t = n / rate;
        inputs.left = 3.0f * (float) std::sin (2.0 * std::numbers::pi * 300.0 * t);
        inputs.right = 2.0f * (float) std::sin (2.0 * std::numbers::pi * 700.0 * t);
        p.process (inputs);
    }
}

Words save (GranularFieldProcessor& p)
{
    Words words (GrainBankBlob::maxWords);
    std::uint32_t count = 0;
    EXPECT_TRUE (GrainBankBlob::write (p, words.data(), words.size(), count));
    words.resize (count);
    return words;
}

// The channel memories of a processor's current configuration, as one byte string.
std::vector<std::byte> channelMemory (GranularFieldProcessor& p)
{
    std::vector<std::byte> bytes;
    const auto list = p.core().listPersistentChunks();
    for (int i = 1; i < list.count; ++i)
    {
        const auto& chunk = list.chunks[(std::size_t) i];
        bytes.insert (bytes.end(), chunk.data, chunk.data + chunk.bytes);
    }
    return bytes;
}

// What plays a recalled recording as it is: frozen, fully wet, nothing at the input.
GranularFieldInputs frozenWetInputs (int mode, int quality)
{
    GranularFieldInputs inputs;
    inputs.mode = mode;
    inputs.quality = quality;
    inputs.freeze = 1.0f;
    inputs.dryWet = 1.0f;
    return inputs;
}

int writeHead (const GranularFieldProcessor& p, int c)
{
    const auto& core = p.core();
    return core.isLowFidelity() ? core.recordingMuLaw (c).writeHead : core.recording16 (c).writeHead;
}
} // namespace

TEST (GrainBankRecording, BlobsOfEveryModeAndQualityAreValidAndLaidOutAsStored)
{
    for (int mode = 0; mode < 4; ++mode)
        for (int quality = 0; quality < 4; ++quality)
        {
            SCOPED_TRACE (::testing::Message() << "mode " << mode << " quality " << quality);
            auto p = makeProcessor (48000.0);
            record (*p, 48000.0, 4800, mode, quality);
            const auto blob = save (*p);
            const bool mono = (quality & 1) != 0;

            ASSERT_TRUE (GrainBankBlob::isValid (blob.data(), blob.size()));
            EXPECT_EQ (blob.size(), mono ? 29707u : 32717u);
            EXPECT_EQ (blob[1], 0x00010000u + ((std::uint32_t) mode << 8) + (std::uint32_t) quality);
            EXPECT_EQ (blob[8], (std::uint32_t) quality | (mode == 3 ? 0x100u : 0u));
            // 0.1 s at 48 kHz is 3,200 internal frames, 1,600 at low fidelity (less the last
            // partial block and the block the mode's layout took).
            const int recorded = mode == 3 ? 0 : writeHead (*p, 0);
            EXPECT_EQ ((int) blob[6], recorded);
            EXPECT_EQ ((int) blob[7], mode == 3 || mono ? 0 : writeHead (*p, 1));
            if (mode != 3)
            {
                EXPECT_NEAR (recorded, (quality >= 2 ? 1600 : 3200), 40);
            }

            // The buffers are the channel memories byte for byte.
            const auto memory = channelMemory (*p);
            std::vector<std::byte> stored;
            for (std::size_t position = 9; position < blob.size();)
            {
                const auto bytes = blob[position + 1];
                const auto* payload = reinterpret_cast<const std::byte*> (blob.data() + position + 2);
                stored.insert (stored.end(), payload, payload + bytes);
                position += 2 + bytes / 4;
            }
            EXPECT_TRUE (stored == memory);
        }
}

TEST (GrainBankRecording, WriteRefusesASmallStoreAndLeavesItUntouched)
{
    auto p = makeProcessor (48000.0);
    record (*p, 48000.0, 480, 0, 1);
    Words words (29706, 0xABCDEF01u);
    std::uint32_t count = 7;
    EXPECT_FALSE (GrainBankBlob::write (*p, words.data(), words.size(), count));
    EXPECT_EQ (count, 7u);
    EXPECT_TRUE (std::all_of (words.begin(), words.end(), [] (auto w) { return w == 0xABCDEF01u; }));

    words.resize (29707);
    EXPECT_TRUE (GrainBankBlob::write (*p, words.data(), words.size(), count));
    EXPECT_EQ (count, 29707u);
}

TEST (GrainBankRecording, RecallBringsTheSameRecordingBackAtAnotherRateAndConfiguration)
{
    struct Case
    {
        int mode, quality;   // saved in
        int runningQuality;  // the configuration the other processor is running
        int runningMode;
    };
    const Case cases[] = {
        { 0, 0, 3, 1 }, { 1, 1, 0, 0 }, { 2, 2, 0, 3 }, { 0, 3, 2, 2 }, { 3, 0, 1, 0 }, { 3, 1, 0, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.mode << " quality " << c.quality);
        auto source = makeProcessor (48000.0);
        record (*source, 48000.0, 24000, c.mode, c.quality);
        const auto blob = save (*source);

        auto target = makeProcessor (44100.0);
        record (*target, 44100.0, 2205, c.runningMode, c.runningQuality, 5000);
        bool recalled = false;
        {
            testing::AllocationGuard guard;
            recalled = GrainBankBlob::recall (*target, blob.data(), blob.size());
            EXPECT_EQ (guard.allocations(), 0);
            EXPECT_EQ (guard.blockingCalls(), 0);
        }
        ASSERT_TRUE (recalled);

        const auto& core = target->core();
        EXPECT_EQ (target->getLastMode(), c.mode);
        EXPECT_EQ (target->getLastQuality(), c.quality);
        EXPECT_EQ (core.getAppliedMode(), c.mode);
        EXPECT_EQ (core.getChannelCount(), (c.quality & 1) != 0 ? 1 : 2);
        EXPECT_EQ (core.isLowFidelity(), c.quality >= 2);
        EXPECT_FALSE (core.isReconfigurePending());
        EXPECT_TRUE (channelMemory (*target) == channelMemory (*source));
        for (int ch = 0; c.mode != 3 && ch < core.getChannelCount(); ++ch)
            EXPECT_EQ (writeHead (*target, ch), writeHead (*source, ch)) << "channel " << ch;

        // Saving again at once gives the very same blob.
        EXPECT_TRUE (save (*target) == blob);
    }
}

TEST (GrainBankRecording, RecalledRecordingIsFrozenAndPlaysItsPitchAtTheNewRate)
{
    auto source = makeProcessor (48000.0);
    record (*source, 48000.0, 48000, 2, 1); // looping delay, one channel: 1.86 s of ring
    const auto blob = save (*source);

    auto target = makeProcessor (96000.0);
    ASSERT_TRUE (GrainBankBlob::recall (*target, blob.data(), blob.size()));
    EXPECT_TRUE (target->core().parameters().freeze);

    // Frozen, fully wet, nothing at the input: the loop of the 300 + 700 Hz mix (mono) plays.
    auto inputs = frozenWetInputs (2, 1);
    inputs.feedback = 0.0f;
    inputs.reverb = 0.0f;
    inputs.texture = 0.5f;
    std::vector<float> out;
    for (int n = 0; n < 48000; ++n)
        out.push_back (target->process (inputs)[0]);

    // The recorded tones against tones that were never recorded.
    const auto powerAt = [&out] (double hz)
    {
        double re = 0.0, im = 0.0;
        for (std::size_t n = 9600; n < out.size(); ++n)
        {
            const double w = 2.0 * std::numbers::pi * hz * (double) n / 96000.0;
            re += out[n] * std::cos (w);
            im += out[n] * std::sin (w);
        }
        return re * re + im * im;
    };
    EXPECT_GT (powerAt (300.0), 1000.0 * powerAt (500.0));
    EXPECT_GT (powerAt (700.0), 100.0 * powerAt (1500.0));
}

TEST (GrainBankRecording, RecallRefusesEmptyAndDamagedBlobsAndKeepsTheRecording)
{
    auto source = makeProcessor (48000.0);
    record (*source, 48000.0, 4800, 0, 0);
    const auto blob = save (*source);

    auto damagedHeader = blob;
    damagedHeader[8] = 1; // "stat" says mono, the header stereo
    auto shortened = blob;
    shortened.pop_back();

    auto target = makeProcessor (48000.0);
    record (*target, 48000.0, 4800, 1, 1);
    const auto before = channelMemory (*target);
    for (const auto* words : { &damagedHeader, &shortened })
        EXPECT_FALSE (GrainBankBlob::recall (*target, words->data(), words->size()));
    EXPECT_FALSE (GrainBankBlob::recall (*target, nullptr, 0));
    EXPECT_TRUE (channelMemory (*target) == before);
    EXPECT_EQ (target->getLastMode(), 1);
    EXPECT_EQ (target->getLastQuality(), 1);
}

TEST (GrainBankRecording, LoadedSpectralTexturesAreMadeFiniteAndBounded)
{
    auto source = makeProcessor (48000.0);
    record (*source, 48000.0, 24000, 3, 1);
    auto blob = save (*source);

    // Texture 0 of the one channel starts after the FFT buffers (2 x 16,384 bytes) and the
    // channel's rings (24,576 bytes) of its memory, which begins at word 11.
    const std::size_t texture0 = 11 + (2 * 16384 + 24576) / 4;
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3.0e38f, -3.0e38f, 1234.5f };
    for (std::size_t i = 0; i < std::size (values); ++i)
        std::memcpy (&blob[texture0 + 7 * i], &values[i], 4);
    ASSERT_TRUE (GrainBankBlob::isValid (blob.data(), blob.size())); // the format does not look inside

    auto target = makeProcessor (48000.0);
    ASSERT_TRUE (GrainBankBlob::recall (*target, blob.data(), blob.size()));
    const float* texture = target->core().spectralProcessor().shaper (0).texture (0);
    const float expected[] = { 0.0f, 0.0f, 0.0f, 1.0e9f, -1.0e9f, 1234.5f };
    for (std::size_t i = 0; i < std::size (values); ++i)
        EXPECT_EQ (texture[7 * i], expected[i]) << "value " << i;

    // Played at full texture accumulation and a wild warp, the output stays finite.
    auto inputs = frozenWetInputs (3, 1);
    inputs.size = 1.0f;
    inputs.texture = 1.0f;
    inputs.trigger = 5.0f;
    for (int n = 0; n < 24000; ++n)
    {
        const auto out = target->process (inputs);
        ASSERT_TRUE (std::isfinite (out[0]) && std::isfinite (out[1])) << n;
    }
}

} // namespace vemla::orvek
