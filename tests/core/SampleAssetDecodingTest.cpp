// Decoding sample files made here with JUCE's writers: every format in mono and stereo, each
// limit and refusal with its message, compressed streams that end before their headers say, the
// budget taken as the audio is read, the clean-up of non-finite samples, the identity against
// known digests (also when the file changes under the decoder) and the waveform overview.

#include "core/SampleDecoding.h"
#include "support/FlacFixtures.h"
#include "support/SampleFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The largest difference between the decoded audio and the source, over every channel and frame.
float largestError (const juce::AudioBuffer<float>& decoded, const juce::AudioBuffer<float>& source)
{
    // The loops follow the source's size, so the decoded buffer needs at least as many channels
    // and frames; more than that would go unnoticed here.
    float error = 0.0f;
    for (int c = 0; c < source.getNumChannels(); ++c)
        for (int f = 0; f < source.getNumSamples(); ++f)
            error = std::max (error, std::fabs (decoded.getSample (c, f) - source.getSample (c, f)));
    return error;
}

// The largest absolute sample value over all channels.
float peakOf (const juce::AudioBuffer<float>& audio)
{
    return audio.getMagnitude (0, audio.getNumSamples());
}

// resize_file needs a file that exists, so it is created first. The added bytes read as zeros, and
// where the file system supports sparse files they take almost no disk space, which keeps a 512
// MiB case cheap.
void makeSparseFile (const juce::File& file, std::uintmax_t bytes)
{
    file.create();
    std::filesystem::resize_file (file.getFullPathName().toStdString(), bytes);
}

using Bytes = std::vector<std::uint8_t>;

// The offset of the first chunk named so; fails the test when there is none.
std::size_t find (const Bytes& bytes, const char* name)
{
    // Compares four bytes at each position without walking the chunks, so the first match anywhere
    // in the file counts.
    const auto at = std::search (bytes.begin(), bytes.end(), name, name + 4);
    EXPECT_NE (at, bytes.end()) << "no " << name;
    return (std::size_t) (at - bytes.begin());
}

// Overwrites count bytes in place, lowest byte first, and never grows the vector: at + count must
// lie within it. The value 0x1234 with a count of 2 becomes 34 12.
void putLittle (Bytes& bytes, std::size_t at, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + (std::size_t) i] = (std::uint8_t) (value >> (8 * i));
}

// The same with the highest byte first, as AIFF stores its numbers: 1,000,000 with a count of 4
// becomes 00 0F 42 40.
void putBig (Bytes& bytes, std::size_t at, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + (std::size_t) i] = (std::uint8_t) (value >> (8 * (count - 1 - i)));
}

// Rewrites the header of a file written by JUCE's writers so that it claims frames: only the
// fields that say how long the audio is change, everything else stays as written.
void claimFrames (const juce::File& file, std::uint64_t frames, int frameBytes)
{
    // frameBytes is the size of one frame over all channels. Only WAV and AIFF use it, since their
    // chunk sizes are in bytes; FLAC and Ogg store the length in frames.
    auto bytes = readBytes (file);
    const auto extension = file.getFileExtension();
    if (extension == ".wav")
        putLittle (bytes, find (bytes, "data") + 4, frames * (std::uint64_t) frameBytes, 4);
    else if (extension == ".aiff")
    {
        // The frame count sits 10 bytes into COMM, after the name (4), the size (4) and the
        // channel count (2). The SSND size also counts the 8 bytes of offset and block size ahead
        // of the audio, so 1,000,000 frames of 2 bytes give 2,000,008.
        putBig (bytes, find (bytes, "COMM") + 10, frames, 4);
        putBig (bytes, find (bytes, "SSND") + 4, 8 + frames * (std::uint64_t) frameBytes, 4);
    }
    else if (extension == ".flac")
    {
        // setFlacTotalFrames changes the file itself. Returning here keeps the write at the end
        // from putting the old bytes back over it.
        setFlacTotalFrames (file, frames);
        return;
    }
    else if (extension == ".ogg")
    {
        // The length is the last page's granule position less the first audio page's. A short
        // file has one audio page holding its two packets: it becomes two pages, the first with
        // the first packet (which only primes the decoder: granule 0), the last with the second
        // packet and the claim. A page: 27 header bytes, byte 26 lacing bytes, then their sum.
        std::size_t last = 0;
        // Steps from page to page, adding up each page's lacing bytes to find where the next
        // begins. When fewer than 27 bytes are left the loop stops, and last is the start of the
        // final page.
        for (std::size_t next = 0; next + 27 <= bytes.size();)
        {
            last = next;
            next = last + 27 + bytes[last + 26];
            for (std::size_t i = 0; i < bytes[last + 26]; ++i)
                next += bytes[last + 27 + i];
        }
        EXPECT_EQ (bytes[last + 26], 2) << "two packets of under 255 bytes in the last page";
        // A packet of under 255 bytes has a single lacing byte, which is its length. With two such
        // bytes after the 27 of the header, the packets' data begins at offset 29.
        const std::size_t firstPacket = bytes[last + 27], secondPacket = bytes[last + 28];
        // Both new pages start from this copy, so they keep the stream's serial number; addPage
        // then overwrites the fields that differ between them.
        const Bytes header (bytes.begin() + (std::ptrdiff_t) last, bytes.begin() + (std::ptrdiff_t) last + 27);
        const auto body = bytes.begin() + (std::ptrdiff_t) last + 29;
        bytes.resize (last);
        // Appends one page holding one packet. The page's offset is taken before anything is
        // added, since the fields are then written relative to it.
        const auto addPage = [&bytes, &header] (std::uint8_t type, std::uint64_t granule, std::uint32_t sequence,
                                                std::size_t packetSize, Bytes::const_iterator packet)
        {
            const auto page = bytes.size();
            bytes.insert (bytes.end(), header.begin(), header.end());
            bytes[page + 5] = type;
            putLittle (bytes, page + 6, granule, 8);
            putLittle (bytes, page + 18, sequence, 4);
            // The checksum is defined over the page with its own field set to zero, so the field
            // is cleared here and filled in only once the packet is in place.
            putLittle (bytes, page + 22, 0, 4);
            bytes[page + 26] = 1;
            bytes.push_back ((std::uint8_t) packetSize);
            bytes.insert (bytes.end(), packet, packet + (std::ptrdiff_t) packetSize);
            putLittle (bytes, page + 22, oggPageCrc (bytes.data() + page, bytes.size() - page), 4);
        };
        const Bytes packets (body, body + (std::ptrdiff_t) (firstPacket + secondPacket));
        std::uint32_t sequence = 0;
        // Reads the old page's sequence number, stored lowest byte first in bytes 18 to 21, by
        // starting from the top byte.
        for (int i = 3; i >= 0; --i)
            sequence = sequence << 8 | header[18 + (std::size_t) i];
        // The first page takes over the old sequence number and the second takes the next one, so
        // the numbering has no gap. Type 4 marks the end of the stream and so belongs to the
        // second page alone.
        addPage (0, 0, sequence, firstPacket, packets.begin());
        addPage (4, frames, sequence + 1, secondPacket, packets.begin() + (std::ptrdiff_t) firstPacket);
    }
    writeBytes (file, bytes);
}

