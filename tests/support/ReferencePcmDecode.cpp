/*
 * Decodes uncompressed WAV, RF64, AIFF and AIFC files byte by byte from memory, and compares
 * another decoder's result with its own. referenceDecodePcm picks the container; decodeWav or
 * decodeAiff finds the format and audio chunks with walkChunks and describes the audio in a
 * Layout; finish applies the limits and converts each sample through sampleAt. A refusal carries
 * an error code, and the order of the checks decides which one a file with several faults gets.
 * differenceFromReference returns an empty string for a match, otherwise text on the first
 * difference it meets.
 */
#include "support/ReferencePcmDecode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace vemla::orvek::testing
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

// Unsigned fields; the caller has made sure they lie inside the file.
std::uint64_t littleEndian (const Bytes& file, std::uint64_t at, int size)
{
    // Starts from the last byte, which is the most significant: bytes 34 12 (hex) give 0x1234. A
    // size of 8 fills the whole value.
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | file[at + (std::uint64_t) i];
    return value;
}

std::uint64_t bigEndian (const Bytes& file, std::uint64_t at, int size)
{
    // The first byte ends up highest: bytes 12 34 (hex) give 0x1234.
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | file[at + (std::uint64_t) i];
    return value;
}

bool idAt (const Bytes& file, std::uint64_t at, const char* id)
{
    // The length test comes first, so an id cut off by the end of the file counts as no match and
    // nothing past the end is read.
    return at + 4 <= file.size() && std::memcmp (file.data() + at, id, 4) == 0;
}

// The declared length may reach past the end of the file, so the decoders hold it against the file
// size before they read the body.
struct FoundChunk
{
    bool found = false;
    std::uint64_t body = 0;   // where its body starts in the file
    std::uint64_t length = 0; // as declared
};

struct Walked
{
    FoundChunk format, audio;
};

// What differs between the containers during a walk, so that one walkChunks serves them all.
struct WalkRules
{
    const char* formatId;
    const char* audioId;
    bool bigEndian;    // lengths
    bool evenAbsolute; // AIFF: the next chunk starts at an even offset; WAV: the length is padded
    bool rf64 = false; // every data chunk's length is ds64's
    std::uint64_t rf64DataBytes = 0;
};

// Chunks from start while they start before end: the first of each kind is kept. The walk stops
// once it has both, or after a chunk whose body runs past end (that chunk is still kept), or when
// a chunk's id and length are not all in the file.
Walked walkChunks (const Bytes& file, std::uint64_t start, std::uint64_t end, const WalkRules& rules)
{
    Walked walked;
    for (auto at = start; at < end && ! (walked.format.found && walked.audio.found);)
    {
        if (at + 8 > file.size())
            break;
        const auto body = at + 8;
        auto length = rules.bigEndian ? bigEndian (file, at + 4, 4) : littleEndian (file, at + 4, 4);
        // RF64 exists for audio whose size does not fit the chunk's own 32-bit field. The
        // replacement has to happen before the length is recorded and before it is used to step
        // on.
        if (rules.rf64 && idAt (file, at, "data"))
            length = rules.rf64DataBytes;
        if (idAt (file, at, rules.formatId) && ! walked.format.found)
            walked.format = { true, body, length };
        else if (idAt (file, at, rules.audioId) && ! walked.audio.found)
            walked.audio = { true, body, length };
        // body > end is tested first, because end - body is unsigned and would wrap to a huge
        // number, letting an oversized chunk through.
        if (body > end || length > end - body)
            break;
        // The two rules part when a body starts at an odd offset. With body 21 and length 5, the
        // absolute rule goes on at 26, while padding the length to 6 goes on at 27.
        if (rules.evenAbsolute)
            at = (body + length + 1) / 2 * 2;
        else
            at = body + length + (length & 1);
    }
    return walked;
}

// How sampleAt turns raw bits into a value. Byte order is kept apart from this, in
// Layout::bigEndian.
enum class Encoding
{
    unsignedPcm, // 8-bit WAV: 128 is 0
    signedPcm,
    ieeeFloat,
};

// Where the audio is, how it is coded, and what the header says of it.
struct Layout
{
    int channels = 0;
    int bits = 0;
    Encoding encoding = Encoding::signedPcm;
    bool bigEndian = false;
    std::uint64_t audioStart = 0;
    std::uint64_t heldBytes = 0; // of the audio, in the file
};

