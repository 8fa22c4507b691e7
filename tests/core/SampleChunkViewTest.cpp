// What JUCE's WAV and AIFF readers are let see of a file: its format and audio chunks as they are,
// every other chunk's id as "JUNK", so that the readers parse no metadata.

#include "core/SampleChunkView.h"
#include "support/SampleFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
std::vector<std::uint8_t> readAll (juce::InputStream& in, int chunk)
{
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[64];
    for (int got; (got = in.read (buffer, std::min (chunk, (int) sizeof (buffer)))) > 0;)
        bytes.insert (bytes.end(), buffer, buffer + got);
    return bytes;
}
} // namespace

TEST (SampleChunkView, JuceReadersSeeTheAudioChunksAndNoMetadata)
{
    // JUCE's writers put the metadata they are given in chunks of their own: sampler loops and
    // cue points (smpl, cue, LIST), markers and comments (MARK, COMT) beside the audio.
    juce::StringPairArray metadata;
    metadata.set ("NumSampleLoops", "1");
    metadata.set ("Loop0Start", "10");
    metadata.set ("Loop0End", "90");
    metadata.set ("NumCuePoints", "1");
    metadata.set ("Cue0Identifier", "1");
    metadata.set ("Cue0Offset", "20");
    metadata.set ("NumCueLabels", "1");
    metadata.set ("CueLabel0Identifier", "1");
    metadata.set ("CueLabel0Text", "a cue");
    metadata.set ("NumCueNotes", "1");
    metadata.set ("CueNote0TimeStamp", "0");
    metadata.set ("CueNote0Identifier", "1");
    metadata.set ("CueNote0Text", "a note");

    TemporaryFolder folder;
    const auto audio = makeTestAudio (2, 100);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const char* name : { "marked.wav", "marked.aiff" })
    {
        const auto file = folder.file (name);
        {
            auto* format = formats.findFormatForFileExtension (file.getFileExtension());
            auto out = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format->createWriterFor (out.get(), 48000.0, 2, 16, metadata, 0));
            ASSERT_NE (writer, nullptr) << name;
            out.release();
            writer->writeFromAudioSampleBuffer (audio, 0, 100);
        }
        const auto original = readBytes (file);
        std::unique_ptr<juce::AudioFormatReader> plain (formats.createReaderFor (file));
        ASSERT_NE (plain, nullptr) << name;
        ASSERT_GT (plain->metadataValues.size(), 0) << name << ": the plain file carries metadata";

        juce::FileInputStream in (file);
        const auto hidden = metadataChunkIds (in);
        ASSERT_TRUE (hidden.has_value()) << name;
        ASSERT_FALSE (hidden->empty()) << name;

        // Read in pieces of every size, the ids read as "JUNK" and every other byte as it is.
        auto expected = original;
        for (const auto at : *hidden)
            for (int i = 0; i < 4; ++i)
                expected[(std::size_t) at + (std::size_t) i] = (std::uint8_t) "JUNK"[i];
        for (const int piece : { 1, 3, 7, 64 })
        {
            auto view = openAudioChunksOnly (file);
            ASSERT_NE (view, nullptr) << name;
            EXPECT_EQ (readAll (*view, piece), expected) << name << " read " << piece << " bytes at a time";
        }

        auto view = openAudioChunksOnly (file);
        auto* format = formats.findFormatForFileExtension (file.getFileExtension());
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (view.release(), true));
        ASSERT_NE (reader, nullptr) << name;
        EXPECT_EQ (reader->metadataValues.size(), 0) << name << ": " << reader->metadataValues.getDescription();
        EXPECT_EQ (reader->lengthInSamples, 100) << name;
        juce::AudioBuffer<float> seen (2, 100), whole (2, 100);
        reader->read (&seen, 0, 100, 0, true, true);
        plain->read (&whole, 0, 100, 0, true, true);
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE (std::equal (seen.getReadPointer (c), seen.getReadPointer (c) + 100, whole.getReadPointer (c)))
                << name << ": channel " << c;
    }
}

TEST (SampleChunkView, AChunkLongerThanTheFileRefusesTheFile)
{
    // A WAV of 100 frames, then one more chunk of 8 bytes that declares some length.
    struct Case
    {
        const char* name;
        const char* id;
        std::uint32_t declared;
        bool opens;
    };
    const Case cases[] = {
        { "a LIST chunk of its own length", "LIST", 8, true },
        { "a LIST chunk one byte past the file", "LIST", 9, false },
        { "a smpl chunk of 1.2 GB", "smpl", 1263424842u, false },
    };
    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto file = writeSampleFile (folder.file ("chunk.wav"), makeTestAudio (1, 100), 48000.0);
        auto bytes = readBytes (file);
        bytes.insert (bytes.end(), c.id, c.id + 4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((std::uint8_t) (c.declared >> (8 * i)));
        bytes.resize (bytes.size() + 8, 0);
        writeBytes (file, bytes);
        EXPECT_EQ (openAudioChunksOnly (file) != nullptr, c.opens) << c.name;
    }
}