// A budget that notes each share a decode asked for and the most it held of it at once.
struct WatchedBudget
{
    // The limit is in bytes, as are the shares and the peak.
    explicit WatchedBudget (std::int64_t limit) : budget (limit) {}

    // The function returned holds a pointer to this object, so the object must stay where it is
    // for as long as a decode may call it.
    SampleMemoryReserver reserver()
    {
        return [this] (std::int64_t bytes)
        {
            // Noted before the budget answers, so a share that was refused is in the list too. The
            // tests for tight budgets rely on this.
            asked.push_back (bytes);
            auto share = budget.reserve (bytes);
            // Read while the new share is held. The use rises only when a share is reserved, so
            // the highest value is seen here even if the share goes back straight after.
            peak = std::max (peak, budget.usedBytes());
            return share;
        };
    }

    SampleMemoryBudget budget;
    // Bytes asked for, in order, whether granted or not.
    std::vector<std::int64_t> asked;
    std::int64_t peak = 0;
};

// Has to match the block the decoder reserves when a FLAC gives no length: for stereo floats one
// block is 65,536 * 2 * 4 = 524,288 bytes.
constexpr std::int64_t decodeBlockFrames = 65536;
} // namespace

TEST (SampleAssetDecoding, ReadsEveryFormatInMonoAndStereo)
{
    struct Case
    {
        const char* fileName;
        int channels;
        double sampleRate;
        // A 16-bit step is 1 / 32768, so 1 / 16384 allows two steps for rounding and scaling. A
        // negative value marks a lossy format, whose samples are not compared with the source.
        float tolerance; // lossless formats give the 16-bit values back
    };
    const Case cases[] = {
        { "mono.wav", 1, 48000.0, 1.0f / 16384.0f },
        { "stereo.wav", 2, 44100.0, 1.0f / 16384.0f },
        { "mono.aiff", 1, 48000.0, 1.0f / 16384.0f },
        { "stereo.aif", 2, 96000.0, 1.0f / 16384.0f },
        { "mono.flac", 1, 48000.0, 1.0f / 16384.0f },
        { "stereo.flac", 2, 44100.0, 1.0f / 16384.0f },
        { "mono.ogg", 1, 44100.0, -1.0f },
        { "stereo.ogg", 2, 48000.0, -1.0f },
    };
    TemporaryFolder folder;
    for (auto& c : cases)
    {
        const auto source = makeTestAudio (c.channels, 4000);
        const auto file = writeSampleFile (folder.file (c.fileName), source, c.sampleRate);
        const auto result = decodeSampleFile (file);
        // An ASSERT, because the asset is dereferenced next and a failed decode has none.
        ASSERT_TRUE (result.succeeded()) << c.fileName << ": " << result.message;

        const auto& asset = *result.asset;
        EXPECT_EQ (asset.buffer.getNumChannels(), c.channels) << c.fileName;
        EXPECT_EQ (asset.buffer.getNumSamples(), 4000) << c.fileName;
        EXPECT_EQ (asset.sampleRate, c.sampleRate) << c.fileName;
        EXPECT_EQ (asset.fileName, juce::String (c.fileName));
        // A SHA-256 digest has 32 bytes, which makes 64 hexadecimal digits.
        EXPECT_EQ (asset.sha256.length(), 64) << c.fileName;
        EXPECT_EQ (asset.sha256, asset.sha256.toLowerCase()) << c.fileName;
        // Vorbis does not give the source samples back, so for it the test asks only for a peak
        // above half of full scale, which silence or badly scaled audio would miss.
        if (c.tolerance > 0.0f)
            EXPECT_LE (largestError (asset.buffer, source), c.tolerance) << c.fileName;
        else
            EXPECT_GT (peakOf (asset.buffer), 0.5f) << c.fileName << ": the lossy file decodes to sound";
    }
}

