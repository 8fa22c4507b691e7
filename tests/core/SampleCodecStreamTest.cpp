// Codec streams that go wrong part-way: an input that stops giving bytes before its end (a drive
// unplugged, a share gone) ends the stream as unreadable wherever it stops, where libFLAC's aborted
// state once answered every call with success and spun the decode thread for good; and a FLAC
// frame whose header disagrees with the stream's STREAMINFO ends it as damaged.

#include "core/SampleDecoding.h"
#include "core/SampleStreams.h"
#include "support/FlacFixtures.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The bytes up to stopAt, then nothing more, though the input is not exhausted.
class StallingInput final : public juce::InputStream
{
public:
    StallingInput (std::vector<std::uint8_t> bytesIn, std::int64_t stopAtIn)
        : bytes (std::move (bytesIn)), stopAt (stopAtIn)
    {
    }

    int read (void* destination, int count) override
    {
        const auto n = std::clamp<std::int64_t> (std::min<std::int64_t> (stopAt, size()) - position, 0, count);
        std::memcpy (destination, bytes.data() + position, (size_t) n);
        position += n;
        return (int) n;
    }
    bool isExhausted() override { return position >= size(); }
    void stopHere() { stopAt = position; }
    juce::int64 getTotalLength() override { return size(); }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 to) override
    {
        position = std::clamp<juce::int64> (to, 0, size());
        return true;
    }

private:
    std::int64_t size() const { return (std::int64_t) bytes.size(); }

    std::vector<std::uint8_t> bytes;
    std::int64_t stopAt;
    std::int64_t position = 0;
};

SampleDecodeResult decodeFlacBytes (std::vector<std::uint8_t> bytes, std::int64_t stopAt)
{
    return decodeWithin10Seconds (
        [&bytes, stopAt]
        {
            auto stream = openFlacStream (std::make_unique<StallingInput> (std::move (bytes), stopAt));
            if (stream == nullptr)
                return SampleDecodeResult{ nullptr, SampleDecodeError::format, messageFor (SampleDecodeError::format) };
            return decodeCodecStream (*stream, maxDecodedSampleFrames);
        });
}

std::int64_t bytesOfFirstFrames (const FlacPieces& pieces, std::size_t frames)
{
    return std::accumulate (pieces.frames.begin(), pieces.frames.begin() + (std::ptrdiff_t) frames,
                            (std::int64_t) pieces.head.size(),
                            [] (std::int64_t sum, const auto& frame) { return sum + (std::int64_t) frame.size(); });
}
} // namespace

TEST (SampleCodecStream, AFlacInputThatStopsGivingBytesEndsTheDecodeAsUnreadable)
{
    const auto pieces = encodeFlacPieces (makeNoisyTestAudio (2, 12 * 4096), 48000, 16);
    ASSERT_EQ (pieces.frames.size(), 12u);
    const auto whole = bytesOfFirstFrames (pieces, 12);
    struct Case
    {
        const char* name;
        std::int64_t stopAt;
    };
    const Case cases[] = {
        { "right after the metadata", bytesOfFirstFrames (pieces, 0) },
        { "between two frames", bytesOfFirstFrames (pieces, 5) },
        { "inside a frame's header", bytesOfFirstFrames (pieces, 5) + 3 },
        { "inside a frame's audio", bytesOfFirstFrames (pieces, 5) + 200 },
        { "one byte short of the end", whole - 1 },
    };
    for (const auto& c : cases)
    {
        const auto result = decodeFlacBytes (pieces.joined(), c.stopAt);
        EXPECT_EQ (result.error, SampleDecodeError::read) << c.name << ": " << result.message;
        EXPECT_EQ (result.message, "The sample decoder could not read all frames") << c.name;
    }

    const auto result = decodeFlacBytes (pieces.joined(), whole);
    ASSERT_TRUE (result.succeeded()) << "an input that gives every byte: " << result.message;
    EXPECT_EQ (result.asset->buffer.getNumSamples(), 12 * 4096);
}

TEST (SampleCodecStream, AnOggInputThatStopsGivingBytesEndsTheDecodeAsUnreadable)
{
    // vorbisfile reads the stream's last pages to find its length when it opens, so the input
    // stops only once the stream has opened, after the first frames were decoded.
    TemporaryFolder folder;
    const auto bytes = readBytes (writeSampleFile (folder.file ("a.ogg"), makeNoisyTestAudio (2, 200000), 48000.0));
    for (const int framesFirst : { 0, 50000 })
    {
        const auto result = decodeWithin10Seconds (
            [&]
            {
                auto input = std::make_unique<StallingInput> (bytes, (std::int64_t) bytes.size());
                auto* stallable = input.get();
                auto stream = openVorbisStream (std::move (input));
                EXPECT_NE (stream, nullptr);
                if (stream == nullptr)
                    return SampleDecodeResult{};
                juce::AudioBuffer<float> start (2, std::max (framesFirst, 1));
                if (framesFirst > 0)
                {
                    EXPECT_EQ (stream->read (start.getArrayOfWritePointers(), framesFirst), framesFirst);
                }
                stallable->stopHere();
                return decodeCodecStream (*stream, maxDecodedSampleFrames);
            });
        EXPECT_EQ (result.error, SampleDecodeError::read) << framesFirst << " frames first: " << result.message;
        EXPECT_EQ (result.message, "The sample decoder could not read all frames") << framesFirst;
    }
}

