// Honest files of every format decode to exactly the samples recorded here: a hash of every
// decoded sample's bits, its length, channel count and rate, for files written in the test with
// JUCE's writers. Files long enough to cross the decoder's blocks, and a few frames long. WAV and
// AIFF files in the sample formats no writer above makes decode as JUCE's reader reads them.

#include "core/SampleDecoding.h"
#include "support/ChunkFiles.h"
#include "support/SampleFixtures.h"
#include "support/SampleHash.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The channel count, length and rate go into the hash before the samples, so equal samples with a
// different shape or rate still hash apart. The container plays no part: mono16.wav and
// mono16.aiff hold the same audio and share one recorded value.
std::uint64_t hashOf (const DecodedSampleAsset& asset)
{
    SampleHash hash;
    hash.add ((std::uint32_t) asset.buffer.getNumChannels());
    hash.add ((std::uint32_t) asset.buffer.getNumSamples());
    // The rate is a double and is rounded to whole hertz, so a fraction of a hertz does not change
    // the hash.
    hash.add ((std::uint32_t) std::lround (asset.sampleRate));
    // One channel is finished before the next begins. This order is part of the hash, so swapping
    // the loops would change the recorded values of the stereo files.
    for (int c = 0; c < asset.buffer.getNumChannels(); ++c)
        for (int f = 0; f < asset.buffer.getNumSamples(); ++f)
            hash.add (asset.buffer.getSample (c, f));
    return hash.value();
}
} // namespace

// The lengths are chosen around a block of 65,536 frames: 70,001 frames leave 4,465 for a second
// block, 140,001 leave 8,929 for a third, and 7 or 9 frames stay far inside the first.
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
        // Holds only for the audio that makeNoisyTestAudio gives now: a change to that generator,
        // to the hash or to a decoder shows up here alike.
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
        // Only the header's total changes, not the coded audio, so unknown.flac must give the same
        // hash as stereo16.flac.
        if (c.lengthUnknown)
            setFlacTotalFrames (file, 0);
        const auto result = decodeSampleFile (file);
        ASSERT_TRUE (result.succeeded()) << c.fileName << ": " << result.message;
        EXPECT_EQ (result.asset->buffer.getNumSamples(), c.frames) << c.fileName;
        // A mismatch prints the hash found in hexadecimal, in the form the table uses.
        EXPECT_EQ (hashOf (*result.asset), c.hash) << c.fileName << ": 0x" << std::hex << hashOf (*result.asset);
    }
}

TEST (SampleAssetDecodeIdentity, WavAndAiffVariantsDecodeAsJuceReadsTheWholeFile)
{
    // Files with no metadata, in every sample format JUCE's WAV and AIFF readers take: the decoder
    // gives exactly what JUCE's reader gives for the file as it is.
    constexpr int frames = 3001;
    // The fixed seed makes equal arguments give equal bytes. Integer samples are plain random
    // bytes, for which byte order does not matter, so bigEndian has an effect only on floats.
    const auto audioBytes = [] (int channels, int bits, bool isFloat, bool bigEndian)
    {
        Bytes bytes;
        juce::Random random (7);
        for (int i = 0; i < frames * channels; ++i)
        {
            // Floats are drawn as numbers from -1 up to 1 instead of as random bytes. Random bits
            // could form a NaN, which the decoder turns to zero and which compares unequal even to
            // itself.
            if (isFloat)
                (bigEndian ? putBigEndian : putLittleEndian) (
                    bytes, std::bit_cast<std::uint32_t> (random.nextFloat() * 2.0f - 1.0f), 4);
            else
                for (int b = 0; b < bits / 8; ++b)
                    bytes.push_back ((std::uint8_t) random.nextInt (256));
        }
        return bytes;
    };
    // The tag and isFloat must agree: tag 3, or 0xFFFE with subFormat 3, needs float data, and the
    // other cases need integers.
    const auto wav = [&] (int tag, int channels, int bits, bool isFloat, int subFormat = 1)
    {
        return riffFile ({ fmtChunk (tag, channels, 44100, bits, subFormat),
                           { "data", audioBytes (channels, bits, isFloat, false), std::nullopt } });
    };
    // A null compression gives a plain AIFF form; a name gives an AIFC form that carries it.
    const auto aiff = [&] (const char* compression, int channels, int bits, bool isFloat, bool bigEndian = true)
    {
        return formFile (compression == nullptr ? "AIFF" : "AIFC",
                         { commChunk (channels, frames, bits, 44100, compression),
                           ssndChunk (audioBytes (channels, bits, isFloat, bigEndian)) });
    };
    struct Case
    {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        { "8-bit.wav", wav (1, 2, 8, false) },
        { "16-bit.wav", wav (1, 1, 16, false) },
        { "24-bit.wav", wav (1, 2, 24, false) },
        { "32-bit.wav", wav (1, 2, 32, false) },
        { "float.wav", wav (3, 2, 32, true) },
        { "extensible-24-bit.wav", wav (0xFFFE, 2, 24, false, 1) },
        { "extensible-float.wav", wav (0xFFFE, 1, 32, true, 3) },
        { "8-bit.aiff", aiff (nullptr, 1, 8, false) },
        { "24-bit.aiff", aiff (nullptr, 2, 24, false) },
        { "32-bit.aiff", aiff (nullptr, 2, 32, false) },
        { "NONE.aiff", aiff ("NONE", 2, 16, false) },
        { "sowt.aiff", aiff ("sowt", 2, 16, false, false) },
        { "fl32.aiff", aiff ("fl32", 2, 32, true) },
        { "FL32.aiff", aiff ("FL32", 1, 32, true) },
    };
    TemporaryFolder folder;
    // The expected samples come from JUCE's own reader on the same file, so this test needs no
    // recorded hashes.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& c : cases)
    {
        const auto file = folder.file (c.name);
        writeBytes (file, c.file);
        std::unique_ptr<juce::AudioFormatReader> plain (formats.createReaderFor (file));
        ASSERT_NE (plain, nullptr) << c.name;
        juce::AudioBuffer<float> expected ((int) plain->numChannels, (int) plain->lengthInSamples);
        plain->read (&expected, 0, expected.getNumSamples(), 0, true, true);

        const auto result = decodeSampleFile (file);
        ASSERT_TRUE (result.succeeded()) << c.name << ": " << result.message;
        const auto& buffer = result.asset->buffer;
        // These are ASSERTs because std::equal checks no bounds: a buffer with fewer channels or
        // frames would be read past its end.
        ASSERT_EQ (buffer.getNumChannels(), expected.getNumChannels()) << c.name;
        ASSERT_EQ (buffer.getNumSamples(), frames) << c.name;
        EXPECT_EQ (result.asset->sampleRate, 44100.0) << c.name;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            EXPECT_TRUE (std::equal (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + frames,
                                     expected.getReadPointer (ch)))
                << c.name << ": channel " << ch;
    }
}
