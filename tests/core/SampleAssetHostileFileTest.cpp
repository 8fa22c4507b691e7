// Sample files made to break the decoder: FLAC metadata that changes the stream's shape after the
// decoder sized its buffers, metadata the codec cannot read, chained Ogg streams whose links
// disagree. Each is refused with a message, nothing written outside the buffers (run under ASan),
// and the budget is whole again.

#include "core/SampleDecoding.h"
#include "support/ChunkFiles.h"
#include "support/FlacFixtures.h"
#include "support/ResidentMemory.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
struct Decoded
{
    SampleDecodeResult result;
    std::int64_t heldAfterwards = 0;
};

Decoded decodeWithBudget (const juce::File& file)
{
    SampleMemoryBudget budget (std::int64_t{ 1 } << 30);
    Decoded decoded;
    decoded.result = decodeSampleFile (file, [&budget] (std::int64_t bytes) { return budget.reserve (bytes); });
    decoded.result.asset.reset();
    decoded.heldAfterwards = budget.usedBytes();
    return decoded;
}
} // namespace

TEST (SampleAssetHostileFile, AFlacWhoseSecondStreamInfoChangesTheStreamIsRefused)
{
    struct Case
    {
        const char* name;
        int channels, frames, bits;
        StreamInfoChange change;
    };
    const Case cases[] = {
        { "mono becomes stereo", 1, 5000, 16, { .channels = 2 } },
        { "stereo becomes 8 channels", 2, 5000, 16, { .channels = 8 } },
        { "922 bytes, 16 becomes 24 bits", 1, 443, 16, { .bitsPerSample = 24 } },
        { "8 bits become 32", 2, 3000, 8, { .bitsPerSample = 32 } },
        { "48 kHz becomes 4 kHz", 1, 3000, 16, { .sampleRate = 4000 } },
        { "a copy that changes nothing", 2, 3000, 16, {} },
    };
    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto file = folder.file ("crafted.flac");
        writeFlacThroughLibFlac (file, makeNoisyTestAudio (c.channels, c.frames), 48000, c.bits);
        writeBytes (file, withSecondStreamInfo (readBytes (file), c.change));

        const auto decoded = decodeWithBudget (file);
        EXPECT_EQ (decoded.result.error, SampleDecodeError::format) << c.name << " (" << file.getSize() << " bytes)";
        EXPECT_EQ (decoded.result.message, "Sample format is unsupported or the file is damaged") << c.name;
        EXPECT_EQ (decoded.heldAfterwards, 0) << c.name;
    }
}

TEST (SampleAssetHostileFile, AChainedOggStreamWhoseLinksDifferIsRefused)
{
    struct Case
    {
        const char* name;
        int secondChannels;
        double secondRate;
        SampleDecodeError error;
    };
    const Case cases[] = {
        { "mono then stereo", 2, 48000.0, SampleDecodeError::format },
        { "mono then 44.1 kHz", 1, 44100.0, SampleDecodeError::format },
        { "two mono links alike", 1, 48000.0, SampleDecodeError::none },
    };
    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        auto bytes = readBytes (writeSampleFile (folder.file ("first.ogg"), makeNoisyTestAudio (1, 20000), 48000.0));
        const auto second = readBytes (
            writeSampleFile (folder.file ("second.ogg"), makeNoisyTestAudio (c.secondChannels, 30000), c.secondRate));
        bytes.insert (bytes.end(), second.begin(), second.end());
        const auto file = folder.file ("chained.ogg");
        writeBytes (file, bytes);

        const auto decoded = decodeWithBudget (file);
        EXPECT_EQ (decoded.result.error, c.error) << c.name << ": " << decoded.result.message;
        EXPECT_EQ (decoded.heldAfterwards, 0) << c.name;
    }
}

