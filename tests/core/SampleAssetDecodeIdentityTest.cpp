// Honest files of every format decode to exactly the samples recorded here: a hash of every
// decoded sample's bits, its length, channel count and rate, for files written in the test with
// JUCE's writers. Files long enough to cross the decoder's blocks, and a few frames long.

#include "core/SampleDecoding.h"
#include "support/SampleFixtures.h"
#include "support/SampleHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
std::uint64_t hashOf (const DecodedSampleAsset& asset)
{
    SampleHash hash;
    hash.add ((std::uint32_t) asset.buffer.getNumChannels());
    hash.add ((std::uint32_t) asset.buffer.getNumSamples());
    hash.add ((std::uint32_t) std::lround (asset.sampleRate));
    for (int c = 0; c < asset.buffer.getNumChannels(); ++c)
        for (int f = 0; f < asset.buffer.getNumSamples(); ++f)
            hash.add (asset.buffer.getSample (c, f));
    return hash.value();
}
} // namespace

TEST (SampleAssetDecodeIdentity, HonestFilesDecodeToTheRecordedSamples)
{
    struct Case
    {
        const char* fileName;
        int channels;
        int frames;
        double sampleRate;
        int bits;
        bool lengthUnknown; // a FLAC whose header gives no total (0)
        std::uint64_t hash;
    };
    const Case cases[] = {
        { "mono16.wav", 1, 70001, 48000.0, 16, false, 0x62f159f11e831bc1ull },
        { "stereo24.wav", 2, 70001, 44100.0, 24, false, 0x4c36dd387ffe0946ull },
        { "stereo32.wav", 2, 3000, 96000.0, 32, false, 0x1e0db8a97b364822ull },
        { "mono16.aiff", 1, 70001, 48000.0, 16, false, 0x62f159f11e831bc1ull },
        { "stereo24.aiff", 2, 3000, 44100.0, 24, false, 0xe6bd7817bdd65fddull },
        { "mono16.flac", 1, 140001, 48000.0, 16, false, 0x696c5ddbc56217b9ull },
        { "stereo16.flac", 2, 70001, 44100.0, 16, false, 0x78efb1827ae39dc0ull },
        { "stereo24.flac", 2, 66000, 96000.0, 24, false, 0x9fcd080120ecca6full },
        { "short.flac", 2, 7, 48000.0, 16, false, 0x966b2c59613d1e64ull },
        { "unknown.flac", 2, 70001, 44100.0, 16, true, 0x78efb1827ae39dc0ull },
        { "mono.ogg", 1, 140001, 44100.0, 16, false, 0xf0eb75cf91b3d4ffull },
        { "stereo.ogg", 2, 70001, 48000.0, 16, false, 0x36c9f06cca6e6655ull },
        { "short.ogg", 1, 9, 48000.0, 16, false, 0x7030fa980292d23bull },
    };
    TemporaryFolder folder;
    for (const auto& c : cases)
    {
        const auto file = writeSampleFile (folder.file (c.fileName), makeNoisyTestAudio (c.channels, c.frames),
                                           c.sampleRate, c.bits);
        if (c.lengthUnknown)
            setFlacTotalFrames (file, 0);
        const auto result = decodeSampleFile (file);
        ASSERT_TRUE (result.succeeded()) << c.fileName << ": " << result.message;
        EXPECT_EQ (result.asset->buffer.getNumSamples(), c.frames) << c.fileName;
        EXPECT_EQ (hashOf (*result.asset), c.hash) << c.fileName << ": 0x" << std::hex << hashOf (*result.asset);
    }
}
