// Decoding sample files made here with JUCE's writers: every format in mono and stereo, each
// limit and refusal with its message, the clean-up of non-finite samples, the identity against
// known digests (also when the file changes under the decoder) and the waveform overview.

#include "core/SampleDecoding.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The largest difference between the decoded audio and the source, over every channel and frame.
float largestError (const juce::AudioBuffer<float>& decoded, const juce::AudioBuffer<float>& source)
{
    float error = 0.0f;
    for (int c = 0; c < source.getNumChannels(); ++c)
        for (int f = 0; f < source.getNumSamples(); ++f)
            error = std::max (error, std::fabs (decoded.getSample (c, f) - source.getSample (c, f)));
    return error;
}

float peakOf (const juce::AudioBuffer<float>& audio)
{
    return audio.getMagnitude (0, audio.getNumSamples());
}

void makeSparseFile (const juce::File& file, std::uintmax_t bytes)
{
    file.create();
    std::filesystem::resize_file (file.getFullPathName().toStdString(), bytes);
}
} // namespace

TEST (SampleAssetDecoding, ReadsEveryFormatInMonoAndStereo)
{
    struct Case
    {
        const char* fileName;
        int channels;
        double sampleRate;
        float tolerance; // lossless formats give the 16-bit values back
    };
    const Case cases[] = {
        { "mono.wav", 1, 48000.0, 1.0f / 16384.0f },    { "stereo.wav", 2, 44100.0, 1.0f / 16384.0f },
        { "mono.aiff", 1, 48000.0, 1.0f / 16384.0f },   { "stereo.aif", 2, 96000.0, 1.0f / 16384.0f },
        { "mono.flac", 1, 48000.0, 1.0f / 16384.0f },   { "stereo.flac", 2, 44100.0, 1.0f / 16384.0f },
        { "mono.ogg", 1, 44100.0, -1.0f },              { "stereo.ogg", 2, 48000.0, -1.0f },
    };
    TemporaryFolder folder;
    for (auto& c : cases)
    {
        const auto source = makeTestAudio (c.channels, 4000);
        const auto file = writeSampleFile (folder.file (c.fileName), source, c.sampleRate);
        const auto result = decodeSampleFile (file);
        ASSERT_TRUE (result.succeeded()) << c.fileName << ": " << result.message;

        const auto& asset = *result.asset;
        EXPECT_EQ (asset.buffer.getNumChannels(), c.channels) << c.fileName;
        EXPECT_EQ (asset.buffer.getNumSamples(), 4000) << c.fileName;
        EXPECT_EQ (asset.sampleRate, c.sampleRate) << c.fileName;
        EXPECT_EQ (asset.fileName, juce::String (c.fileName));
        EXPECT_EQ (asset.sha256.length(), 64) << c.fileName;
        EXPECT_EQ (asset.sha256, asset.sha256.toLowerCase()) << c.fileName;
        if (c.tolerance > 0.0f)
            EXPECT_LE (largestError (asset.buffer, source), c.tolerance) << c.fileName;
        else
            EXPECT_GT (peakOf (asset.buffer), 0.5f) << c.fileName << ": the lossy file decodes to sound";
    }
}

