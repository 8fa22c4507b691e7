// What JUCE's WAV and AIFF readers are let see of a file: a header the decoder wrote from the
// format it checked, then the file's audio, whatever else the file holds and wherever it stands.

#include "core/SampleChunkView.h"
#include "support/ChunkFiles.h"
#include "support/ReferencePcmDecode.h"
#include "support/SampleFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Drains the stream in reads of at most piece bytes, capped at the 64-byte buffer, and stops at
// the first read that returns zero or less. A caller varies piece to move the points where one
// read ends and the next begins.
Bytes readAll (juce::InputStream& in, int piece)
{
    Bytes bytes;
    std::uint8_t buffer[64];
    for (int got; (got = in.read (buffer, std::min (piece, (int) sizeof (buffer)))) > 0;)
        bytes.insert (bytes.end(), buffer, buffer + got);
    return bytes;
}

PcmChunkView viewOf (const juce::File& file, bool aiff, const std::function<bool()>& shouldExit = {})
{
    // A file that did not open is passed on as a null stream, so openPcmChunks is never given a
    // stream in a failed state.
    auto input = std::make_unique<juce::FileInputStream> (file);
    return openPcmChunks (input->openedOk() ? std::move (input) : nullptr,
                          aiff ? PcmContainer::aiff : PcmContainer::wav, shouldExit);
}