TEST (SampleAssetDecoding, ReadsFlacOfEverySampleWidth)
{
    // Each sample is shifted to the top of 32 bits and scaled by 1 / 0x7FFFFFFF, whatever its width.
    struct Case
    {
        int channels, bits;
        // Follows the width: two steps for 8 bits (1 / 128 each) and for 12 bits (1 / 2048 each),
        // about five for 20 bits. 24 and 32 bits share a value because a float keeps only 24
        // significant bits.
        float tolerance;
    };
    const Case cases[] = { { 1, 8, 1.0f / 64.0f }, { 2, 8, 1.0f / 64.0f }, { 2, 12, 1.0f / 1024.0f },
                           { 1, 20, 1.0e-5f },     { 2, 24, 1.0e-6f },     { 2, 32, 1.0e-6f } };
    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        // 70,001 frames make the decoder carry on past one block of 65,536 at each width.
        const auto source = makeNoisyTestAudio (c.channels, 70001);
        const auto result =
            decodeSampleFile (writeFlacThroughLibFlac (folder.file ("width.flac"), source, 44100, c.bits));
        ASSERT_TRUE (result.succeeded()) << c.bits << " bits: " << result.message;
        ASSERT_EQ (result.asset->buffer.getNumChannels(), c.channels);
        ASSERT_EQ (result.asset->buffer.getNumSamples(), 70001);
        EXPECT_LE (largestError (result.asset->buffer, source), c.tolerance) << c.bits << " bits";
        // Catches a wrong shift on its own: 12-bit samples treated as 16-bit ones would come out
        // 16 times too quiet.
        EXPECT_GT (peakOf (result.asset->buffer), 0.65f) << c.bits << " bits: the level is kept";
    }
}