TEST (SampleAssetDecoding, RefusesEachLimitWithItsCodeAndMessage)
{
    using Maker = std::function<juce::File (const TemporaryFolder&)>;
    auto wav = [] (const char* name, int channels, double rate, int frames, int bits = 16) {
        return Maker ([=] (const TemporaryFolder& folder) {
            return writeSampleFile (folder.file (name), makeTestAudio (channels, frames), rate, bits);
        });
    };
    auto wavNamed = [] (const char* name) {
        return Maker ([=] (const TemporaryFolder& folder) {
            const auto written = writeSampleFile (folder.file ("written.wav"), makeTestAudio (1, 100), 48000.0);
            written.moveFileTo (folder.file (name));
            return folder.file (name);
        });
    };
    auto bytes = [] (const char* name, std::vector<std::uint8_t> content) {
        return Maker ([=] (const TemporaryFolder& folder) {
            writeBytes (folder.file (name), content);
            return folder.file (name);
        });
    };
    auto sparse = [] (const char* name, std::uintmax_t size) {
        return Maker ([=] (const TemporaryFolder& folder) {
            makeSparseFile (folder.file (name), size);
            return folder.file (name);
        });
    };

    struct Case
    {
        const char* name;
        Maker make;
        SampleDecodeError error;
        const char* message;
    };
    constexpr std::uintmax_t limit = 536870912;
    const Case cases[] = {
        { "no path at all", [] (auto&) { return juce::File(); }, SampleDecodeError::missing,
          "Sample file does not exist" },
        { "a path that names nothing", [] (auto& f) { return f.file ("gone.wav"); }, SampleDecodeError::missing,
          "Sample file does not exist" },
        { "a folder", [] (auto& f) { return f.path(); }, SampleDecodeError::missing, "Sample file does not exist" },
        { "an empty file", bytes ("empty.wav", {}), SampleDecodeError::encodedSize,
          "Encoded sample file is empty or exceeds the configured limit" },
        { "one byte over 512 MiB", sparse ("huge.wav", limit + 1), SampleDecodeError::encodedSize,
          "Encoded sample file is empty or exceeds the configured limit" },
        { "exactly 512 MiB passes the size check", sparse ("big.wav", limit), SampleDecodeError::format,
          "Sample format is unsupported or the file is damaged" },
        { "a damaged file", bytes ("damaged.wav", { 'R', 'I', 'F', 'F', 9, 9, 9, 9, 'W', 'A', 'V', 'E', 1, 2, 3 }),
          SampleDecodeError::format, "Sample format is unsupported or the file is damaged" },
        { "a WAV file named .wave", wavNamed ("tone.wave"), SampleDecodeError::format,
          "Sample format is unsupported or the file is damaged" },
        { "an extension no format takes", wavNamed ("tone.txt"), SampleDecodeError::format,
          "Sample format is unsupported or the file is damaged" },
        { "three channels", wav ("three.wav", 3, 48000.0, 100), SampleDecodeError::channels,
          "Only bounded mono or stereo samples are supported" },
        { "2,000 Hz", wav ("low.wav", 1, 2000.0, 100), SampleDecodeError::sampleRate,
          "Sample rate is outside the supported range" },
        { "3,999 Hz", wav ("below.wav", 1, 3999.0, 100), SampleDecodeError::sampleRate,
          "Sample rate is outside the supported range" },
        { "768,001 Hz", wav ("above.wav", 2, 768001.0, 100), SampleDecodeError::sampleRate,
          "Sample rate is outside the supported range" },
        { "no frames", wav ("silent.wav", 1, 48000.0, 0), SampleDecodeError::frames,
          "Decoded sample exceeds the configured frame limit" },
        { "one frame over 11,520,000", wav ("long.wav", 1, 48000.0, 11520001, 8), SampleDecodeError::frames,
          "Decoded sample exceeds the configured frame limit" },
        { "4,000 Hz", wav ("lowest.wav", 1, 4000.0, 100), SampleDecodeError::none, "" },
        { "768,000 Hz", wav ("highest.wav", 2, 768000.0, 100), SampleDecodeError::none, "" },
        { "one frame", wav ("one.wav", 1, 48000.0, 1), SampleDecodeError::none, "" },
        { "11,520,000 frames", wav ("longest.wav", 1, 48000.0, 11520000, 8), SampleDecodeError::none, "" },
    };

    for (auto& c : cases)
    {
        TemporaryFolder folder;
        const auto result = decodeSampleFile (c.make (folder));
        EXPECT_EQ (result.error, c.error) << c.name << ": " << result.message;
        EXPECT_EQ (result.message, juce::String (c.message)) << c.name;
        EXPECT_EQ (result.asset != nullptr, c.error == SampleDecodeError::none) << c.name;
    }
}

TEST (SampleAssetDecoding, MakesNonFiniteSamplesZero)
{
    TemporaryFolder folder;
    juce::AudioBuffer<float> source (2, 4);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float left[] = { nan, 0.5f, inf, -0.25f };
    const float right[] = { -inf, 0.75f, 1.0f, nan };
    source.copyFrom (0, 0, left, 4);
    source.copyFrom (1, 0, right, 4);
    const auto file = writeSampleFile (folder.file ("float.wav"), source, 48000.0, 32);

    const auto result = decodeSampleFile (file);
    ASSERT_TRUE (result.succeeded()) << result.message;
    const float expectedLeft[] = { 0.0f, 0.5f, 0.0f, -0.25f };
    const float expectedRight[] = { 0.0f, 0.75f, 1.0f, 0.0f };
    for (int f = 0; f < 4; ++f)
    {
        EXPECT_EQ (result.asset->buffer.getSample (0, f), expectedLeft[f]) << "left frame " << f;
        EXPECT_EQ (result.asset->buffer.getSample (1, f), expectedRight[f]) << "right frame " << f;
    }
}