// A null stream comes straight back as a null reader, which lets callers chain this onto a view
// that was refused. Otherwise ownership passes to JUCE: the reader owns the stream on success, and
// the true argument has the format delete it when no reader can be made, so release() leaks
// nothing.
std::unique_ptr<juce::AudioFormatReader> readerFor (std::unique_ptr<juce::InputStream> stream, bool aiff)
{
    if (stream == nullptr)
        return nullptr;
    std::unique_ptr<juce::AudioFormat> format;
    if (aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    return std::unique_ptr<juce::AudioFormatReader> (format->createReaderFor (stream.release(), true));
}

juce::AudioBuffer<float> readWhole (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> audio ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// Samples are compared exactly, without a tolerance, since both sides come from the same JUCE
// reader class over the same audio bytes. The sizes must be checked first: std::equal takes its
// length from a alone and would run past a shorter b.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (! std::equal (a.getReadPointer (c), a.getReadPointer (c) + a.getNumSamples(), b.getReadPointer (c)))
            return false;
    return true;
}

// Metadata JUCE's readers parse: a LIST of INFO, a smpl chunk of no loops; a MARK and a COMT of one
// entry each.
std::vector<Chunk> riffMetadata()
{
    // The 6 is the little-endian length of "title" with its terminating zero, an even number, so
    // the INAM entry needs no padding inside the list.
    Bytes list = { 'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 6, 0, 0, 0, 't', 'i', 't', 'l', 'e', 0 };
    return { { "LIST", list, std::nullopt }, { "smpl", Bytes (36, 0), std::nullopt } };
}

std::vector<Chunk> aiffMetadata()
{
    Bytes mark = { 0, 1, 0, 1, 0, 0, 0, 10, 1, 'a' };
    Bytes comt = { 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 'x', 0 };
    return { { "MARK", mark, std::nullopt }, { "COMT", comt, std::nullopt } };
}
} // namespace

// Each file is built twice: once with metadata, and once as the bare format and audio that the
// view must reproduce. The file is then read directly and through the view, which must agree on
// the samples but not on the metadata.
TEST (SampleChunkView, JuceReadersSeeOnlyTheFormatAndTheAudioWhereverTheMetadataStands)
{
    constexpr int frames = 300;
    const auto fmt = fmtChunk (1, 2, 48000, 16);
    const Chunk data{ "data", pcm16Audio (2, frames, false), std::nullopt };
    const auto comm = commChunk (2, frames, 16, 48000);
    // Only AIFF-C files carry this chunk with its compression type. The view is expected to show
    // the shorter comm instead, because what it presents is plain AIFF.
    const auto commNone = commChunk (2, frames, 16, 48000, "NONE");
    const auto ssnd = ssndChunk (pcm16Audio (2, frames, true));
    const Chunk fver{ "FVER", { 0xA2, 0x80, 0x51, 0x40 }, std::nullopt };

    // Joins the two lists in either order and keeps the order within each, so the format still
    // precedes the audio.
    const auto around = [] (std::vector<Chunk> metadata, std::vector<Chunk> audio, bool before)
    {
        auto chunks = before ? metadata : audio;
        const auto& rest = before ? audio : metadata;
        chunks.insert (chunks.end(), rest.begin(), rest.end());
        return chunks;
    };
    struct Case
    {
        std::string name;
        Bytes file;
        // RF64 input is expected to come out as ordinary RIFF, so the container's own header is
        // rewritten too.
        Bytes seen; // the view, byte for byte
        bool aiff;
    };
    std::vector<Case> cases;
    for (const bool before : { true, false })
    {
        const std::string where = before ? ", metadata before the audio" : ", metadata after the audio";
        cases.push_back (
            { "RIFF", riffFile (around (riffMetadata(), { fmt, data }, before)), riffFile ({ fmt, data }), false });
        cases.push_back (
            { "RF64", rf64File (around (riffMetadata(), { fmt, data }, before)), riffFile ({ fmt, data }), false });
        cases.push_back ({ "AIFF", formFile ("AIFF", around (aiffMetadata(), { comm, ssnd }, before)),
                           formFile ("AIFF", { comm, ssnd }), true });
        auto aifc = around (aiffMetadata(), { commNone, ssnd }, before);
        // FVER goes to the front in both passes, so an AIFF-C file has a chunk to skip before its
        // COMM even when the other metadata follows the audio.
        aifc.insert (aifc.begin(), fver);
        // Big-endian integers are shown as plain AIFF, whatever the file's form.
        cases.push_back ({ "AIFF-C", formFile ("AIFC", aifc), formFile ("AIFF", { comm, ssnd }), true });
        // Names the four cases this pass has just added: indices 0 to 3 in the first pass, 4 to 7
        // in the second. The 4 must match the number of push_back calls above, or some names go
        // without their suffix or receive two.
        for (auto i = cases.size() - 4; i < cases.size(); ++i)
            cases[i].name += where;
    }

    TemporaryFolder folder;
    for (const auto& c : cases)
    {
        const auto file =
            writeSampleFile (folder.file (c.aiff ? "plain.aiff" : "plain.wav"), makeTestAudio (1, 2), 48000.0);
        writeBytes (file, c.file);
        auto plain = readerFor (std::make_unique<juce::FileInputStream> (file), c.aiff);
        ASSERT_NE (plain, nullptr) << c.name;
        // This is the control: JUCE does find metadata in the file when it reads it directly, so
        // the empty result through the view below means something.
        ASSERT_GT (plain->metadataValues.size(), 0) << c.name << ": the plain file carries metadata";

        // The RIFF header the view shows is 44 bytes: 12 for the form, 24 for the format chunk and
        // 8 for the data chunk's header. Reads of 3 and 7 bytes both cross from header to audio
        // within one call (bytes 42 to 44 and 42 to 48), and a read of 64 takes the whole header
        // and 20 bytes of audio. Every size needs a fresh view, as reading uses the stream up.
        for (const int piece : { 1, 3, 7, 64 })
        {
            auto view = viewOf (file, c.aiff);
            ASSERT_NE (view.stream, nullptr) << c.name;
            EXPECT_EQ (readAll (*view.stream, piece), c.seen) << c.name << ", read " << piece << " bytes at a time";
        }

        auto reader = readerFor (viewOf (file, c.aiff).stream, c.aiff);
        ASSERT_NE (reader, nullptr) << c.name;
        EXPECT_EQ (reader->metadataValues.size(), 0) << c.name << ": " << reader->metadataValues.getDescription();
        EXPECT_EQ (reader->lengthInSamples, frames) << c.name;
        EXPECT_TRUE (sameSamples (readWhole (*reader), readWhole (*plain))) << c.name;
    }
}

// Damage counts only where it keeps the walk from a usable format or audio chunk. The same
// overlong LIST is harmless after the audio but refuses the file when it stands before it, since
// the audio can then no longer be reached.
TEST (SampleChunkView, OnlyAFormatOrAudioChunkThatDoesNotFitRefusesTheFile)
{
    const auto fmt = fmtChunk (1, 1, 48000, 16);
    const Chunk data{ "data", pcm16Audio (1, 100, false), std::nullopt };
    const auto comm = commChunk (1, 100, 16, 48000);
    const auto ssnd = ssndChunk (pcm16Audio (1, 100, true));
    const auto zero = [] (const char* id) { return Chunk{ id, {}, std::nullopt }; };
    // The declared length is written in place of the real one, so a chunk can claim more than it
    // holds: 8 bytes declared as 9 at the end of a file reach one byte past it.
    const auto declaring = [] (const char* id, std::size_t bytes, std::uint32_t declared) {
        return Chunk{ id, Bytes (bytes, 0x41), declared };
    };
    const auto withTail = [] (Bytes bytes, std::size_t count)
    {
        bytes.resize (bytes.size() + count, 0x54);
        return bytes;
    };
    // Overwrites the little-endian length at bytes 4 to 7, which counts from byte 8. With 4 + 24
    // it covers the form type and the format chunk only, so the RIFF ends at byte 36, just where
    // the data chunk starts.
    const auto riffCovering = [] (Bytes bytes, std::uint32_t length)
    {
        for (int i = 0; i < 4; ++i)
            bytes[4 + (std::size_t) i] = (std::uint8_t) (length >> (8 * i));
        return bytes;
    };
    // The first 16 bytes stay valid and zeros follow, so a long format chunk is still expected to
    // be accepted.
    auto bigFmt = fmt;
    bigFmt.body.resize (70000, 0);
    auto shortFmt = fmt;
    shortFmt.body.resize (14);
    // A plain COMM body is 18 bytes, the last ten being the sample rate as an extended float.
    // Cutting it to 16 leaves that rate incomplete.
    auto shortComm = comm;
    shortComm.body.resize (16);
    auto offsetPastItsEnd = ssnd;
    // This is the lowest byte of the big-endian offset, which becomes at least 255, while the
    // chunk has only 200 bytes of audio (100 mono frames of 2 bytes).
    offsetPastItsEnd.body[3] = 0xFF;
    auto rf64WithoutDs64 = riffFile ({ fmt, data });
    std::memcpy (rf64WithoutDs64.data(), "RF64", 4);
    auto otherForm = riffFile ({ fmt, data });
    std::memcpy (otherForm.data() + 8, "AVI ", 4);

    struct Case
    {
        const char* name;
        Bytes file;
        bool aiff;
        int frames; // as JUCE's reader counts them through the view (at most those the file holds); 0: refused
    };
    // Where a data chunk declares more than the file has, the frames come from the bytes present:
    // 400 declared but 200 held gives 200 / 2 = 100.
    const Case cases[] = {
        { "a LIST after the audio, one byte past the file", riffFile ({ fmt, data, declaring ("LIST", 8, 9) }), false,
          100 },
        { "a smpl after the audio declaring 1.2 GB", riffFile ({ fmt, data, declaring ("smpl", 36, 1263424842u) }),
          false, 100 },
        { "128 bytes after the RIFF chunk", withTail (riffFile ({ fmt, data }), 128), false, 100 },
        { "zero-length chunks before the format and the audio",
          riffFile ({ zero ("LIST"), zero ("bext"), fmt, zero ("cue "), zero ("smpl"), zero ("abcd"), data }), false,
          100 },
        { "the audio before the format", riffFile ({ data, fmt }), false, 100 },
        { "a data chunk longer than the file", riffFile ({ fmt, declaring ("data", 200, 400) }), false, 100 },
        { "a format chunk of 70,000 bytes", riffFile ({ bigFmt, data }), false, 100 },
        { "a format chunk of 14 bytes", riffFile ({ shortFmt, data }), false, 0 },
        { "a format chunk past the file's end", riffFile ({ data, declaring ("fmt ", 16, 17) }), false, 0 },
        { "a LIST before the audio, past the file's end", riffFile ({ fmt, declaring ("LIST", 8, 9), data }), false,
          0 },
        { "no audio chunk", riffFile ({ fmt }), false, 0 },
        { "the audio outside the RIFF's length", riffCovering (riffFile ({ fmt, data }), 4 + 24), false, 0 },
        { "RF64 without ds64", rf64WithoutDs64, false, 0 },
        { "RIFF of another form", otherForm, false, 0 },
        { "AIFF with a MARK cut short after the audio", formFile ("AIFF", { comm, ssnd, declaring ("MARK", 4, 400) }),
          true, 100 },
        { "AIFF with 128 bytes after the FORM chunk", withTail (formFile ("AIFF", { comm, ssnd }), 128), true, 100 },
        { "AIFF whose SSND offset is 6", formFile ("AIFF", { comm, ssndChunk (pcm16Audio (1, 100, true), 6) }), true,
          100 },
        { "AIFF whose SSND offset lies past its end", formFile ("AIFF", { comm, offsetPastItsEnd }), true, 0 },
        { "AIFF with a COMM of 16 bytes", formFile ("AIFF", { shortComm, ssnd }), true, 0 },
    };
    TemporaryFolder folder;
    for (const auto& c : cases)
    {
        const auto file = folder.file (c.aiff ? "chunks.aiff" : "chunks.wav");
        writeBytes (file, c.file);
        auto reader = readerFor (viewOf (file, c.aiff).stream, c.aiff);
        EXPECT_EQ (reader != nullptr, c.frames > 0) << c.name;
        // The check above does not end the test, so a null reader has to be skipped here before it
        // is used; the remaining cases still run.
        if (reader == nullptr)
            continue;
        EXPECT_EQ (reader->lengthInSamples, c.frames) << c.name;
        // What the reader reads through the view is the file's own audio, sample for sample, wherever
        // the chunks stand (a file that holds less than it declares is the decoder's to refuse).
        const auto expected = referenceDecodePcm (c.file);
        if (expected.succeeded())
        {
            // The reader's output is wrapped as a successful decode because
            // differenceFromReference compares decode results. An empty string from it means no
            // difference.
            auto read = std::make_shared<DecodedSampleAsset>();
            read->buffer = readWhole (*reader);
            read->sampleRate = reader->sampleRate;
            const auto difference = differenceFromReference ({ read, SampleDecodeError::none, {} }, expected);
            EXPECT_TRUE (difference.empty()) << c.name << ": " << difference;
        }
    }
}

TEST (SampleChunkView, TheWalkStopsWhenAskedToExit)
{
    TemporaryFolder folder;
    const auto file = folder.file ("asked.wav");
    writeBytes (file, riffFile ({ fmtChunk (1, 1, 48000, 16), { "data", pcm16Audio (1, 100, false), std::nullopt } }));
    int asked = 0;
    // The counter starts at 0 and is raised before the comparison, so this callback never asks to
    // stop. It only records that the walk consulted it, and the walk must finish without error.
    EXPECT_EQ (viewOf (file, false, [&asked] { return ++asked < 0; }).error, SampleDecodeError::none);
    EXPECT_GT (asked, 0);
    const auto stopped = viewOf (file, false, [] { return true; });
    // Being stopped has its own error, distinct from a refusal of the file, and leaves no stream
    // behind.
    EXPECT_EQ (stopped.error, SampleDecodeError::cancelled);
    EXPECT_EQ (stopped.stream, nullptr);
}

TEST (SampleChunkView, AFileCutWhileItsAudioIsReadIsNoticed)
{
    // JUCE's readers fill a short read with silence; the view notes it, so the decode fails.
    TemporaryFolder folder;
    const auto file = folder.file ("cut.wav");
    // The whole file is 44 + 2,000 = 2,044 bytes, already in the minimal form the view shows, so
    // an uncut read must return exactly as many bytes as the file has.
    const auto whole = riffFile ({ fmtChunk (1, 1, 48000, 16), { "data", pcm16Audio (1, 1000, false), std::nullopt } });
    writeBytes (file, whole);
    for (const bool cut : { false, true })
    {
        // The view has to be opened before the cut, so that its header promises all 1,000 frames.
        // Cut to 1,000 bytes, the file then holds only 956 bytes of audio.
        auto view = viewOf (file, false);
        ASSERT_NE (view.stream, nullptr);
        if (cut) // in place: the view's open file sees it
            std::filesystem::resize_file (file.getFullPathName().toStdString(), 1000);
        const auto seen = readAll (*view.stream, 64);
        // Asked only after the stream has been drained, since the shortfall shows up when a read
        // reaches the missing bytes.
        EXPECT_EQ (view.stream->fellShort(), cut);
        EXPECT_EQ (seen.size() == whole.size(), ! cut);
        // Puts the full contents back, so that each pass opens its view on a whole file whatever
        // the order of the passes.
        writeBytes (file, whole);
    }
}