TEST (SampleAssetDecoding, RefusesEachLimitWithItsCodeAndMessage)
{
    using Maker = std::function<juce::File (const TemporaryFolder&)>;
    // The arguments are captured by value, since the Maker runs later, in the loop, when this
    // call's parameters are gone. No file is written until its case's turn comes.
    auto wav = [] (const char* name, int channels, double rate, int frames, int bits = 16)
    {
        return Maker ([=] (const TemporaryFolder& folder)
                      { return writeSampleFile (folder.file (name), makeTestAudio (channels, frames), rate, bits); });
    };
    // Written as .wav and then renamed, so the content is a good WAV file and the name is the only
    // reason left to refuse it.
    auto wavNamed = [] (const char* name)
    {
        return Maker (
            [=] (const TemporaryFolder& folder)
            {
                const auto written = writeSampleFile (folder.file ("written.wav"), makeTestAudio (1, 100), 48000.0);
                written.moveFileTo (folder.file (name));
                return folder.file (name);
            });
    };
    auto bytes = [] (const char* name, std::vector<std::uint8_t> content)
    {
        return Maker (
            [=] (const TemporaryFolder& folder)
            {
                writeBytes (folder.file (name), content);
                return folder.file (name);
            });
    };
    auto flac = [] (const char* name, int channels, int bits)
    {
        return Maker (
            [=] (const TemporaryFolder& folder)
            { return writeFlacThroughLibFlac (folder.file (name), makeTestAudio (channels, 100), 48000, bits); });
    };
    // The content is all zeros and so has no RIFF header. A file of an allowed size therefore gets
    // through the size check and fails on its format.
    auto sparse = [] (const char* name, std::uintmax_t size)
    {
        return Maker (
            [=] (const TemporaryFolder& folder)
            {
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
    // 512 * 1024 * 1024 bytes. The limit itself is allowed: a file of this size gets the format
    // error, and one byte more gets the size error.
    constexpr std::uintmax_t limit = 536870912;
    // The numeric limits are tested on both sides: 3,999 and 4,000 Hz, 768,000 and 768,001 Hz,
    // 11,520,000 and 11,520,001 frames. Moving a limit in the decoder means moving both of its
    // cases. The long files are mono at 8 bits, which keeps them near 11.5 MB.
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
        { "three FLAC channels", flac ("three.flac", 3, 16), SampleDecodeError::channels,
          "Only bounded mono or stereo samples are supported" },
        { "eight FLAC channels", flac ("eight.flac", 8, 24), SampleDecodeError::channels,
          "Only bounded mono or stereo samples are supported" },
        { "2,000 Hz", wav ("low.wav", 1, 2000.0, 100), SampleDecodeError::sampleRate,
          "Sample rate is outside the supported range" },
        { "3,999 Hz", wav ("below.wav", 1, 3999.0, 100), SampleDecodeError::sampleRate,
          "Sample rate is outside the supported range" },
        { "768,001 Hz", wav ("above.wav", 2, 768001.0, 100), SampleDecodeError::sampleRate,
          "Sample rate is outside the supported range" },
        { "no frames", wav ("silent.wav", 1, 48000.0, 0), SampleDecodeError::empty, "The sample file holds no audio" },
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
        // The file is made here, in a folder used by this case alone, so names cannot clash
        // between cases.
        const auto result = decodeSampleFile (c.make (folder));
        EXPECT_EQ (result.error, c.error) << c.name << ": " << result.message;
        EXPECT_EQ (result.message, juce::String (c.message)) << c.name;
        // An asset and an error exclude each other: there is an asset exactly when the error is
        // none.
        EXPECT_EQ (result.asset != nullptr, c.error == SampleDecodeError::none) << c.name;
    }
}

TEST (SampleAssetDecoding, RefusesAHeaderThatClaimsMoreFramesThanTheFileCanHold)
{
    // Each file is a few frames long and its header claims many more, within the frame limit. The
    // readers would pad the missing frames with silence; nothing may be allocated for them.
    struct Case
    {
        const char* fileName;
        int channels;
        int bits;
        int framesWritten;
        std::uint64_t framesClaimed;
        // The honest files go through claimFrames as well, with the number of frames they hold. If
        // the rewriting itself spoiled a file, these cases would show it.
        bool refused;
    };
    const Case cases[] = {
        // 76 bytes claiming 92,160,000 bytes of data: 11,520,000 stereo 32-bit frames.
        { "lying.wav", 2, 32, 4, 11520000, true },
        { "lying.aiff", 1, 16, 10, 1000000, true },
        { "lying.flac", 1, 16, 100, 11000000, true },
        { "lying.ogg", 1, 16, 100, 11500000, true },
        // Headers that tell the truth pass, in every format.
        { "honest.wav", 2, 32, 4, 4, false },
        { "honest.aiff", 1, 16, 10, 10, false },
        { "honest.flac", 1, 16, 100, 100, false },
        { "honest.ogg", 1, 16, 100, 100, false },
    };
    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto file =
            writeSampleFile (folder.file (c.fileName), makeTestAudio (c.channels, c.framesWritten), 48000.0, c.bits);
        // Bytes per frame over all channels: 2 * 32 / 8 = 8 for lying.wav, so its claim of
        // 11,520,000 frames becomes 92,160,000 bytes.
        claimFrames (file, c.framesClaimed, c.channels * c.bits / 8);
        // Vorbis carries its code books in the file: at most 2,048 frames per byte still makes 100
        // frames' worth of file too small for the claim.
        if (c.refused && file.getFileExtension() == ".ogg")
        {
            // Guards the case itself: at 2,048 frames per byte, a claim of 11,500,000 is out of
            // reach only for a file of at most 5,615 bytes. Should the written file grow past
            // that, this line says so before the decode is judged.
            ASSERT_GT (c.framesClaimed, (std::uint64_t) file.getSize() * 2048) << c.fileName;
        }

        const auto result = decodeSampleFile (file);
        if (c.refused)
        {
            EXPECT_EQ (result.error, SampleDecodeError::shortOfHeader) << c.fileName << ": " << result.message;
            EXPECT_EQ (result.message, "The sample file holds less audio than its header says") << c.fileName;
            EXPECT_EQ (result.asset, nullptr) << c.fileName;
        }
        else
        {
            // An ASSERT, because the next line dereferences the asset.
            ASSERT_TRUE (result.succeeded()) << c.fileName << ": " << result.message;
            EXPECT_EQ (result.asset->buffer.getNumSamples(), c.framesWritten) << c.fileName;
        }
    }
}

TEST (SampleAssetDecoding, ACompressedStreamThatEndsBeforeItsHeaderIsRefusedAndGivesBackTheShareOfItsClaim)
{
    // Each header claims more than its stream holds, up to the frame limit, within what the file's
    // size allows. The claim's share is taken before anything is decoded, as a WAV's is: in a budget
    // that holds it the decoder finds the stream's end and gives it all back; in one a byte short of
    // it the file is refused for memory before a frame is read.
    struct Case
    {
        const char* fileName;
        int channels;
        int frames;
        std::uint64_t framesClaimed;
    };
    // Besides claims at the frame limit there are two near misses: 4,001 frames for a stream of
    // 4,000, and 49,024 for one of 48,000. A check that let small shortfalls pass would fail on
    // these.
    const Case cases[] = {
        { "lying.flac", 1, 4000, 11520000 },        { "lying-stereo.flac", 2, 4000, 11520000 },
        { "a-frame-short.flac", 2, 4000, 4001 },    { "lying.ogg", 1, 48000, 11520000 },
        { "lying-stereo.ogg", 2, 48000, 11520000 }, { "a-page-short.ogg", 1, 48000, 48000 + 1024 },
    };
    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto file =
            writeSampleFile (folder.file (c.fileName), makeNoisyTestAudio (c.channels, c.frames), 48000.0);
        // The two formats keep their length in different places: FLAC in its header, Ogg in the
        // granule position of its last page.
        const bool flac = file.hasFileExtension ("flac");
        if (flac)
            setFlacTotalFrames (file, c.framesClaimed);
        else
            setLastOggGranule (file, c.framesClaimed);
        // The most frames a file of this size may claim. Dividing first drops any part left over:
        // 11,520,000 frames need 176 * 12 = 2,112 bytes of FLAC or 2,813 * 2 = 5,626 bytes of Ogg.
        // A smaller file would be refused by its size, and the end of the stream would never be
        // put to the test.
        const auto mostFramesForSize = flac ? file.getSize() / 12 * 65536 : file.getSize() / 2 * 4096;
        ASSERT_LE (c.framesClaimed, (std::uint64_t) mostFramesForSize) << c.fileName << " is refused before decoding";

        // Four bytes for each float sample: 46,080,000 for the mono claim at the limit and
        // 92,160,000 for the stereo one. The cast comes first, so the product is formed in 64
        // bits.
        const auto claimBytes = (std::int64_t) c.framesClaimed * c.channels * 4;
        // The budget holds the claim and not a byte more, so any further share taken on top of it
        // would be refused and the error would be memory instead of shortOfHeader.
        WatchedBudget watched (claimBytes);
        const auto result = decodeSampleFile (file, watched.reserver());
        EXPECT_EQ (result.error, SampleDecodeError::shortOfHeader) << c.fileName << ": " << result.message;
        EXPECT_EQ (result.message, "The sample file holds less audio than its header says") << c.fileName;
        EXPECT_EQ (result.asset, nullptr) << c.fileName;
        EXPECT_EQ (watched.peak, claimBytes) << c.fileName << ": the claim, taken once";
        // Checked while result is still alive: the refusal itself gives the memory back, not the
        // end of the result's life.
        EXPECT_EQ (watched.budget.usedBytes(), 0) << c.fileName << ": every share went back";

        WatchedBudget tight (claimBytes - 1);
        const auto refused = decodeSampleFile (file, tight.reserver());
        EXPECT_EQ (refused.error, SampleDecodeError::memory) << c.fileName << ": " << refused.message;
        // A single entry shows that after the refusal the decoder does not try again with a
        // smaller share.
        EXPECT_EQ (tight.asked, std::vector<std::int64_t> ({ claimBytes })) << c.fileName;
        EXPECT_EQ (tight.budget.usedBytes(), 0) << c.fileName;
    }
}