// An integer sample left-justified into 32 bits, then scaled by 2^-31 (exact: a power of two).
float fromInteger (std::int64_t value, int bits)
{
    // The shift is done unsigned, so negative values keep their bit pattern. A 16-bit 0x4000
    // becomes 0x40000000 and gives 0.5; -32768 gives -1.0. Depths up to 24 bits fit a float
    // exactly, but a 32-bit value may round: 0x7fffffff gives 1.0.
    const auto word = (std::int32_t) (std::uint32_t) ((std::uint64_t) value << (32 - bits));
    return (float) word * (1.0f / 2147483648.0f);
}

float sampleAt (const Bytes& file, std::uint64_t at, const Layout& layout)
{
    const int size = layout.bits / 8;
    const auto raw = layout.bigEndian ? bigEndian (file, at, size) : littleEndian (file, at, size);
    if (layout.encoding == Encoding::ieeeFloat)
    {
        // Infinities and NaNs become silence. Finite values pass unchanged, even beyond -1 to 1.
        const auto value = std::bit_cast<float> ((std::uint32_t) raw);
        return std::isfinite (value) ? value : 0.0f;
    }
    // Byte 0 gives -1.0, 128 gives 0.0 and 192 gives 0.5.
    if (layout.encoding == Encoding::unsignedPcm)
        return fromInteger ((std::int64_t) raw - 128, layout.bits);
    // Flipping the sign bit and subtracting it again extends the sign at any depth: for 16 bits,
    // 0xFFFF becomes 0x7FFF, and less 0x8000 that is -1.
    const auto signBit = std::uint64_t{ 1 } << (layout.bits - 1);
    const auto value = (std::int64_t) (raw ^ signBit) - (std::int64_t) signBit; // sign-extended
    return fromInteger (value, layout.bits);
}

// A failed result without samples; with no argument it means a malformed or unsupported file.
ReferenceDecode refused (SampleDecodeError error = SampleDecodeError::format)
{
    ReferenceDecode out;
    out.error = error;
    return out;
}

// The checks after the format's: channels, then the rate, then the frame count against the limit
// and against the audio the file holds; then every sample.
ReferenceDecode finish (const Bytes& file, const Layout& layout, double rate, std::uint64_t frames)
{
    if (layout.channels != 1 && layout.channels != 2)
        return refused (SampleDecodeError::channels);
    // The finiteness test catches the infinity that extendedRate returns for an unusable exponent.
    if (! std::isfinite (rate) || rate < minDecodedSampleRate || rate > maxDecodedSampleRate)
        return refused (SampleDecodeError::sampleRate);
    // Not zero when it divides below: the channel count is 1 or 2 by now, and both decoders let
    // through only depths of 8 to 32 bits.
    const auto frameBytes = (std::uint64_t) (layout.channels * layout.bits / 8);
    if (frames == 0)
        return refused (SampleDecodeError::empty);
    if (frames > (std::uint64_t) maxDecodedSampleFrames)
        return refused (SampleDecodeError::frames);
    // Dividing rounds down to whole frames held. Ten stereo 16-bit frames need 40 bytes; with 39
    // in the file only 9 are whole, and the file is refused rather than shortened.
    if (frames > layout.heldBytes / frameBytes)
        return refused (SampleDecodeError::shortOfHeader);

    ReferenceDecode out;
    out.error = SampleDecodeError::none;
    out.channels = layout.channels;
    out.frames = (std::int64_t) frames;
    out.sampleRate = rate;
    out.floatingPoint = layout.encoding == Encoding::ieeeFloat;
    // Allocated only after the frame limit has passed, so a header cannot ask for more than that.
    // The file interleaves channels and the result keeps one vector for each: in 24-bit stereo,
    // frame 2 of channel 1 starts 2 * 6 + 3 = 15 bytes into the audio.
    out.samples.assign ((std::size_t) layout.channels, std::vector<float> ((std::size_t) frames));
    for (std::uint64_t f = 0; f < frames; ++f)
        for (int c = 0; c < layout.channels; ++c)
            out.samples[(std::size_t) c][f] =
                sampleAt (file, layout.audioStart + f * frameBytes + (std::uint64_t) (c * layout.bits / 8), layout);
    return out;
}

