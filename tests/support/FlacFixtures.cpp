/*
 * Encodes float audio to FLAC with libFLAC, either into a file or into memory with the metadata
 * and each frame kept apart. Both routes share the encoder settings and the step that pushes the
 * samples and finishes the stream, and differ in how they initialise the encoder between the two.
 * A separate function edits finished bytes so that two more STREAMINFO blocks follow the first.
 * Failures are thrown as std::runtime_error.
 */
#include "support/FlacFixtures.h"

#include <FLAC/stream_encoder.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace vemla::orvek::testing
{

namespace
{
using Encoder = std::unique_ptr<FLAC__StreamEncoder, decltype (&FLAC__stream_encoder_delete)>;

// The encoder comes back configured but not initialised, because libFLAC accepts settings only
// before init; a caller can still add its own, such as the block size.
Encoder makeEncoder (const juce::AudioBuffer<float>& audio, unsigned sampleRate, int bitsPerSample)
{
    Encoder encoder (FLAC__stream_encoder_new(), &FLAC__stream_encoder_delete);
    if (encoder == nullptr)
        throw std::runtime_error ("no FLAC encoder");
    FLAC__stream_encoder_set_channels (encoder.get(), (unsigned) audio.getNumChannels());
    FLAC__stream_encoder_set_bits_per_sample (encoder.get(), (unsigned) bitsPerSample);
    FLAC__stream_encoder_set_sample_rate (encoder.get(), sampleRate);
    FLAC__stream_encoder_set_total_samples_estimate (encoder.get(), (FLAC__uint64) audio.getNumSamples());
    return encoder;
}

// Needs an initialised encoder, and ends its stream, so it runs once per init.
void encode (FLAC__StreamEncoder* encoder, const juce::AudioBuffer<float>& audio, int bitsPerSample)
{
    const int channels = audio.getNumChannels(), frames = audio.getNumSamples();
    // Full scale is the largest positive sample: at 16 bits 2^15 - 1 = 32767, so 1.0 gives 32767
    // and -1.0 gives -32767. Nothing clamps here, so the audio has to lie within -1 to 1.
    const double scale = std::ldexp (1.0, bitsPerSample - 1) - 1.0;
    std::vector<FLAC__int32> interleaved ((size_t) channels * (size_t) frames);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) f * (size_t) channels + (size_t) c] =
                (FLAC__int32) std::lround ((double) audio.getSample (c, f) * scale);
    // Finishing encodes the samples left over from the last whole block, so its result counts as
    // much as that of the processing call.
    if (! FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), (unsigned) frames) ||
        ! FLAC__stream_encoder_finish (encoder))
        throw std::runtime_error ("libFLAC could not encode");
}
} // namespace