// While vorbisfile opens a stream it searches back from the end for its last page. An input that
// stops giving bytes there is a failed read: taken as the stream's end, it gave a shorter stream
// as whole, or sent the search back for ever, reading again from the same place.
TEST (SampleCodecStream, AnOggInputThatStopsWhileTheStreamOpensEndsTheOpening)
{
    TemporaryFolder folder;
    const auto bytes = readBytes (writeSampleFile (folder.file ("a.ogg"), makeNoisyTestAudio (2, 200000), 48000.0));
    const auto size = (std::int64_t) bytes.size();
    for (const auto stopAt : { std::int64_t{ 0 }, std::int64_t{ 100 }, size / 2, size - 5000, size - 1 })
    {
        const auto result = decodeWithin10Seconds (
            [&]
            {
                auto stream = openVorbisStream (std::make_unique<StallingInput> (bytes, stopAt));
                if (stream == nullptr)
                    return SampleDecodeResult{ nullptr, SampleDecodeError::format, {} };
                return decodeCodecStream (*stream, maxDecodedSampleFrames);
            });
        EXPECT_FALSE (result.succeeded()) << "stopped at byte " << stopAt << " of " << size;
    }
}

TEST (SampleCodecStream, AFlacFrameWhoseHeaderDisagreesWithStreamInfoIsDamaged)
{
    // The stream's metadata and first frames come from one encoding, the frames from `from` on
    // from another of the same length in another shape: every frame is whole and passes its own
    // checks, and only the disagreement with STREAMINFO is wrong.
    struct Shape
    {
        int channels;
        unsigned rate;
        int bits;
    };
    struct Case
    {
        const char* name;
        Shape stream, frames;
        std::size_t from;
        SampleDecodeError error;
    };
    const Case cases[] = {
        { "mono stream, stereo frames", { 1, 48000, 16 }, { 2, 48000, 16 }, 0, SampleDecodeError::damaged },
        { "stereo stream, a mono frame later", { 2, 48000, 16 }, { 1, 48000, 16 }, 3, SampleDecodeError::damaged },
        { "16-bit stream, 24-bit frames", { 2, 48000, 16 }, { 2, 48000, 24 }, 0, SampleDecodeError::damaged },
        { "24-bit stream, an 8-bit frame later", { 1, 48000, 24 }, { 1, 48000, 8 }, 3, SampleDecodeError::damaged },
        { "48 kHz stream, 44.1 kHz frames", { 2, 48000, 16 }, { 2, 44100, 16 }, 0, SampleDecodeError::damaged },
        { "44.1 kHz stream, a 96 kHz frame later", { 1, 44100, 16 }, { 1, 96000, 16 }, 3, SampleDecodeError::damaged },
        { "frames of the stream's own shape", { 2, 48000, 16 }, { 2, 48000, 16 }, 3, SampleDecodeError::none },
    };
    constexpr int frames = 6 * 4096;
    for (const auto& c : cases)
    {
        auto spliced = encodeFlacPieces (makeNoisyTestAudio (c.stream.channels, frames), c.stream.rate, c.stream.bits);
        const auto other =
            encodeFlacPieces (makeNoisyTestAudio (c.frames.channels, frames), c.frames.rate, c.frames.bits);
        ASSERT_EQ (spliced.frames.size(), other.frames.size()) << c.name;
        std::copy (other.frames.begin() + (std::ptrdiff_t) c.from, other.frames.end(),
                   spliced.frames.begin() + (std::ptrdiff_t) c.from);
        TemporaryFolder folder;
        const auto file = folder.file ("spliced.flac");
        writeBytes (file, spliced.joined());

        SampleMemoryBudget budget (std::int64_t{ 1 } << 30);
        auto result = decodeSampleFile (file, [&budget] (std::int64_t bytes) { return budget.reserve (bytes); });
        EXPECT_EQ (result.error, c.error) << c.name << ": " << result.message;
        EXPECT_EQ (result.message, messageFor (c.error)) << c.name;
        if (c.error != SampleDecodeError::none)
        {
            EXPECT_EQ (result.message, "The sample file is damaged") << c.name;
        }
        result.asset.reset();
        EXPECT_EQ (budget.usedBytes(), 0) << c.name;
    }
}