// Whole bytes only, so bits / 8 is exact wherever a sample's size is computed; 12 or 20 bits are
// refused.
bool isIntegerDepth (int bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

ReferenceDecode decodeWav (const Bytes& file)
{
    const std::uint64_t fileBytes = file.size();
    const bool rf64 = idAt (file, 0, "RF64");
    WalkRules rules{ "fmt ", "data", false, false };
    // The first chunk follows the 12 bytes of container id, size and form type.
    std::uint64_t start = 12, end = 0;
    if (rf64)
    {
        // ds64 first: the RIFF's size and the data chunk's, each 64 bits.
        if (! idAt (file, 12, "ds64") || 36 > fileBytes)
            return refused();
        // The ds64 body starts at 20 and the two sizes read from it end at 36, which is why the
        // file must reach that far.
        const auto ds64Length = littleEndian (file, 16, 4);
        if (ds64Length < 28)
            return refused();
        const auto riffBytes = littleEndian (file, 20, 8);
        rules.rf64 = true;
        rules.rf64DataBytes = littleEndian (file, 28, 8);
        // The size counts from byte 8. Comparing riffBytes with the file first keeps 8 + riffBytes
        // from wrapping when the 64-bit field is close to its maximum.
        end = riffBytes > fileBytes ? fileBytes : std::min (8 + riffBytes, fileBytes);
        start = 20 + ds64Length + (ds64Length & 1);
    }
    else
        end = std::min (8 + littleEndian (file, 4, 4), fileBytes);

    const auto walked = walkChunks (file, start, end, rules);
    if (! walked.format.found || ! walked.audio.found)
        return refused();

    const auto& fmt = walked.format;
    // The walk keeps a chunk that runs past the end, so the whole body has to be checked against
    // the file before its fields are read.
    if (fmt.length < 16 || fmt.body + fmt.length > fileBytes)
        return refused();
    const auto tag = littleEndian (file, fmt.body, 2);
    const auto channels = (int) littleEndian (file, fmt.body + 2, 2);
    const auto rate = littleEndian (file, fmt.body + 4, 4);
    const auto blockAlign = (int) littleEndian (file, fmt.body + 12, 2);
    const auto bits = (int) littleEndian (file, fmt.body + 14, 2);

    auto kind = tag;
    // This tag defers to a second one in a longer body. The code at offset 24 replaces it and must
    // be 1 or 3, followed by exactly the 14 bytes of tail; 24 + 2 + 14 makes the 40 bytes
    // required.
    if (tag == 0xFFFE)
    {
        if (fmt.length < 40)
            return refused();
        const auto validBits = (int) littleEndian (file, fmt.body + 18, 2);
        const std::uint8_t tail[] = {
            0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71
        };
        kind = littleEndian (file, fmt.body + 24, 2);
        if ((kind != 1 && kind != 3) || std::memcmp (file.data() + fmt.body + 26, tail, sizeof (tail)) != 0)
            return refused();
        // Fewer valid bits than the container has are accepted and change nothing further: samples
        // are read at the full container width.
        if (validBits > bits)
            return refused();
    }
    Layout layout;
    if (kind == 1 && isIntegerDepth (bits))
        layout.encoding = bits == 8 ? Encoding::unsignedPcm : Encoding::signedPcm;
    else if (kind == 3 && bits == 32)
        layout.encoding = Encoding::ieeeFloat;
    else
        return refused();
    // A frame must be packed without gaps: stereo at 24 bits needs a block align of 6.
    if (blockAlign != channels * bits / 8)
        return refused();

    layout.channels = channels;
    layout.bits = bits;
    layout.audioStart = walked.audio.body;
    // Clipped to the file, while the frame count below uses the declared length. Mono 16-bit audio
    // declaring 400 bytes with 300 present asks for 200 frames but holds 150, so finish reports
    // shortOfHeader.
    layout.heldBytes = std::min (walked.audio.length, fileBytes - walked.audio.body);
    // Zero channels with a zero block align get this far. The guard avoids dividing by zero, and
    // finish then names the channels as the error. Bytes after the last whole frame are dropped.
    const auto frames = blockAlign > 0 ? walked.audio.length / (std::uint64_t) blockAlign : 0;
    return finish (file, layout, (double) rate, frames);
}

// value = (-1)^sign x mantissa x 2^(exponent - 16383 - 63); exponent 0x7FFF: infinite or NaN.
double extendedRate (const Bytes& file, std::uint64_t at)
{
    const auto signAndExponent = bigEndian (file, at, 2);
    const auto mantissa = bigEndian (file, at + 2, 8);
    const int exponent = (int) (signAndExponent & 0x7FFF);
    // Infinity makes finish answer with a sample-rate error instead of a format error.
    if (exponent == 0x7FFF)
        return std::numeric_limits<double>::infinity();
    // For 44100 the exponent field is 16398 and the mantissa is 44100 x 2^48; 16398 - 16383 - 63 =
    // -48 brings it back to 44100.
    const auto magnitude = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (signAndExponent & 0x8000) != 0 ? -magnitude : magnitude;
}

ReferenceDecode decodeAiff (const Bytes& file)
{
    const std::uint64_t fileBytes = file.size();
    const bool aifc = idAt (file, 8, "AIFC");
    const auto end = std::min (8 + bigEndian (file, 4, 4), fileBytes);
    const auto walked = walkChunks (file, 12, end, { "COMM", "SSND", true, true });
    if (! walked.format.found || ! walked.audio.found)
        return refused();

    const auto& comm = walked.format;
    // Channels, frames, depth and the 10-byte rate take 2 + 4 + 2 + 10 = 18 bytes.
    if (comm.length < 18 || comm.body + comm.length > fileBytes)
        return refused();
    // Read as signed, so 0xFFFF is -1 and fails the channel check in finish.
    const auto channels = (int) (std::int16_t) bigEndian (file, comm.body, 2);
    const auto frames = bigEndian (file, comm.body + 2, 4);
    const auto bits = (int) (std::int16_t) bigEndian (file, comm.body + 6, 2);
    const auto rate = extendedRate (file, comm.body + 8);
    // Stays in force for plain AIFF, and for an AIFC whose chunk is too short to hold the four
    // letters after byte 18.
    std::string compression = "NONE";
    if (aifc && comm.length >= 22)
        compression.assign ((const char*) file.data() + comm.body + 18, 4);

    const auto& ssnd = walked.audio;
    if (ssnd.length < 8 || ssnd.body + 8 > fileBytes) // the offset and the block size
        return refused();
    const auto offset = bigEndian (file, ssnd.body, 4);
    // Keeps the subtraction for the declared audio bytes below from wrapping.
    if (offset > ssnd.length - 8)
        return refused();

    Layout layout;
    // "sowt" is the little-endian one of the three. Encoding keeps its default, signed, so 8-bit
    // samples here are signed, unlike those in WAV.
    if ((compression == "NONE" || compression == "twos" || compression == "sowt") && isIntegerDepth (bits))
        layout.bigEndian = compression != "sowt";
    else if ((compression == "fl32" || compression == "FL32") && bits == 32)
    {
        layout.encoding = Encoding::ieeeFloat;
        layout.bigEndian = true;
    }
    else
        return refused();

    layout.channels = channels;
    layout.bits = bits;
    layout.audioStart = ssnd.body + 8 + offset;
    const auto declared = ssnd.length - 8 - offset;
    // The offset can point past the end of a cut-off file. Nothing is held then, and the unsigned
    // subtraction must not run.
    layout.heldBytes = layout.audioStart >= fileBytes ? 0 : std::min (declared, fileBytes - layout.audioStart);
    // The frame count is the header's own, not derived from the audio chunk's size as in
    // decodeWav, so a header with 0 frames is refused as empty even if audio follows.
    return finish (file, layout, rate, frames);
}

// Names for failure texts. Without a default case, a compiler's switch warning can point out an
// enumerator that has no name yet.
const char* errorName (SampleDecodeError error)
{
    switch (error)
    {
    case SampleDecodeError::none:
        return "none";
    case SampleDecodeError::missing:
        return "missing";
    case SampleDecodeError::encodedSize:
        return "encodedSize";
    case SampleDecodeError::format:
        return "format";
    case SampleDecodeError::channels:
        return "channels";
    case SampleDecodeError::sampleRate:
        return "sampleRate";
    case SampleDecodeError::frames:
        return "frames";
    case SampleDecodeError::read:
        return "read";
    case SampleDecodeError::shortOfHeader:
        return "shortOfHeader";
    case SampleDecodeError::memory:
        return "memory";
    case SampleDecodeError::empty:
        return "empty";
    case SampleDecodeError::damaged:
        return "damaged";
    case SampleDecodeError::lengthUntold:
        return "lengthUntold";
    case SampleDecodeError::cancelled:
        return "cancelled";
    case SampleDecodeError::notAFile:
        return "notAFile";
    case SampleDecodeError::notPermitted:
        return "notPermitted";
    }
    return "?";
}
} // namespace