TEST (SampleAssetDecoding, IdentityIsTheLowerCaseSha256OfTheWholeFile)
{
    TemporaryFolder folder;
    const auto file = folder.file ("known.wav");
    writeBytes (file, makePcm16WavBytes (8000, { 0, 1000, -1000, 0, 500 }));
    const auto result = decodeSampleFile (file);
    ASSERT_TRUE (result.succeeded()) << result.message;
    EXPECT_EQ (result.asset->sha256, "c42052a700f992d93bcfa6611f57b61ade665f023cfecee129d552383e420134");
    EXPECT_EQ (result.asset->buffer.getNumSamples(), 5);
    EXPECT_FLOAT_EQ (result.asset->buffer.getSample (0, 1), 1000.0f / 32768.0f);

    // The FIPS 180 example, and a hash that cannot vouch for the bytes it read.
    const auto abc = folder.file ("abc.bin");
    writeBytes (abc, { 'a', 'b', 'c' });
    EXPECT_EQ (hashFileSha256 (abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ (hashFileSha256 (abc, 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ (hashFileSha256 (abc, 4), "");
    EXPECT_EQ (hashFileSha256 (folder.file ("none.bin")), "");
}

TEST (SampleAssetDecoding, AFileChangedBetweenDecodingAndHashingCountsAsDamaged)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&, const SampleFileStamp&)> change;
        bool identified;
    };
    const Case cases[] = {
        { "unchanged", [] (auto&, auto&) {}, true },
        { "a byte appended", [] (auto& file, auto&) { file.appendData ("x", 1); }, false },
        { "rewritten with the same size",
          [] (auto& file, auto& stamp) {
              writeBytes (file, makePcm16WavBytes (8000, { 0, 1000, -1000, 0, 501 }));
              file.setLastModificationTime (stamp.modified + juce::RelativeTime::seconds (2.0));
          },
          false },
    };
    for (auto& c : cases)
    {
        TemporaryFolder folder;
        const auto file = folder.file ("moving.wav");
        writeBytes (file, makePcm16WavBytes (8000, { 0, 1000, -1000, 0, 500 }));

        SampleFileStamp stamp;
        auto decoded = decodeSampleAudio (file, stamp);
        ASSERT_TRUE (decoded.succeeded()) << c.name;
        EXPECT_EQ (stamp.bytes, 54) << c.name;
        c.change (file, stamp);

        const auto result =
            identifySample (file, stamp, std::const_pointer_cast<DecodedSampleAsset> (decoded.asset));
        EXPECT_EQ (result.succeeded(), c.identified) << c.name;
        if (c.identified)
            EXPECT_EQ (result.asset->sha256, "c42052a700f992d93bcfa6611f57b61ade665f023cfecee129d552383e420134");
        else
        {
            EXPECT_EQ (result.asset, nullptr) << c.name;
            EXPECT_EQ (result.error, SampleDecodeError::format) << c.name;
            EXPECT_EQ (result.message, "Sample format is unsupported or the file is damaged") << c.name;
        }
    }
}

TEST (SampleAssetDecoding, OverviewBucketsCoverEveryFrameAndEveryChannel)
{
    // 100 frames: each bucket still holds a frame; the first covers frame 0, the last frame 99.
    juce::AudioBuffer<float> shortRamp (1, 100);
    for (int f = 0; f < 100; ++f)
        shortRamp.setSample (0, f, (float) f / 100.0f);
    const auto few = computeSampleOverview (shortRamp);
    EXPECT_EQ (few[0], (SampleOverviewPair { 0.0f, 0.0f }));
    EXPECT_EQ (few[511], (SampleOverviewPair { 0.99f, 0.99f }));
    for (int i = 0; i < sampleOverviewPairs; ++i)
        EXPECT_EQ (few[(size_t) i].minimum, few[(size_t) i].maximum) << "bucket " << i << " holds one frame";

    // 1,024 frames of a rising ramp: bucket i holds frames 2i and 2i + 1.
    juce::AudioBuffer<float> ramp (1, 1024);
    for (int f = 0; f < 1024; ++f)
        ramp.setSample (0, f, (float) f);
    const auto even = computeSampleOverview (ramp);
    for (int i = 0; i < sampleOverviewPairs; ++i)
        EXPECT_EQ (even[(size_t) i], (SampleOverviewPair { (float) (2 * i), (float) (2 * i + 1) })) << i;

    // Minimum and maximum run over both channels.
    juce::AudioBuffer<float> stereo (2, 700);
    stereo.clear();
    for (int f = 0; f < 700; ++f)
    {
        stereo.setSample (0, f, 0.5f);
        stereo.setSample (1, f, -0.25f);
    }
    for (auto& pair : computeSampleOverview (stereo))
        EXPECT_EQ (pair, (SampleOverviewPair { -0.25f, 0.5f }));

    juce::AudioBuffer<float> silence (2, 300);
    silence.clear();
    for (auto& pair : computeSampleOverview (silence))
        EXPECT_EQ (pair, (SampleOverviewPair {}));
    for (auto& pair : computeSampleOverview (juce::AudioBuffer<float>()))
        EXPECT_EQ (pair, (SampleOverviewPair {}));
}

TEST (SampleAssetDecoding, DecodedFileCarriesItsOverview)
{
    TemporaryFolder folder;
    const auto source = makeTestAudio (2, 2048);
    const auto result = decodeSampleFile (writeSampleFile (folder.file ("overview.flac"), source, 48000.0));
    ASSERT_TRUE (result.succeeded()) << result.message;
    EXPECT_EQ (result.asset->overview, computeSampleOverview (result.asset->buffer));
    EXPECT_LT (result.asset->overview[0].minimum, result.asset->overview[0].maximum);
}
