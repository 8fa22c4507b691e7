#pragma once
// WAV (RIFF, RF64) and AIFF (FORM) files put together chunk by chunk, for files no writer makes:
// metadata before or after the audio, chunks that declare more than they hold, zero-length
// chunks, an RF64 file with its lengths in ds64.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vemla::orvek::testing
{

using Bytes = std::vector<std::uint8_t>;

struct Chunk
{
    std::string id;                        // four characters; none: the body is put as it is, unpadded
    Bytes body;                            // the bytes in the file, padded to an even length
    std::optional<std::uint32_t> declared; // the length written, when it is not the body's own
};

inline void putLittleEndian (Bytes& bytes, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back ((std::uint8_t) (value >> (8 * i)));
}

inline void putBigEndian (Bytes& bytes, std::uint64_t value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        bytes.push_back ((std::uint8_t) (value >> (8 * i)));
}

inline void putId (Bytes& bytes, const std::string& id)
{
    const auto at = bytes.size();
    bytes.resize (at + 4);
    std::memcpy (bytes.data() + at, id.data(), 4);
}

inline void putChunks (Bytes& bytes, const std::vector<Chunk>& chunks, bool bigEndian)
{
    for (const auto& chunk : chunks)
    {
        if (chunk.id.empty())
        {
            bytes.insert (bytes.end(), chunk.body.begin(), chunk.body.end());
            continue;
        }
        putId (bytes, chunk.id);
        const auto length = chunk.declared.value_or ((std::uint32_t) chunk.body.size());
        bigEndian ? putBigEndian (bytes, length, 4) : putLittleEndian (bytes, length, 4);
        bytes.insert (bytes.end(), chunk.body.begin(), chunk.body.end());
        if (chunk.body.size() % 2 != 0)
            bytes.push_back (0);
    }
}

// RIFF WAVE, its length that of the chunks.
inline Bytes riffFile (const std::vector<Chunk>& chunks)
{
    Bytes bytes;
    putId (bytes, "RIFF");
    putLittleEndian (bytes, 0, 4);
    putId (bytes, "WAVE");
    putChunks (bytes, chunks, false);
    const auto riff = (std::uint32_t) (bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + (std::size_t) i] = (std::uint8_t) (riff >> (8 * i));
    return bytes;
}

// RF64 WAVE: the lengths of the file and of the data chunk (whose own length reads 0xFFFFFFFF)
// in a ds64 chunk that comes first.
inline Bytes rf64File (std::vector<Chunk> chunks)
{
    std::uint64_t dataBytes = 0;
    for (auto& chunk : chunks)
        if (chunk.id == "data")
        {
            dataBytes = chunk.body.size();
            chunk.declared = 0xFFFFFFFFu;
        }
    Bytes ds64;
    putLittleEndian (ds64, 0, 8); // the RIFF length, below
    putLittleEndian (ds64, dataBytes, 8);
    putLittleEndian (ds64, 0, 8); // sample count
    putLittleEndian (ds64, 0, 4); // table entries
    chunks.insert (chunks.begin(), Chunk{ "ds64", ds64, std::nullopt });
    auto bytes = riffFile (chunks);
    std::memcpy (bytes.data(), "RF64", 4);
    std::memset (bytes.data() + 4, 0xFF, 4);
    const auto riff = (std::uint64_t) (bytes.size() - 8);
    for (int i = 0; i < 8; ++i)
        bytes[20 + (std::size_t) i] = (std::uint8_t) (riff >> (8 * i));
    return bytes;
}

// FORM of type AIFF or AIFC, its length that of the chunks.
inline Bytes formFile (const char* type, const std::vector<Chunk>& chunks)
{
    Bytes bytes;
    putId (bytes, "FORM");
    putBigEndian (bytes, 0, 4);
    putId (bytes, type);
    putChunks (bytes, chunks, true);
    const auto form = (std::uint32_t) (bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + (std::size_t) i] = (std::uint8_t) (form >> (8 * (3 - i)));
    return bytes;
}

// The sub-format GUID of WAVE_FORMAT_EXTENSIBLE for a format tag (1 PCM, 3 IEEE float): the tag
// in its first two bytes, then the fixed tail.
inline Bytes subFormatGuid (std::uint16_t tag)
{
    Bytes guid{ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
    guid[0] = (std::uint8_t) tag;
    guid[1] = (std::uint8_t) (tag >> 8);
    return guid;
}

// Every field of a `fmt ` body as it is written, whatever it says: 16 bytes, or 40 with the
// extensible part (its size field 22, the valid bits, the channel mask, the sub-format).
struct FmtFields
{
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 48000;
    std::uint32_t byteRate = 96000;
    std::uint16_t blockAlign = 2;
    std::uint16_t bits = 16;

    struct Extensible
    {
        std::uint16_t validBits = 16;
        std::uint32_t channelMask = 4;
        Bytes subFormat = subFormatGuid (1);
    };
    std::optional<Extensible> extensible;
};

inline Chunk fmtChunk (const FmtFields& fields)
{
    Bytes body;
    putLittleEndian (body, fields.tag, 2);
    putLittleEndian (body, fields.channels, 2);
    putLittleEndian (body, fields.rate, 4);
    putLittleEndian (body, fields.byteRate, 4);
    putLittleEndian (body, fields.blockAlign, 2);
    putLittleEndian (body, fields.bits, 2);
    if (fields.extensible)
    {
        putLittleEndian (body, 22, 2);
        putLittleEndian (body, fields.extensible->validBits, 2);
        putLittleEndian (body, fields.extensible->channelMask, 4);
        body.insert (body.end(), fields.extensible->subFormat.begin(), fields.extensible->subFormat.end());
    }
    return { "fmt ", body, std::nullopt };
}

// A `fmt ` body: 16 bytes, or 40 for WAVE_FORMAT_EXTENSIBLE (tag 0xFFFE) with the sub-format of
// the given tag (1 PCM, 3 IEEE float).
inline Chunk fmtChunk (int tag, int channels, int rate, int bits, int subFormatTag = 1)
{
    const int frameBytes = channels * bits / 8;
    FmtFields fields;
    fields.tag = (std::uint16_t) tag;
    fields.channels = (std::uint16_t) channels;
    fields.rate = (std::uint32_t) rate;
    fields.byteRate = (std::uint32_t) (rate * frameBytes);
    fields.blockAlign = (std::uint16_t) frameBytes;
    fields.bits = (std::uint16_t) bits;
    if (tag == 0xFFFE) // front centre, or front left and right
        fields.extensible = FmtFields::Extensible{ (std::uint16_t) bits, channels == 1 ? 4u : 3u,
                                                   subFormatGuid ((std::uint16_t) subFormatTag) };
    return fmtChunk (fields);
}

// An 80-bit extended float as COMM holds the rate: the sign and 15-bit exponent (bias 16383), then
// a 64-bit mantissa whose top bit is the integer bit.
struct ExtendedFloat
{
    std::uint16_t signAndExponent = 0;
    std::uint64_t mantissa = 0;
};

// A positive whole number, exactly: exponent 16383 + e, where 2^e <= value < 2^(e+1).
inline ExtendedFloat extendedOf (std::uint32_t value)
{
    if (value == 0)
        return {};
    const int e = (int) std::floor (std::log2 ((double) value));
    return { (std::uint16_t) (16383 + e), (std::uint64_t) value << (63 - e) };
}

// Every field of a COMM body as it is written. With a compression type (AIFF-C) the body goes on
// with it and its name as a padded pstring.
struct CommFields
{
    std::uint16_t channels = 1;
    std::uint32_t frames = 0;
    std::uint16_t bits = 16;
    ExtendedFloat rate = extendedOf (48000);
    std::optional<std::string> compression;
};

inline Chunk commChunk (const CommFields& fields)
{
    Bytes body;
    putBigEndian (body, fields.channels, 2);
    putBigEndian (body, fields.frames, 4);
    putBigEndian (body, fields.bits, 2);
    putBigEndian (body, fields.rate.signAndExponent, 2);
    putBigEndian (body, fields.rate.mantissa, 8);
    if (fields.compression)
    {
        putId (body, *fields.compression);
        const std::string name = "not compressed";
        body.push_back ((std::uint8_t) name.size());
        body.insert (body.end(), name.begin(), name.end());
        if ((name.size() + 1) % 2 != 0)
            body.push_back (0);
    }
    return { "COMM", body, std::nullopt };
}

// A COMM body: 18 bytes, or for AIFF-C the compression type and its name as a padded pstring.
inline Chunk commChunk (int channels, std::uint32_t frames, int bits, int rate, const char* compression = nullptr)
{
    CommFields fields{ (std::uint16_t) channels, frames, (std::uint16_t) bits, extendedOf ((std::uint32_t) rate),
                       std::nullopt };
    if (compression != nullptr)
        fields.compression = compression;
    return commChunk (fields);
}

// An SSND chunk: its offset to the first frame and block size (both 0 unless given), then the audio.
inline Chunk ssndChunk (const Bytes& audio, std::uint32_t offset = 0)
{
    Bytes body;
    putBigEndian (body, offset, 4);
    putBigEndian (body, 0, 4);
    body.resize (body.size() + offset, 0xEE);
    body.insert (body.end(), audio.begin(), audio.end());
    return { "SSND", body, std::nullopt };
}

// frames of a 16-bit ramp that every frame and channel tells apart, interleaved.
inline Bytes pcm16Audio (int channels, int frames, bool bigEndian)
{
    Bytes bytes;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
        {
            const auto value = (std::uint16_t) (std::int16_t) (((f * 37 + c * 1001) % 60000) - 30000);
            bigEndian ? putBigEndian (bytes, value, 2) : putLittleEndian (bytes, value, 2);
        }
    return bytes;
}

} // namespace vemla::orvek::testing
