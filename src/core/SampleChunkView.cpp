#include "core/SampleChunkView.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace vemla::orvek
{
namespace
{
// The fields JUCE's readers take from a format chunk lie in its first 40 bytes (an AIFF-C COMM's
// compression type in its first 22); a longer body is passed on cut to this length.
constexpr std::uint32_t mostFormatBytes = 1024;
constexpr std::uint32_t fewestFmtBytes = 16;  // format tag .. bits per sample
constexpr std::uint32_t fewestCommBytes = 18; // channels .. the 80-bit sample rate
constexpr int chunksBetweenExitChecks = 4096;

bool isId (const char* bytes, const char* id)
{
    return std::memcmp (bytes, id, 4) == 0;
}

std::uint32_t littleEndian32 (const char* bytes)
{
    return juce::ByteOrder::littleEndianInt (bytes);
}
std::uint32_t bigEndian32 (const char* bytes)
{
    return juce::ByteOrder::bigEndianInt (bytes);
}

// Reads small pieces at scattered positions through one block: a chunk header costs a copy, not
// three system calls.
class BlockReader
{
public:
    BlockReader (juce::InputStream& source, std::int64_t sourceBytes) : in (source), totalBytes (sourceBytes) {}

    bool read (std::int64_t at, void* destination, int bytes)
    {
        if (at < 0 || bytes > blockBytes || at + bytes > totalBytes)
            return false;
        if (at < start || at + bytes > start + held)
        {
            start = at;
            held = in.setPosition (at) ? std::max (in.read (block.data(), blockBytes), 0) : 0;
            if (held < bytes)
                return false;
        }
        std::memcpy (destination, block.data() + (at - start), (size_t) bytes);
        return true;
    }

private:
    static constexpr int blockBytes = 1 << 16;
    juce::InputStream& in;
    std::int64_t totalBytes;
    std::vector<char> block = std::vector<char> ((size_t) blockBytes);
    std::int64_t start = 0;
    int held = 0;
};

// Where a file's format and audio lie.
struct AudioChunks
{
    juce::MemoryBlock format;          // the format chunk's body, at most mostFormatBytes of it
    std::uint32_t declaredAudio = 0;   // the audio chunk's length as declared (RF64's from ds64, at most 2^32 - 1)
    std::uint32_t blockSize = 0;       // an SSND chunk's block size
    std::int64_t audioStart = 0;       // where its audio bytes start in the file
    std::int64_t audioBytesInFile = 0; // as many of them as the chunk declares and the file holds
};

enum class Container
{
    riff,
    rf64,
    form,
};

// The chunks from the container's first to its declared end (clamped to the file); stops as soon
// as it has the format and the audio. A format chunk shorter than its fields or past the file's
// end, an audio chunk whose fields or offset do not fit, or neither found: nothing.
std::optional<AudioChunks> findAudioChunks (BlockReader& reader, Container container, std::int64_t fileBytes,
                                            const std::function<bool()>& shouldExit)
{
    char header[8] = {};
    if (! reader.read (4, header, 4))
        return std::nullopt;
    std::int64_t containerEnd =
        8 + (std::int64_t) (container == Container::form ? bigEndian32 (header) : littleEndian32 (header));
    std::int64_t at = 12;
    std::uint64_t rf64DataBytes = 0;
    if (container == Container::rf64)
    {
        // The real lengths are in a ds64 chunk, which comes first.
        char ds64[8 + 16] = {};
        if (! reader.read (at, ds64, (int) sizeof (ds64)) || ! isId (ds64, "ds64") || littleEndian32 (ds64 + 4) < 28)
            return std::nullopt;
        const auto riffBytes = juce::ByteOrder::littleEndianInt64 (ds64 + 8);
        rf64DataBytes = juce::ByteOrder::littleEndianInt64 (ds64 + 16);
        containerEnd = riffBytes > (std::uint64_t) fileBytes ? fileBytes : 8 + (std::int64_t) riffBytes;
        const auto length = littleEndian32 (ds64 + 4);
        at += 8 + (std::int64_t) length + (length & 1);
    }
    containerEnd = std::min (containerEnd, fileBytes);

    const bool riff = container != Container::form;
    AudioChunks found;
    bool haveFormat = false, haveAudio = false;
    // As JUCE's readers do, a chunk is read while it starts inside the container.
    for (int chunk = 0; at < containerEnd && ! (haveFormat && haveAudio); ++chunk)
    {
        if (chunk % chunksBetweenExitChecks == 0 && shouldExit && shouldExit())
            return std::nullopt;
        if (! reader.read (at, header, 8))
            return std::nullopt;
        const auto length = riff ? littleEndian32 (header + 4) : bigEndian32 (header + 4);
        const auto body = at + 8;
        std::uint64_t skipped = length; // RF64's audio chunk: the length from ds64

        if (! haveFormat && isId (header, riff ? "fmt " : "COMM"))
        {
            if (length < (riff ? fewestFmtBytes : fewestCommBytes) || body + length > fileBytes)
                return std::nullopt;
            found.format.setSize (std::min (length, mostFormatBytes));
            if (! reader.read (body, found.format.getData(), (int) found.format.getSize()))
                return std::nullopt;
            haveFormat = true;
        }
        else if (! haveAudio && riff && isId (header, "data"))
        {
            const std::uint64_t declared = container == Container::rf64 ? rf64DataBytes : length;
            found.declaredAudio = (std::uint32_t) std::min<std::uint64_t> (declared, 0xFFFFFFFFu);
            found.audioStart = body;
            found.audioBytesInFile =
                (std::int64_t) std::min<std::uint64_t> (declared, (std::uint64_t) (fileBytes - body));
            skipped = declared;
            haveAudio = true;
        }
        else if (! haveAudio && ! riff && isId (header, "SSND"))
        {
            // An offset to the first sample frame and a block size come before the audio.
            char fields[8] = {};
            if (length < 8 || ! reader.read (body, fields, 8))
                return std::nullopt;
            const auto offset = bigEndian32 (fields);
            if (offset > length - 8)
                return std::nullopt;
            found.declaredAudio = length;
            found.blockSize = bigEndian32 (fields + 4);
            found.audioStart = body + 8 + offset;
            found.audioBytesInFile = std::clamp<std::int64_t> (fileBytes - found.audioStart, 0, length - 8 - offset);
            haveAudio = true;
        }

        if (const auto left = containerEnd - body; left < 0 || skipped > (std::uint64_t) left)
            break;
        // A RIFF chunk of odd length is followed by a pad byte; an AIFF chunk starts at an even offset.
        const auto end = body + (std::int64_t) skipped;
        at = riff ? end + (std::int64_t) (skipped & 1) : end + (end & 1);
    }
    if (! (haveFormat && haveAudio))
        return std::nullopt;
    return found;
}

void putLittleEndian32 (juce::MemoryOutputStream& out, std::uint64_t value)
{
    out.writeInt ((int) (std::uint32_t) std::min<std::uint64_t> (value, 0xFFFFFFFFu));
}

void putBigEndian32 (juce::MemoryOutputStream& out, std::uint64_t value, std::uint64_t most)
{
    out.writeIntBigEndian ((int) (std::uint32_t) std::min (value, most));
}

// The header JUCE's reader parses: the container, the format chunk (padded to an even length),
// and the audio chunk's header, whose audio follows it.
juce::MemoryBlock canonicalHeader (const AudioChunks& chunks, Container container, const char* formType)
{
    juce::MemoryOutputStream out;
    const auto formatBytes = (std::uint32_t) chunks.format.getSize();
    const auto pad = formatBytes & 1;
    if (container != Container::form)
    {
        out.write ("RIFF", 4);
        putLittleEndian32 (out, 4 + 8 + formatBytes + pad + 8 + (std::uint64_t) chunks.declaredAudio);
        out.write ("WAVEfmt ", 8);
        out.writeInt ((int) formatBytes);
        out.write (chunks.format.getData(), formatBytes);
        out.writeRepeatedByte (0, pad);
        out.write ("data", 4);
        out.writeInt ((int) chunks.declaredAudio);
    }
    else
    {
        // JUCE's AIFF reader takes the FORM length as signed.
        constexpr std::uint64_t mostFormBytes = (std::uint64_t) std::numeric_limits<std::int32_t>::max();
        out.write ("FORM", 4);
        putBigEndian32 (out, 4 + 8 + formatBytes + pad + 8 + (std::uint64_t) chunks.declaredAudio, mostFormBytes);
        out.write (formType, 4);
        out.write ("COMM", 4);
        out.writeIntBigEndian ((int) formatBytes);
        out.write (chunks.format.getData(), formatBytes);
        out.writeRepeatedByte (0, pad);
        out.write ("SSND", 4);
        out.writeIntBigEndian ((int) chunks.declaredAudio);
        out.writeIntBigEndian (0); // the audio follows at once
        out.writeIntBigEndian ((int) chunks.blockSize);
    }
    return out.getMemoryBlock();
}

// The header from memory, then the audio bytes from the file at their own offset.
class CanonicalAudioStream final : public juce::InputStream
{
public:
    CanonicalAudioStream (juce::MemoryBlock headerBytes, std::unique_ptr<juce::InputStream> source,
                          std::int64_t audioAt, std::int64_t audioBytes)
        : header (std::move (headerBytes)), file (std::move (source)), audioStart (audioAt),
          totalBytes ((std::int64_t) header.getSize() + audioBytes)
    {
    }

    juce::int64 getTotalLength() override { return totalBytes; }
    bool isExhausted() override { return position >= totalBytes; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = std::clamp<std::int64_t> (newPosition, 0, totalBytes);
        return true;
    }

    int read (void* destination, int bytes) override
    {
        auto* out = static_cast<char*> (destination);
        const auto headerBytes = (std::int64_t) header.getSize();
        int done = 0;
        if (position < headerBytes && bytes > 0)
        {
            const auto count = (int) std::min<std::int64_t> (bytes, headerBytes - position);
            std::memcpy (out, static_cast<const char*> (header.getData()) + position, (size_t) count);
            position += count;
            done = count;
        }
        const auto count = (int) std::min<std::int64_t> (bytes - done, totalBytes - position);
        if (count > 0)
        {
            if (! file->setPosition (audioStart + position - headerBytes))
                return done;
            const int got = std::max (file->read (out + done, count), 0);
            position += got;
            done += got;
        }
        return done;
    }

private:
    juce::MemoryBlock header;
    std::unique_ptr<juce::InputStream> file;
    std::int64_t audioStart;
    std::int64_t totalBytes;
    std::int64_t position = 0;
};
} // namespace

std::unique_ptr<juce::InputStream> openAudioChunksOnly (const juce::File& file, const std::function<bool()>& shouldExit)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return nullptr;
    const auto fileBytes = stream->getTotalLength();
    char start[12] = {};
    if (fileBytes < 12 || stream->read (start, 12) != 12)
        return stream->setPosition (0) ? std::move (stream) : nullptr; // too short to be either: JUCE refuses it

    Container container;
    if (isId (start, "RIFF") || isId (start, "RF64"))
    {
        if (! isId (start + 8, "WAVE"))
            return nullptr;
        container = isId (start, "RIFF") ? Container::riff : Container::rf64;
    }
    else if (isId (start, "FORM"))
    {
        if (! isId (start + 8, "AIFF") && ! isId (start + 8, "AIFC"))
            return nullptr;
        container = Container::form;
    }
    else
    {
        return stream->setPosition (0) ? std::move (stream) : nullptr;
    }

    BlockReader reader (*stream, fileBytes);
    const auto chunks = findAudioChunks (reader, container, fileBytes, shouldExit);
    if (! chunks)
        return nullptr;
    auto header = canonicalHeader (*chunks, container, start + 8);
    return std::make_unique<CanonicalAudioStream> (std::move (header), std::move (stream), chunks->audioStart,
                                                   chunks->audioBytesInFile);
}

} // namespace vemla::orvek
