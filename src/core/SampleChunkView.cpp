#include "core/SampleChunkView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace vemla::orvek
{
namespace
{
// Every field the decoder reads of a format chunk lies in its first 40 bytes (the end of a
// WAVE_FORMAT_EXTENSIBLE sub-format); no more of a longer body is read.
constexpr std::uint32_t formatBytesRead = 40;
constexpr std::uint32_t fewestFmtBytes = 16;        // format tag .. bits per sample
constexpr std::uint32_t fewestExtensibleBytes = 40; // .. the sub-format's GUID
constexpr std::uint32_t fewestCommBytes = 18;       // channels .. the 80-bit sample rate
constexpr std::uint32_t fewestAifcCommBytes = 22;   // .. the compression type
constexpr int chunksBetweenExitChecks = 4096;

constexpr std::uint16_t wavePcm = 1;
constexpr std::uint16_t waveFloat = 3;
constexpr std::uint16_t waveExtensible = 0xFFFE;
// The GUID of an extensible sub-format after its first four bytes (the format tag).
constexpr std::uint8_t subFormatGuidTail[12] = {
    0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71
};

bool isId (const char* bytes, const char* id)
{
    return std::memcmp (bytes, id, 4) == 0;
}

std::uint16_t littleEndian16 (const char* bytes)
{
    return juce::ByteOrder::littleEndianShort (bytes);
}
std::uint32_t littleEndian32 (const char* bytes)
{
    return juce::ByteOrder::littleEndianInt (bytes);
}
std::uint16_t bigEndian16 (const char* bytes)
{
    return juce::ByteOrder::bigEndianShort (bytes);
}
std::uint32_t bigEndian32 (const char* bytes)
{
    return juce::ByteOrder::bigEndianInt (bytes);
}

// An 80-bit IEEE 754 extended value: sign, 15-bit exponent, 64-bit mantissa whose integer bit is
// explicit; value = mantissa x 2^(exponent - 16383 - 63). An all-ones exponent is infinite or NaN.
double extendedToDouble (const char* bytes)
{
    const auto signAndExponent = bigEndian16 (bytes);
    const int exponent = signAndExponent & 0x7FFF;
    const auto mantissa = juce::ByteOrder::bigEndianInt64 (bytes + 2);
    if (exponent == 0x7FFF)
        return std::numeric_limits<double>::quiet_NaN();
    const double magnitude = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (signAndExponent & 0x8000) != 0 ? -magnitude : magnitude;
}

// A positive finite double as an 80-bit extended value, exactly.
void putExtended (juce::MemoryOutputStream& out, double value)
{
    int exponent = 0;
    const double fraction = std::frexp (value, &exponent); // value = fraction x 2^exponent, fraction in [0.5, 1)
    out.writeShortBigEndian ((short) (16383 + exponent - 1));
    out.writeInt64BigEndian ((juce::int64) (std::uint64_t) std::ldexp (fraction, 64));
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
    std::vector<char> format; // the first formatBytesRead bytes of the format chunk's body, or all of a shorter one
    std::uint32_t formatLength = 0;  // the format chunk's length as declared
    std::uint64_t declaredAudio = 0; // the audio's length as declared (RF64's from ds64; AIFF's after the SSND fields)
    std::int64_t audioStart = 0;     // where its audio bytes start in the file
    std::int64_t audioBytesInFile = 0; // as many of them as are declared and the file holds
};

enum class Layout
{
    riff,
    rf64,
    form,
};

enum class WalkResult
{
    found,
    refused,
    cancelled,
};

// The chunks from the container's first to its declared end (clamped to the file); stops as soon
// as it has the format and the audio. A format chunk shorter than its fields or past the file's
// end, an audio chunk whose fields or offset do not fit, or either one missing: refused.
WalkResult findAudioChunks (BlockReader& reader, Layout layout, std::int64_t fileBytes,
                            const std::function<bool()>& shouldExit, AudioChunks& found)
{
    char header[8] = {};
    if (! reader.read (4, header, 4))
        return WalkResult::refused;
    std::int64_t containerEnd =
        8 + (std::int64_t) (layout == Layout::form ? bigEndian32 (header) : littleEndian32 (header));
    std::int64_t at = 12;
    std::uint64_t rf64DataBytes = 0;
    if (layout == Layout::rf64)
    {
        // The real lengths are in a ds64 chunk, which comes first.
        char ds64[8 + 16] = {};
        if (! reader.read (at, ds64, (int) sizeof (ds64)) || ! isId (ds64, "ds64") || littleEndian32 (ds64 + 4) < 28)
            return WalkResult::refused;
        const auto riffBytes = juce::ByteOrder::littleEndianInt64 (ds64 + 8);
        rf64DataBytes = juce::ByteOrder::littleEndianInt64 (ds64 + 16);
        containerEnd = riffBytes > (std::uint64_t) fileBytes ? fileBytes : 8 + (std::int64_t) riffBytes;
        const auto length = littleEndian32 (ds64 + 4);
        at += 8 + (std::int64_t) length + (length & 1);
    }
    containerEnd = std::min (containerEnd, fileBytes);

    const bool riff = layout != Layout::form;
    bool haveFormat = false, haveAudio = false;
    // As JUCE's readers do, a chunk is read while it starts inside the container.
    for (int chunk = 0; at < containerEnd && ! (haveFormat && haveAudio); ++chunk)
    {
        if (chunk % chunksBetweenExitChecks == 0 && shouldExit && shouldExit())
            return WalkResult::cancelled;
        if (! reader.read (at, header, 8))
            return WalkResult::refused;
        const auto length = riff ? littleEndian32 (header + 4) : bigEndian32 (header + 4);
        const auto body = at + 8;
        std::uint64_t skipped = length; // RF64's audio chunk: the length from ds64

        if (! haveFormat && isId (header, riff ? "fmt " : "COMM"))
        {
            if (length < (riff ? fewestFmtBytes : fewestCommBytes) || body + length > fileBytes)
                return WalkResult::refused;
            found.format.resize (std::min (length, formatBytesRead));
            found.formatLength = length;
            if (! reader.read (body, found.format.data(), (int) found.format.size()))
                return WalkResult::refused;
            haveFormat = true;
        }
        else if (! haveAudio && riff && isId (header, "data"))
        {
            const std::uint64_t declared = layout == Layout::rf64 ? rf64DataBytes : length;
            found.declaredAudio = declared;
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
                return WalkResult::refused;
            const auto offset = bigEndian32 (fields);
            if (offset > length - 8)
                return WalkResult::refused;
            found.declaredAudio = length - 8 - offset;
            found.audioStart = body + 8 + offset;
            found.audioBytesInFile =
                std::clamp<std::int64_t> (fileBytes - found.audioStart, 0, (std::int64_t) found.declaredAudio);
            haveAudio = true;
        }

        if (const auto left = containerEnd - body; left < 0 || skipped > (std::uint64_t) left)
            break;
        // A RIFF chunk of odd length is followed by a pad byte; an AIFF chunk starts at an even offset.
        const auto end = body + (std::int64_t) skipped;
        at = riff ? end + (std::int64_t) (skipped & 1) : end + (end & 1);
    }
    return haveFormat && haveAudio ? WalkResult::found : WalkResult::refused;
}

// The format as the decoder reads it; the order of the checks is the decoder's: a format JUCE's
// reader does not read exactly, then the channel count, then the rate.
struct CheckedFormat
{
    SampleDecodeError error = SampleDecodeError::none;
    int channels = 0;
    int bits = 0;
    bool floatingPoint = false;
    bool littleEndian = true;
    double sampleRate = 0.0;
    std::uint32_t commFrames = 0; // AIFF's frame count
};

bool isPcmDepth (int bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The checks that follow the format's own: its depth and a frame of the size the file declares
// (WAV's block align; AIFF declares none), then the channel count, then the rate.
void checkShape (CheckedFormat& checked, bool frameSizeAgrees)
{
    const bool depthRead = checked.floatingPoint ? checked.bits == 32 : isPcmDepth (checked.bits);
    if (! depthRead || ! frameSizeAgrees)
        checked.error = SampleDecodeError::format;
    else if (checked.channels != 1 && checked.channels != 2)
        checked.error = SampleDecodeError::channels;
    else if (! std::isfinite (checked.sampleRate) || checked.sampleRate < minDecodedSampleRate ||
             checked.sampleRate > maxDecodedSampleRate)
        checked.error = SampleDecodeError::sampleRate;
}

// WAVE: PCM at 8 (unsigned), 16, 24 or 32 bits, or IEEE float at 32, plainly tagged or as an
// extensible sub-format (whose valid bits may not exceed its container); the block align exactly
// one frame. The byte rate is not used.
CheckedFormat checkWaveFormat (const AudioChunks& chunks)
{
    const char* body = chunks.format.data();
    CheckedFormat checked;
    checked.channels = littleEndian16 (body + 2);
    checked.sampleRate = (double) littleEndian32 (body + 4);
    checked.bits = littleEndian16 (body + 14);
    const int blockAlign = littleEndian16 (body + 12);

    auto tag = littleEndian16 (body);
    if (tag == waveExtensible)
    {
        if (chunks.formatLength < fewestExtensibleBytes)
            return { SampleDecodeError::format };
        const int validBits = littleEndian16 (body + 18);
        const auto subFormat = littleEndian32 (body + 24);
        if (validBits > checked.bits || subFormat > 0xFFFF ||
            std::memcmp (body + 28, subFormatGuidTail, sizeof (subFormatGuidTail)) != 0)
            return { SampleDecodeError::format };
        tag = (std::uint16_t) subFormat;
    }
    if (tag != wavePcm && tag != waveFloat)
        return { SampleDecodeError::format };
    checked.floatingPoint = tag == waveFloat;
    checkShape (checked, blockAlign == checked.channels * checked.bits / 8);
    return checked;
}

// AIFF: big-endian signed PCM. AIFF-C (with a COMM long enough to name it): NONE and twos as AIFF,
// sowt the same little-endian, fl32 and FL32 big-endian IEEE float; at the depths of WAVE.
CheckedFormat checkAiffFormat (const AudioChunks& chunks, bool aifc)
{
    const char* body = chunks.format.data();
    CheckedFormat checked;
    checked.channels = (std::int16_t) bigEndian16 (body);
    checked.commFrames = bigEndian32 (body + 2);
    checked.bits = (std::int16_t) bigEndian16 (body + 6);
    checked.sampleRate = extendedToDouble (body + 8);
    checked.littleEndian = false;

    if (aifc && chunks.formatLength >= fewestAifcCommBytes)
    {
        const char* compression = body + 18;
        if (isId (compression, "sowt"))
            checked.littleEndian = true;
        else if (isId (compression, "fl32") || isId (compression, "FL32"))
            checked.floatingPoint = true;
        else if (! isId (compression, "NONE") && ! isId (compression, "twos"))
            return { SampleDecodeError::format };
    }
    checkShape (checked, true);
    return checked;
}

// The header JUCE's reader parses, every field written from the checked format: a RIFF of a
// 16-byte `fmt ` (PCM or float) and a `data` chunk; or a FORM of a COMM (AIFF for big-endian
// integers, AIFF-C naming sowt or fl32 otherwise) and an SSND chunk whose audio follows at once.
juce::MemoryBlock writeHeader (const CheckedFormat& format, PcmContainer container, std::int64_t frames)
{
    juce::MemoryOutputStream out;
    const int frameBytes = format.channels * format.bits / 8;
    const auto audioBytes = (std::uint32_t) (frames * frameBytes); // within the file's size
    if (container == PcmContainer::wav)
    {
        const auto rate = (std::uint32_t) format.sampleRate;
        out.write ("RIFF", 4);
        out.writeInt ((int) (4 + 8 + fewestFmtBytes + 8 + audioBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt ((int) fewestFmtBytes);
        out.writeShort ((short) (format.floatingPoint ? waveFloat : wavePcm));
        out.writeShort ((short) format.channels);
        out.writeInt ((int) rate);
        out.writeInt ((int) (rate * (std::uint32_t) frameBytes));
        out.writeShort ((short) frameBytes);
        out.writeShort ((short) format.bits);
        out.write ("data", 4);
        out.writeInt ((int) audioBytes);
    }
    else
    {
        const bool plainAiff = ! format.floatingPoint && ! format.littleEndian;
        const auto commBytes = plainAiff ? fewestCommBytes : fewestAifcCommBytes;
        out.write ("FORM", 4);
        out.writeIntBigEndian ((int) (4 + 8 + commBytes + 8 + 8 + audioBytes));
        out.write (plainAiff ? "AIFF" : "AIFC", 4);
        out.write ("COMM", 4);
        out.writeIntBigEndian ((int) commBytes);
        out.writeShortBigEndian ((short) format.channels);
        out.writeIntBigEndian ((int) frames);
        out.writeShortBigEndian ((short) format.bits);
        putExtended (out, format.sampleRate);
        if (! plainAiff)
            out.write (format.floatingPoint ? "fl32" : "sowt", 4);
        out.write ("SSND", 4);
        out.writeIntBigEndian ((int) (8 + audioBytes));
        out.writeIntBigEndian (0); // offset: the audio follows at once
        out.writeIntBigEndian (0); // block size
    }
    return out.getMemoryBlock();
}

PcmChunkView refusal (SampleDecodeError error)
{
    PcmChunkView view;
    view.error = error;
    return view;
}
} // namespace

PcmAudioStream::PcmAudioStream (juce::MemoryBlock headerBytes, std::unique_ptr<juce::InputStream> source,
                                std::int64_t audioAt, std::int64_t audioBytes)
    : header (std::move (headerBytes)), file (std::move (source)), audioStart (audioAt),
      totalBytes ((std::int64_t) header.getSize() + audioBytes)
{
}

bool PcmAudioStream::setPosition (juce::int64 newPosition)
{
    position = std::clamp<std::int64_t> (newPosition, 0, totalBytes);
    return true;
}

int PcmAudioStream::read (void* destination, int bytes)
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
        // The file held these bytes when it was opened: fewer now means it changed or failed.
        const int got =
            file->setPosition (audioStart + position - headerBytes) ? std::max (file->read (out + done, count), 0) : 0;
        shortRead = shortRead || got < count;
        position += got;
        done += got;
    }
    return done;
}

PcmChunkView openPcmChunks (std::unique_ptr<juce::InputStream> stream, PcmContainer container,
                            const std::function<bool()>& shouldExit)
{
    if (stream == nullptr)
        return refusal (SampleDecodeError::format);
    const auto fileBytes = stream->getTotalLength();
    char start[12] = {};
    if (fileBytes < 12 || stream->read (start, 12) != 12)
        return refusal (SampleDecodeError::format);

    Layout layout;
    if (container == PcmContainer::wav && isId (start + 8, "WAVE") && (isId (start, "RIFF") || isId (start, "RF64")))
        layout = isId (start, "RIFF") ? Layout::riff : Layout::rf64;
    else if (container == PcmContainer::aiff && isId (start, "FORM") &&
             (isId (start + 8, "AIFF") || isId (start + 8, "AIFC")))
        layout = Layout::form;
    else
        return refusal (SampleDecodeError::format);

    AudioChunks chunks;
    {
        BlockReader reader (*stream, fileBytes);
        if (const auto walk = findAudioChunks (reader, layout, fileBytes, shouldExit, chunks);
            walk != WalkResult::found)
            return refusal (walk == WalkResult::cancelled ? SampleDecodeError::cancelled : SampleDecodeError::format);
    }

    const auto format =
        layout == Layout::form ? checkAiffFormat (chunks, isId (start + 8, "AIFC")) : checkWaveFormat (chunks);
    if (format.error != SampleDecodeError::none)
        return refusal (format.error);

    const auto frameBytes = (std::int64_t) (format.channels * format.bits / 8);
    PcmChunkView view;
    view.channels = format.channels;
    view.bitsPerSample = format.bits;
    view.floatingPoint = format.floatingPoint;
    view.sampleRate = format.sampleRate;
    view.claimedFrames =
        layout == Layout::form
            ? (std::int64_t) format.commFrames
            : (std::int64_t) std::min<std::uint64_t> (chunks.declaredAudio / (std::uint64_t) frameBytes,
                                                      (std::uint64_t) std::numeric_limits<std::int64_t>::max());
    view.heldFrames = chunks.audioBytesInFile / frameBytes;

    const auto frames = std::min (view.claimedFrames, view.heldFrames);
    view.stream = std::make_unique<PcmAudioStream> (writeHeader (format, container, frames), std::move (stream),
                                                    chunks.audioStart, frames * frameBytes);
    return view;
}

} // namespace vemla::orvek