TEST (SampleAssetHostileFile, DamagedEmptyAndUntoldFilesSayWhatIsWrong)
{
    using Bytes = std::vector<std::uint8_t>;
    using Harm = std::function<void (const juce::File&)>;
    struct Case
    {
        const char* name;
        const char* fileName;
        int frames;
        Harm harm;
        SampleDecodeError error;
        const char* message;
    };
    const auto onBytes = [] (std::function<void (Bytes&)> change)
    {
        return Harm (
            [change] (const juce::File& file)
            {
                auto bytes = readBytes (file);
                change (bytes);
                writeBytes (file, bytes);
            });
    };
    const auto flipAnAudioByte = onBytes ([] (Bytes& bytes) { bytes[bytes.size() * 3 / 4] ^= 0x55; });
    const auto cut = onBytes ([] (Bytes& bytes) { bytes.resize (bytes.size() * 3 / 4); });
    const auto removeAMiddlePage = onBytes (
        [] (Bytes& bytes)
        {
            // Pages start with "OggS"; an audio page from the middle goes.
            std::vector<std::size_t> pages;
            for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
                if (bytes[i] == 'O' && bytes[i + 1] == 'g' && bytes[i + 2] == 'g' && bytes[i + 3] == 'S')
                    pages.push_back (i);
            ASSERT_GT (pages.size(), 5u);
            const auto middle = pages.size() / 2;
            bytes.erase (bytes.begin() + (std::ptrdiff_t) pages[middle],
                         bytes.begin() + (std::ptrdiff_t) pages[middle + 1]);
        });
    const auto lastGranule = [] (std::uint64_t granule)
    { return Harm ([granule] (const juce::File& file) { setLastOggGranule (file, granule); }); };
    const auto nothing = [] (const juce::File&) {};
    const Case cases[] = {
        { "a FLAC frame that fails its check", "crc.flac", 70001, flipAnAudioByte, SampleDecodeError::damaged,
          "The sample file is damaged" },
        { "an Ogg page that fails its check", "crc.ogg", 400000, flipAnAudioByte, SampleDecodeError::damaged,
          "The sample file is damaged" },
        { "an Ogg page removed", "hole.ogg", 400000, removeAMiddlePage, SampleDecodeError::damaged,
          "The sample file is damaged" },
        { "a FLAC cut short", "cut.flac", 70001, cut, SampleDecodeError::shortOfHeader,
          "The sample file holds less audio than its header says" },
        { "an empty FLAC", "empty.flac", 0, nothing, SampleDecodeError::empty, "The sample file holds no audio" },
        { "an empty Ogg", "empty.ogg", 0, nothing, SampleDecodeError::empty, "The sample file holds no audio" },
        { "an Ogg whose last page says 0", "zero.ogg", 70001, lastGranule (0), SampleDecodeError::lengthUntold,
          "The sample file does not tell how long its audio is" },
        { "an Ogg whose last page says -1", "unset.ogg", 70001, lastGranule (~std::uint64_t{ 0 }),
          SampleDecodeError::lengthUntold, "The sample file does not tell how long its audio is" },
    };
    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto file = writeSampleFile (folder.file (c.fileName), makeNoisyTestAudio (2, c.frames), 48000.0);
        c.harm (file);

        const auto decoded = decodeWithBudget (file);
        EXPECT_EQ (decoded.result.error, c.error) << c.name << ": " << decoded.result.message;
        EXPECT_EQ (decoded.result.message, c.message) << c.name;
        EXPECT_EQ (decoded.heldAfterwards, 0) << c.name;
    }
}