TEST (SampleAssetDecoding, AFlacWithNoLengthInItsHeaderIsReadToItsEndWithinTheFrameLimit)
{
    TemporaryFolder folder;
    const auto source = makeNoisyTestAudio (2, 70001);
    // Two files are written from the same audio, and only one has its length removed, so the other
    // can serve as the reference.
    const auto known = writeSampleFile (folder.file ("known.flac"), source, 44100.0);
    const auto unknown = writeSampleFile (folder.file ("unknown.flac"), source, 44100.0);
    setFlacTotalFrames (unknown, 0);

    // 1 GiB, far more than this audio needs, so the budget only records and refuses nothing.
    WatchedBudget watched (std::int64_t{ 1 } << 30);
    const auto result = decodeSampleFile (unknown, watched.reserver());
    ASSERT_TRUE (result.succeeded()) << result.message;
    const auto& buffer = result.asset->buffer;
    // An ASSERT, since the comparison below reads 70,001 samples from each channel without
    // checking bounds.
    ASSERT_EQ (buffer.getNumSamples(), 70001);
    const auto reference = decodeSampleFile (known);
    ASSERT_TRUE (reference.succeeded()) << reference.message;
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (std::equal (buffer.getReadPointer (c), buffer.getReadPointer (c) + 70001,
                                 reference.asset->buffer.getReadPointer (c)))
            << "channel " << c << " differs from the same stream with its length given";
    // With no length to go by, the decoder asks for 524,288 bytes per block. The 70,001 frames
    // fill one block and put 4,465 frames in a second, hence two equal requests.
    EXPECT_EQ (watched.asked, std::vector<std::int64_t> (2, decodeBlockFrames * 2 * 4)) << "a block's share at a time";
    // The two blocks reserved 1,048,576 bytes and the audio needs 560,008, so 488,568 go back to
    // the budget once the end is known.
    EXPECT_EQ (result.asset->memory.bytes(), 70001 * 2 * 4) << "the share shrinks to the audio kept";
    EXPECT_EQ (watched.budget.usedBytes(), 70001 * 2 * 4);

    // Past the frame limit the stream is refused as too long; with no frames, likewise.
    const auto tooLong = folder.file ("too-long.flac");
    {
        // Writing the same silent block 250 times makes 250 * 46,080 = 11,520,000 frames without
        // holding them all in memory. The single frame written after the loop takes the stream
        // over the limit.
        juce::AudioBuffer<float> silence (1, 46080);
        silence.clear();
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The writer owns the output stream. The enclosing braces matter: destroying the writer
        // finishes the file, and only then may its header be changed below.
        std::unique_ptr<juce::AudioFormatWriter> writer (formats.findFormatForFileExtension ("flac")->createWriterFor (
            new juce::FileOutputStream (tooLong), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        for (int block = 0; block < 250; ++block) // 11,520,000 frames
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (silence, 0, 46080));
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (silence, 0, 1));
    }
    setFlacTotalFrames (tooLong, 0);
    // A header with no length says nothing about whether there is audio, so the decoder learns
    // that this file is empty only by reading the stream.
    const auto empty = writeSampleFile (folder.file ("empty.flac"), juce::AudioBuffer<float> (1, 0), 48000.0);
    setFlacTotalFrames (empty, 0);
    const struct
    {
        juce::File file;
        SampleDecodeError error;
        const char* message;
    } refusals[] = {
        { tooLong, SampleDecodeError::frames, "Decoded sample exceeds the configured frame limit" },
        { empty, SampleDecodeError::empty, "The sample file holds no audio" },
    };
    for (const auto& refusal : refusals)
    {
        // Each file gets a new budget, so the zero at the end speaks for this decode alone,
        // including the blocks taken before the frame limit was passed.
        WatchedBudget budget (std::int64_t{ 1 } << 30);
        const auto refused = decodeSampleFile (refusal.file, budget.reserver());
        EXPECT_EQ (refused.error, refusal.error) << refusal.file.getFileName() << ": " << refused.message;
        EXPECT_EQ (refused.message, refusal.message);
        EXPECT_EQ (budget.budget.usedBytes(), 0) << refusal.file.getFileName();
    }
}