juce::File writeFlacThroughLibFlac (const juce::File& file, const juce::AudioBuffer<float>& audio, unsigned sampleRate,
                                    int bitsPerSample)
{
    auto encoder = makeEncoder (audio, sampleRate, bitsPerSample);
    file.deleteFile();
    if (FLAC__stream_encoder_init_file (encoder.get(), file.getFullPathName().toRawUTF8(), nullptr, nullptr) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        throw std::runtime_error ("libFLAC refused " + file.getFileName().toStdString());
    encode (encoder.get(), audio, bitsPerSample);
    return file;
}

std::vector<std::uint8_t> FlacPieces::joined() const
{
    auto bytes = head;
    for (const auto& frame : frames)
        bytes.insert (bytes.end(), frame.begin(), frame.end());
    return bytes;
}

FlacPieces encodeFlacPieces (const juce::AudioBuffer<float>& audio, unsigned sampleRate, int bitsPerSample,
                             unsigned blockSize)
{
    auto encoder = makeEncoder (audio, sampleRate, bitsPerSample);
    // This decides how the frames are cut: 2500 samples at a block size of 1024 give frames of
    // 1024, 1024 and 452.
    FLAC__stream_encoder_set_blocksize (encoder.get(), blockSize);
    // The encoder hands over the metadata, then each frame whole with its count of samples.
    const auto write = [] (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t samples,
                           uint32_t, void* pieces) -> FLAC__StreamEncoderWriteStatus
    {
        auto& into = *static_cast<FlacPieces*> (pieces);
        // Metadata arrives with a sample count of 0 before any frame, which is what sends it to
        // head.
        if (samples == 0 && into.frames.empty())
            into.head.insert (into.head.end(), buffer, buffer + bytes);
        else
            into.frames.emplace_back (buffer, buffer + bytes);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };
    FlacPieces pieces;
    // With no seek callback libFLAC cannot go back to rewrite STREAMINFO at the end, so head keeps
    // the total from the estimate and has no audio checksum.
    if (FLAC__stream_encoder_init_stream (encoder.get(), write, nullptr, nullptr, nullptr, &pieces) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        throw std::runtime_error ("libFLAC refused the stream");
    encode (encoder.get(), audio, bitsPerSample);
    return pieces;
}

// A zero field in change keeps the first block's value. The result is 76 bytes longer: two headers
// of 4 bytes and two bodies of 34, placed at byte 42, straight after the first STREAMINFO.
std::vector<std::uint8_t> withSecondStreamInfo (const std::vector<std::uint8_t>& flac, StreamInfoChange change)
{
    // "fLaC", then STREAMINFO: a 4-byte block header (last flag and type, 24-bit length) and 34
    // bytes; the rate (20 bits), channels - 1 (3) and bits - 1 (5) start at byte 10 of its body.
    constexpr std::size_t header = 4, body = 8, bodyBytes = 34;
    // Type 0 is STREAMINFO, and 0x80 is the same type with the last-block flag set.
    if (flac.size() < body + bodyBytes || (flac[header] != 0x00 && flac[header] != 0x80))
        throw std::runtime_error ("no STREAMINFO first");
    const bool firstWasLast = (flac[header] & 0x80) != 0;

    std::vector<std::uint8_t> info (flac.begin() + body, flac.begin() + body + bodyBytes);
    // For 48000 Hz, 2 channels and 16 bits the four bytes read 0x0BB802F0: 48000 << 12, 1 << 9 and
    // 15 << 4, with the low 4 bits left for the total.
    std::uint64_t packed = 0; // rate, channels, bits and the top 4 bits of the total
    for (std::size_t i = 10; i < 14; ++i)
        packed = packed << 8 | info[i];
    auto rate = (unsigned) (packed >> 12), channels = (unsigned) ((packed >> 9) & 7) + 1,
         bits = (unsigned) ((packed >> 4) & 31) + 1;
    if (change.sampleRate != 0)
        rate = change.sampleRate;
    if (change.channels != 0)
        channels = (unsigned) change.channels;
    if (change.bitsPerSample != 0)
        bits = (unsigned) change.bitsPerSample;
    // The low 4 bits belong to the sample total, so they are carried over unchanged.
    packed = (std::uint64_t) rate << 12 | (std::uint64_t) (channels - 1) << 9 | (std::uint64_t) (bits - 1) << 4 |
             (packed & 15);
    // Runs from byte 13 down to 10, since the lowest byte of the big-endian value is stored last.
    for (std::size_t i = 14; i-- > 10; packed >>= 8)
        info[i] = (std::uint8_t) packed;

    // A zero-length STREAMINFO: libFLAC reads a whole body for it all the same (here a copy of the
    // first) and fails the metadata pass there; its next call then delivers the STREAMINFO after it.
    std::vector<std::uint8_t> inserted{ 0x00, 0, 0, 0 };
    inserted.insert (inserted.end(), flac.begin() + body, flac.begin() + body + bodyBytes);
    // The last-block flag moves to the final inserted block; otherwise a decoder would look for
    // more metadata where the frames begin.
    inserted.insert (inserted.end(), { (std::uint8_t) (firstWasLast ? 0x80 : 0x00), 0, 0, (std::uint8_t) bodyBytes });
    inserted.insert (inserted.end(), info.begin(), info.end());

    auto crafted = flac;
    crafted[header] = 0x00; // the first STREAMINFO is no longer the last block
    crafted.insert (crafted.begin() + body + bodyBytes, inserted.begin(), inserted.end());
    return crafted;
}

} // namespace vemla::orvek::testing