TEST (SampleAssetHostileFile, WhateverSurroundsTheAudioOfAWavTheAudioPlays)
{
    // Found by the sample fuzzer and by hand: JUCE's WAV reader allocates a smpl chunk by its
    // declared length and walks as many loops as that length holds; in an RF64 file it goes on past
    // the audio to whatever follows. Bytes after the RIFF chunk, zero-length chunks before the
    // audio and a chunk cut short after it refused honest files. One second of mono audio each time,
    // which must decode to the samples of the same audio alone.
    constexpr int frames = 48000;
    const auto fmt = fmtChunk (1, 1, 48000, 16);
    const Chunk data{ "data", pcm16Audio (1, frames, false), std::nullopt };
    const auto zero = [] (const char* id) { return Chunk{ id, {}, std::nullopt }; };
    const auto loops = [] (std::uint32_t declared, std::size_t bytes)
    {
        // smpl: seven fields, then the loop count, the sampler data's length and the loops.
        Bytes body (bytes, 0);
        for (int i = 0; i < 4; ++i)
            body[28 + (std::size_t) i] = (std::uint8_t) (0x7FFFFFFFu >> (8 * i));
        return Chunk{ "smpl", body, declared };
    };
    const auto cutShort = [] (Bytes bytes)
    {
        bytes.resize (bytes.size() - 20);
        return bytes;
    };
    const auto zeroLengthChunks = [] (int count)
    {
        // The headers of count chunks of no length, 8 bytes each, put as they are.
        Bytes headers ((std::size_t) count * 8, 0);
        for (std::size_t at = 0; at < headers.size(); at += 8)
            std::memcpy (headers.data() + at, "LIST", 4);
        return Chunk{ "", std::move (headers), std::nullopt };
    };
    const auto withId3Tag = [] (Bytes bytes)
    {
        Bytes tag (128, 0);
        const std::string fields = "TAGA title                         An artist";
        std::copy (fields.begin(), fields.end(), tag.begin());
        tag[127] = 13; // genre
        bytes.insert (bytes.end(), tag.begin(), tag.end());
        return bytes;
    };
    struct Case
    {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        { "RF64 with a smpl of 0x48000000 bytes and 0x7FFFFFFF loops after the audio",
          rf64File ({ fmt, data, loops (0x48000000u, 60) }) },
        { "a smpl after the audio declaring 1.2 GB", riffFile ({ fmt, data, loops (1263424842u, 44) }) },
        { "a smpl after the audio one byte longer than the file", riffFile ({ fmt, data, loops (37, 36) }) },
        { "an ID3v1 tag after the RIFF chunk", withId3Tag (riffFile ({ fmt, data })) },
        { "zero-length LIST, bext, cue and smpl before fmt",
          riffFile ({ zero ("LIST"), zero ("bext"), zero ("cue "), zero ("smpl"), fmt, data }) },
        { "zero-length LIST, bext, cue and smpl before data",
          riffFile ({ fmt, zero ("LIST"), zero ("bext"), zero ("cue "), zero ("smpl"), data }) },
        { "a LIST at the end cut short",
          cutShort (riffFile ({ fmt, data, { "LIST", Bytes (40, 'L'), std::nullopt } })) },
        // The walk stops at the audio, so what follows costs nothing however many: a tenth of the
        // count before it, since the file's hash costs by its bytes.
        { "400,000 zero-length chunks after the audio", riffFile ({ fmt, data, zeroLengthChunks (400000) }) },
        { "4,000,000 zero-length chunks before the audio", riffFile ({ zeroLengthChunks (4000000), fmt, data }) },
    };
    TemporaryFolder folder;
    const auto plainFile = folder.file ("plain.wav");
    writeBytes (plainFile, riffFile ({ fmt, data }));
    const auto plain = decodeSampleFile (plainFile);
    ASSERT_TRUE (plain.succeeded()) << plain.message;
    ASSERT_EQ (plain.asset->buffer.getNumSamples(), frames);

    for (const auto& c : cases)
    {
        const auto file = folder.file ("around.wav");
        writeBytes (file, c.file);
        const bool measured = ResidentMemory::measurable();
        ResidentMemory::resetPeak();
        const auto before = ResidentMemory::now();
        SampleMemoryBudget budget (std::int64_t{ 1 } << 30);
        auto decoded = decodeSampleFile (file, [&budget] (std::int64_t bytes) { return budget.reserve (bytes); });
        const auto added = ResidentMemory::peak() - before;
        ASSERT_TRUE (decoded.succeeded()) << c.name << ": " << decoded.message;
        const auto& buffer = decoded.asset->buffer;
        ASSERT_EQ (buffer.getNumSamples(), frames) << c.name;
        EXPECT_TRUE (std::equal (buffer.getReadPointer (0), buffer.getReadPointer (0) + frames,
                                 plain.asset->buffer.getReadPointer (0)))
            << c.name << ": the audio is the file's own";
        decoded.asset.reset();
        EXPECT_EQ (budget.usedBytes(), 0) << c.name;
        if (measured)
        {
            EXPECT_LT (added, 16 << 20) << c.name << ": the decode made that much memory resident";
        }
    }

    // The fuzzer's 33 bytes whose iXML chunk JUCE's XML parser read past the end of its buffer:
    // there is no format chunk.
    const auto file = folder.file ("ixml.wav");
    writeBytes (file,
                { 0x52, 0x49, 0x46, 0x46, 0x80, 0x03, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x69, 0x58, 0x4d, 0x4c, 0xec,
                  0xec, 0xfb, 0xfb, 0xfb, 0xe5, 0x91, 0xab, 0xbc, 0xfb, 0x03, 0x00, 0x00, 0x57, 0xfb, 0xfb, 0x7f });
    EXPECT_EQ (decodeWithBudget (file).result.error, SampleDecodeError::format);
}