TEST (SampleAssetDecoding, ACompressedFileTakesTheShareOfItsLengthBeforeDecodingAndKeepsExactlyItsAudio)
{
    // Three blocks of audio: a file whose header gives its length asks for all of it at once, so
    // one that cannot fit is refused before a block is decoded.
    constexpr int frames = 140001;
    // 1,120,008 bytes: two channels of four-byte floats.
    constexpr std::int64_t audioBytes = (std::int64_t) frames * 2 * 4;
    for (const char* name : { "long.ogg", "long.flac" })
    {
        SCOPED_TRACE (name);
        TemporaryFolder folder;
        const auto file = writeSampleFile (folder.file (name), makeNoisyTestAudio (2, frames), 48000.0);

        // The spare 1,000 bytes are far less than a block, so a decoder that reserved more on top
        // of its audio would be refused.
        WatchedBudget roomy (audioBytes + 1000);
        const auto kept = decodeSampleFile (file, roomy.reserver());
        ASSERT_TRUE (kept.succeeded()) << kept.message;
        EXPECT_EQ (kept.asset->memory.bytes(), audioBytes);
        EXPECT_EQ (roomy.budget.usedBytes(), audioBytes);
        // One request for the full length, where a stream without a length would give one entry
        // per block.
        EXPECT_EQ (roomy.asked, std::vector<std::int64_t> ({ audioBytes }));

        // One byte short: refused with the memory message, having asked for no more.
        WatchedBudget tight (audioBytes - 1);
        // The share would fit all but the last byte, so a decoder that reserved block by block
        // would get through most of the file before it failed.
        const auto refused = decodeSampleFile (file, tight.reserver());
        EXPECT_EQ (refused.error, SampleDecodeError::memory) << refused.message;
        EXPECT_EQ (refused.message, "Decoded samples would exceed the configured memory limit");
        EXPECT_EQ (tight.asked, std::vector<std::int64_t> ({ audioBytes }));
        EXPECT_EQ (tight.budget.usedBytes(), 0);
    }
}

TEST (SampleAssetDecoding, TakesItsShareOfTheMemoryBudgetBeforeReadingAndKeepsIt)
{
    TemporaryFolder folder;
    const auto file = writeSampleFile (folder.file ("stereo.wav"), makeTestAudio (2, 1000), 48000.0);
    // One copy takes 1,000 * 2 * 4 = 8,000 bytes, so 10,000 has room for one and not for two.
    // Declared before the results, the budget outlives the shares their assets hold.
    SampleMemoryBudget budget (10000);
    const auto reserve = [&budget] (std::int64_t bytes) { return budget.reserve (bytes); };

    // Not const, because the asset is released further down to see its share come back.
    auto first = decodeSampleFile (file, reserve);
    ASSERT_TRUE (first.succeeded()) << first.message;
    EXPECT_EQ (first.asset->memory.bytes(), 1000 * 2 * 4);
    EXPECT_EQ (budget.usedBytes(), 8000);

    // A second copy would pass the limit: refused before any audio is read.
    const auto second = decodeSampleFile (file, reserve);
    EXPECT_EQ (second.error, SampleDecodeError::memory);
    EXPECT_EQ (second.message, "Decoded samples would exceed the configured memory limit");
    // Still the first copy's 8,000: a refused request leaves the budget as it was.
    EXPECT_EQ (budget.usedBytes(), 8000);

    first.asset.reset();
    EXPECT_EQ (budget.usedBytes(), 0) << "the share goes back with the asset";
    // The same file that was refused a moment ago now fits, so the memory given back can be used
    // again.
    EXPECT_TRUE (decodeSampleFile (file, reserve).succeeded());
}