// Twelve bytes are needed for the container id, size and form type. Anything shorter or of another
// type is refused as a format error.
ReferenceDecode referenceDecodePcm (const std::vector<std::uint8_t>& file)
{
    if (file.size() >= 12 && (idAt (file, 0, "RIFF") || idAt (file, 0, "RF64")) && idAt (file, 8, "WAVE"))
        return decodeWav (file);
    if (file.size() >= 12 && idAt (file, 0, "FORM") && (idAt (file, 8, "AIFF") || idAt (file, 8, "AIFC")))
        return decodeAiff (file);
    return refused();
}

// Covers the six errors that the reference decoder can itself return; others give an empty text.
const char* referenceMessage (SampleDecodeError error)
{
    switch (error)
    {
    case SampleDecodeError::format:
        return sampleMessages::unsupportedOrDamaged;
    case SampleDecodeError::channels:
        return sampleMessages::badChannels;
    case SampleDecodeError::sampleRate:
        return sampleMessages::badRate;
    case SampleDecodeError::frames:
        return sampleMessages::tooManyFrames;
    case SampleDecodeError::shortOfHeader:
        return sampleMessages::shortOfHeader;
    case SampleDecodeError::empty:
        return sampleMessages::empty;
    default:
        return "";
    }
}

std::string differenceFromReference (const SampleDecodeResult& decoded, const ReferenceDecode& expected)
{
    std::ostringstream out;
    if (decoded.error != expected.error)
    {
        out << "error " << errorName (decoded.error) << " (" << decoded.message << "), expected "
            << errorName (expected.error);
        return out.str();
    }
    // Once the errors agree on a failure, the user-facing message is all that is left to compare;
    // out stays empty if it matches.
    if (! expected.succeeded())
    {
        if (decoded.message != juce::String (referenceMessage (expected.error)))
            out << "message \"" << decoded.message << "\", expected \"" << referenceMessage (expected.error) << "\"";
        return out.str();
    }
    if (decoded.asset == nullptr)
        return "a success without an asset";
    const auto& buffer = decoded.asset->buffer;
    if (buffer.getNumChannels() != expected.channels || buffer.getNumSamples() != expected.frames)
    {
        out << buffer.getNumChannels() << " channels x " << buffer.getNumSamples() << " frames, expected "
            << expected.channels << " x " << expected.frames;
        return out.str();
    }
    if (decoded.asset->sampleRate != expected.sampleRate)
    {
        // 17 significant digits tell any two doubles apart; 9 do the same for the floats below.
        out.precision (17);
        out << "rate " << decoded.asset->sampleRate << ", expected " << expected.sampleRate;
        return out.str();
    }
    for (int c = 0; c < expected.channels; ++c)
        for (int f = 0; f < expected.frames; ++f)
        {
            // Bits are compared rather than values, so 0.0 against -0.0 counts as a difference.
            const auto got = std::bit_cast<std::uint32_t> (buffer.getSample (c, f));
            const auto want = std::bit_cast<std::uint32_t> (expected.samples[(std::size_t) c][(std::size_t) f]);
            if (got != want)
            {
                out.precision (9);
                // std::hex stays set on the stream, so it covers both bit patterns; the channel
                // and frame numbers are written before it, in decimal.
                out << "channel " << c << ", frame " << f << ": " << buffer.getSample (c, f) << " (0x" << std::hex
                    << got << "), expected " << expected.samples[(std::size_t) c][(std::size_t) f] << " (0x" << want
                    << ")";
                return out.str();
            }
        }
    return {};
}

} // namespace vemla::orvek::testing