TEST (SampleAssetHostileFile, LyingMetadataChunksAreNeverParsedAndTheAudioPlays)
{
    // Found by the sample fuzzer: JUCE's AIFF reader takes a MARK or COMT chunk's count of entries
    // (up to 65,535) from its first two bytes and reads that many past the chunk's end (a 40-byte
    // file held the decode thread for 1.9 s), and reads a cate chunk's tags past the end of its
    // buffer. The decoder uses no metadata: such chunks never reach JUCE's readers, and the file's
    // audio plays. A whole AIFF of 100 frames comes first, then the chunk, its count and as
    // many bytes as it declares.
    struct Case
    {
        const char* name;
        char id[5];
        std::uint16_t count;    // its first two bytes
        std::uint32_t declared; // the chunk's length, all of it in the file
    };
    const Case cases[] = {
        { "COMT of 65,535 notes in 2 bytes", "COMT", 65535, 2 },
        { "MARK of 65,535 cues in 2 bytes", "MARK", 65535, 2 },
        { "COMT of 3 notes in 25 bytes", "COMT", 3, 25 },
        { "cate of 51 bytes of tags", "cate", 0x4141, 55 }, // its last tag starts at its last byte
        { "cate of no bytes", "cate", 0, 2 },
    };
    TemporaryFolder folder;
    const auto audio = makeTestAudio (1, 100);
    const auto plain = decodeSampleFile (writeSampleFile (folder.file ("plain.aiff"), audio, 48000.0));
    ASSERT_TRUE (plain.succeeded()) << plain.message;
    for (const auto& c : cases)
    {
        const auto file = writeSampleFile (folder.file ("notes.aiff"), audio, 48000.0);
        auto bytes = readBytes (file);
        const auto putBigEndian = [&bytes] (std::uint32_t value, int size)
        {
            for (int i = size - 1; i >= 0; --i)
                bytes.push_back ((std::uint8_t) (value >> (8 * i)));
        };
        bytes.insert (bytes.end(), c.id, c.id + 4);
        putBigEndian (c.declared, 4);
        putBigEndian (c.count, 2);
        bytes.resize (bytes.size() + c.declared - 2, 'A');
        const auto form = (std::uint32_t) bytes.size() - 8;
        for (int i = 0; i < 4; ++i)
            bytes[4 + (std::size_t) i] = (std::uint8_t) (form >> (8 * (3 - i)));
        writeBytes (file, bytes);

        const auto decoded = decodeSampleFile (file);
        ASSERT_TRUE (decoded.succeeded()) << c.name << ": " << decoded.message;
        const auto& buffer = decoded.asset->buffer;
        ASSERT_EQ (buffer.getNumSamples(), 100) << c.name;
        EXPECT_TRUE (std::equal (buffer.getReadPointer (0), buffer.getReadPointer (0) + 100,
                                 plain.asset->buffer.getReadPointer (0)))
            << c.name << ": the audio is the file's own";
    }

    // The fuzzer's 101 bytes whose cate chunk JUCE read past its buffer. Its COMM chunk declares
    // 2,816 frames of 8-bit mono, its SSND chunk 16 MB with the audio 256 bytes past its start,
    // beyond the file's end: the file cannot hold what its header says.
    const auto file = folder.file ("cate.aiff");
    writeBytes (file,
                { 0x46, 0x4f, 0x52, 0x4d, 0x00, 0x00, 0x04, 0xde, 0x41, 0x49, 0x46, 0x46, 0x43, 0x4f, 0x4d, 0x4d, 0x00,
                  0x00, 0x00, 0x12, 0x00, 0x01, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x08, 0x40, 0x0e, 0xac, 0x44, 0xd2, 0x16,
                  0x00, 0x00, 0x00, 0x00, 0x63, 0x61, 0x74, 0x65, 0x00, 0x00, 0x00, 0x00, 0x53, 0x53, 0x4e, 0x44, 0x01,
                  0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xeb, 0x00, 0x00, 0x7e, 0x00,
                  0x00, 0x00, 0x04, 0x00, 0x00, 0x04, 0xb8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02,
                  0x0e, 0x05, 0xfe, 0xff, 0xff, 0xff, 0x92, 0x09, 0x2b, 0xa8, 0x7e, 0xf6, 0x52, 0x59, 0x4f, 0x49 });
    const auto cate = decodeWithBudget (file);
    EXPECT_EQ (cate.result.error, SampleDecodeError::shortOfHeader);
    EXPECT_EQ (cate.result.message, "The sample file holds less audio than its header says");
    EXPECT_EQ (cate.heldAfterwards, 0);
}