TEST (SampleAssetDecoding, MakesNonFiniteSamplesZero)
{
    TemporaryFolder folder;
    juce::AudioBuffer<float> source (2, 4);
    // Saved at 32 bits, which JUCE's WAV writer stores as floats. Integer samples could not carry
    // a NaN or an infinity into the file.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float left[] = { nan, 0.5f, inf, -0.25f };
    const float right[] = { -inf, 0.75f, 1.0f, nan };
    source.copyFrom (0, 0, left, 4);
    source.copyFrom (1, 0, right, 4);
    const auto file = writeSampleFile (folder.file ("float.wav"), source, 48000.0, 32);

    const auto result = decodeSampleFile (file);
    ASSERT_TRUE (result.succeeded()) << result.message;
    // Only the non-finite samples become zero. Their neighbours are compared exactly, which works
    // because values such as 0.5 and -0.25 have an exact float form.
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
    // The helper lays these bytes out itself, so the recorded digest does not depend on what
    // JUCE's writer puts in a header.
    writeBytes (file, makePcm16WavBytes (8000, { 0, 1000, -1000, 0, 500 }));
    const auto result = decodeSampleFile (file);
    ASSERT_TRUE (result.succeeded()) << result.message;
    // The digest covers the header as well as the samples, so any change to the helper's layout
    // needs a new value here.
    EXPECT_EQ (result.asset->sha256, "c42052a700f992d93bcfa6611f57b61ade665f023cfecee129d552383e420134");
    EXPECT_EQ (result.asset->buffer.getNumSamples(), 5);
    // 16-bit samples are divided by 32,768, so 1,000 becomes about 0.0305.
    EXPECT_FLOAT_EQ (result.asset->buffer.getSample (0, 1), 1000.0f / 32768.0f);

    // The FIPS 180 example, and a hash that cannot vouch for the bytes it read.
    const auto abc = folder.file ("abc.bin");
    writeBytes (abc, { 'a', 'b', 'c' });
    EXPECT_EQ (hashFileSha256 (abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The second argument is the number of bytes the caller expects. Three matches the file; with
    // four the result is an empty string, as it is for a file that does not exist.
    EXPECT_EQ (hashFileSha256 (abc, 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ (hashFileSha256 (abc, 4), "");
    EXPECT_EQ (hashFileSha256 (folder.file ("none.bin")), "");
}

// The file is changed while its hash is read, after its audio was decoded from the same open
// file: the decode reads it again from a fresh open when the open file's identity moved, so its
// audio and its hash always describe one file's bytes; a file that changes at every open fails.
TEST (SampleAssetDecoding, AFileChangedWhileItIsReadGivesTheAudioAndHashOfOneFile)
{
    const auto bytesA = makePcm16WavBytes (8000, { 0, 1000, -1000, 0, 500 });
    // Only the last sample differs, 501 instead of 500, so that one sample tells which version was
    // decoded.
    const auto bytesB = makePcm16WavBytes (8000, { 0, 1000, -1000, 0, 501 }); // the same size
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&, const TemporaryFolder&)> change;
        // With 1 the second open finds a quiet file and the decode succeeds; with 3 no open does.
        int changedOpens; // the first opens that see the change made while they read
        int opens;        // the opens the decode makes
        int lastSample;   // of the audio that lands; 0: none does
    };
    const auto path = [] (const juce::File& file) { return file.getFullPathName().toStdString(); };
    // Puts the old modification time back after the write, so neither the size nor that time gives
    // the change away.
    const auto rewriteKeepingTimes = [&] (const juce::File& file, const TemporaryFolder&)
    {
        const auto modified = std::filesystem::last_write_time (path (file));
        writeBytesInPlace (file, bytesB);
        std::filesystem::last_write_time (path (file), modified);
    };
    // The appended byte lies after the audio, so the samples stay the same but the file's hash
    // does not, and the file must be opened again. The case that changes at every open shows the
    // bound: the decoder gives up after three.
    const Case cases[] = {
        { "unchanged", [] (auto&, auto&) {}, 0, 1, 500 },
        { "a byte appended", [] (auto& file, auto&) { file.appendData ("x", 1); }, 1, 2, 500 },
        { "rewritten in place with the same size and modification time", rewriteKeepingTimes, 1, 2, 501 },
        { "rewritten at every open", rewriteKeepingTimes, 3, 3, 0 },
        { "another file of the same size and modification time renamed over it",
          [&] (const juce::File& file, const TemporaryFolder& folder)
          {
              // The second file gets the modification time of the first before it is moved over
              // it. The path then names a different file, alike in size and time.
              const auto other = folder.file ("other.wav");
              writeBytes (other, bytesB);
              std::filesystem::last_write_time (path (other), std::filesystem::last_write_time (path (file)));
              ASSERT_TRUE (other.moveFileTo (file));
          },
          1, 2, 501 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder folder;
        const auto file = folder.file ("moving.wav");
        writeBytes (file, bytesA);

        int opens = 0, changed = 0;
        SampleDecodeProgress progress;
        // Called once for each open, which makes the count both a result to check and the pace for
        // the changes below.
        progress.opened = [&opens] (const SampleFileIdentity&) { ++opens; };
        progress.checking = [&] (SampleDecodeStage stage)
        {
            // The stage may be reported more than once in one open, so changed < opens allows a
            // single change per open. The other bound ends the changes: with changedOpens at 1,
            // the first open makes changed 1, and in the second 1 < 1 is false.
            if (stage == SampleDecodeStage::hashing && changed < opens && changed < c.changedOpens)
            {
                ++changed;
                waitUntilAChangeWouldShow (file);
                c.change (file, folder);
            }
        };
        const auto result = decodeSampleFile (file, {}, {}, progress);
        EXPECT_EQ (opens, c.opens);
        // No audio is expected here, so the checks on the asset are skipped. The error is the one
        // for a damaged file, with no code of its own.
        if (c.lastSample == 0)
        {
            EXPECT_EQ (result.asset, nullptr);
            EXPECT_EQ (result.error, SampleDecodeError::format);
            EXPECT_EQ (result.message, "Sample format is unsupported or the file is damaged");
            continue;
        }
        ASSERT_TRUE (result.succeeded()) << result.message;
        // The file is hashed again after the decode, so a digest kept from an open that was given
        // up would not match.
        EXPECT_EQ (result.asset->sha256, hashFileSha256 (file)) << "the file as it is now";
        // Frame 4 is the one sample in which the two versions differ.
        EXPECT_EQ (result.asset->buffer.getSample (0, 4), (float) c.lastSample / 32768.0f);
    }
}

TEST (SampleAssetDecoding, OverviewBucketsCoverEveryFrameAndEveryChannel)
{
    // 100 frames: each bucket still holds a frame; the first covers frame 0, the last frame 99.
    juce::AudioBuffer<float> shortRamp (1, 100);
    // A rising ramp gives each frame a value of its own, so a bucket's values show which frames it
    // covers.
    for (int f = 0; f < 100; ++f)
        shortRamp.setSample (0, f, (float) f / 100.0f);
    const auto few = computeSampleOverview (shortRamp);
    EXPECT_EQ (few[0], (SampleOverviewPair{ 0.0f, 0.0f }));
    // The comparison can be exact, because 99 / 100 in float rounds to the same value as the
    // literal 0.99f.
    EXPECT_EQ (few[511], (SampleOverviewPair{ 0.99f, 0.99f }));
    // With 512 buckets for 100 frames, neighbouring buckets repeat a frame. Equal minimum and
    // maximum show that none of them reaches into the next one.
    for (int i = 0; i < sampleOverviewPairs; ++i)
        EXPECT_EQ (few[(size_t) i].minimum, few[(size_t) i].maximum) << "bucket " << i << " holds one frame";

    // 1,024 frames of a rising ramp: bucket i holds frames 2i and 2i + 1.
    juce::AudioBuffer<float> ramp (1, 1024);
    for (int f = 0; f < 1024; ++f)
        ramp.setSample (0, f, (float) f);
    // Two frames per bucket, so the last one, 511, must give 1022 and 1023. A frame skipped or
    // counted twice at a border would change a pair.
    const auto even = computeSampleOverview (ramp);
    for (int i = 0; i < sampleOverviewPairs; ++i)
        EXPECT_EQ (even[(size_t) i], (SampleOverviewPair{ (float) (2 * i), (float) (2 * i + 1) })) << i;

    // Minimum and maximum run over both channels.
    juce::AudioBuffer<float> stereo (2, 700);
    stereo.clear();
    for (int f = 0; f < 700; ++f)
    {
        stereo.setSample (0, f, 0.5f);
        stereo.setSample (1, f, -0.25f);
    }
    for (auto& pair : computeSampleOverview (stereo))
        EXPECT_EQ (pair, (SampleOverviewPair{ -0.25f, 0.5f }));

    juce::AudioBuffer<float> silence (2, 300);
    silence.clear();
    for (auto& pair : computeSampleOverview (silence))
        EXPECT_EQ (pair, (SampleOverviewPair{}));
    // A buffer with no channels and no frames is allowed too and gives the same pairs as silence.
    for (auto& pair : computeSampleOverview (juce::AudioBuffer<float>()))
        EXPECT_EQ (pair, (SampleOverviewPair{}));
}

TEST (SampleAssetDecoding, DecodedFileCarriesItsOverview)
{
    TemporaryFolder folder;
    const auto source = makeTestAudio (2, 2048);
    const auto result = decodeSampleFile (writeSampleFile (folder.file ("overview.flac"), source, 48000.0));
    ASSERT_TRUE (result.succeeded()) << result.message;
    // Computed again from the decoded buffer, not from the source, so the stored overview must
    // describe the very samples the asset holds.
    EXPECT_EQ (result.asset->overview, computeSampleOverview (result.asset->buffer));
    // A bucket spans 2,048 / 512 = 4 frames here. Different ends in the first one show that the
    // overview was filled in and not left at its default.
    EXPECT_LT (result.asset->overview[0].minimum, result.asset->overview[0].maximum);
}
