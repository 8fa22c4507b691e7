#include "core/SampleDecoding.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace vemla::orvek
{
namespace
{
SampleDecodeResult failure (SampleDecodeError error)
{
    return { nullptr, error, messageFor (error) };
}

// The most frames a file of that many bytes can hold in the format that read its header: a header
// that claims more lies, and the readers would pad the difference with silence.
// - WAV and AIFF hold whole frames of channels x bits / 8 bytes (as their readers count them).
// - A FLAC frame holds at most 65,536 samples per channel and takes at least 12 bytes: an 8-byte
//   header, a constant subframe of at least 12 bits, and the 2-byte check.
// - A Vorbis packet yields at most 4,096 samples per channel (half its longest block of 8,192) and
//   takes at least 2 bytes in the stream: a byte of data and its lacing byte in the page.
// - Any other (compressed) format gets FLAC's bound, the densest of these.
std::int64_t mostFramesHeldBy (const juce::AudioFormat& format, const juce::AudioFormatReader& reader,
                               std::int64_t fileBytes) noexcept
{
    if (dynamic_cast<const juce::WavAudioFormat*> (&format) != nullptr
        || dynamic_cast<const juce::AiffAudioFormat*> (&format) != nullptr)
    {
        const auto frameBytes = (std::int64_t) reader.numChannels * (std::int64_t) reader.bitsPerSample / 8;
        return frameBytes > 0 ? fileBytes / frameBytes : 0;
    }
#if JUCE_USE_OGGVORBIS
    if (dynamic_cast<const juce::OggVorbisAudioFormat*> (&format) != nullptr)
        return fileBytes / 2 * 4096;
#endif
    return fileBytes / 12 * 65536;
}

struct OpenedSample
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::int64_t mostFrames = 0; // what the file's bytes can hold in its format
};

// The basic formats in their order (WAV, AIFF, FLAC, Ogg Vorbis, and Windows Media where the
// platform has it); a format is tried only when it takes the file's extension, and the first
// that opens a reader wins.
OpenedSample openReader (const juce::File& file, std::int64_t fileBytes)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file))
            continue;

        auto stream = std::make_unique<juce::FileInputStream> (file);
        if (! stream->openedOk())
            continue;
        if (auto* reader = format->createReaderFor (stream.release(), true))
            return { std::unique_ptr<juce::AudioFormatReader> (reader),
                     mostFramesHeldBy (*format, *reader, fileBytes) };
    }
    return {};
}

} // namespace

juce::String messageFor (SampleDecodeError error)
{
    switch (error)
    {
        case SampleDecodeError::none:
            return {};
        case SampleDecodeError::missing:
            return sampleMessages::doesNotExist;
        case SampleDecodeError::encodedSize:
            return sampleMessages::badSize;
        case SampleDecodeError::format:
            return sampleMessages::unsupportedOrDamaged;
        case SampleDecodeError::channels:
            return sampleMessages::badChannels;
        case SampleDecodeError::sampleRate:
            return sampleMessages::badRate;
        case SampleDecodeError::frames:
            return sampleMessages::tooManyFrames;
        case SampleDecodeError::read:
            return sampleMessages::unreadable;
        case SampleDecodeError::shortOfHeader:
            return sampleMessages::shortOfHeader;
        case SampleDecodeError::memory:
            return sampleMessages::overMemoryLimit;
    }
    return {};
}

SampleFileStamp SampleFileStamp::of (const juce::File& file)
{
    return { file.getSize(), file.getLastModificationTime() };
}

SampleDecodeResult decodeSampleFile (const juce::File& file, const SampleMemoryReserver& reserve)
{
    SampleFileStamp stamp;
    auto decoded = decodeSampleAudio (file, stamp, reserve);
    if (! decoded.succeeded())
        return decoded;
    return identifySample (file, stamp, std::const_pointer_cast<DecodedSampleAsset> (decoded.asset));
}

SampleDecodeResult decodeSampleAudio (const juce::File& file, SampleFileStamp& stamp,
                                      const SampleMemoryReserver& reserve)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return failure (SampleDecodeError::missing);

    stamp = SampleFileStamp::of (file);
    if (stamp.bytes < 1 || stamp.bytes > maxEncodedSampleBytes)
        return failure (SampleDecodeError::encodedSize);

    auto [reader, mostFrames] = openReader (file, stamp.bytes);
    if (reader == nullptr)
        return failure (SampleDecodeError::format);
    if (reader->numChannels != 1 && reader->numChannels != 2)
        return failure (SampleDecodeError::channels);
    if (! std::isfinite (reader->sampleRate) || reader->sampleRate < minDecodedSampleRate
        || reader->sampleRate > maxDecodedSampleRate)
        return failure (SampleDecodeError::sampleRate);
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > maxDecodedSampleFrames)
        return failure (SampleDecodeError::frames);
    if (reader->lengthInSamples > mostFrames)
        return failure (SampleDecodeError::shortOfHeader);

    auto asset = std::make_shared<DecodedSampleAsset>();
    const int channels = (int) reader->numChannels;
    const int frames = (int) reader->lengthInSamples;
    if (reserve)
    {
        asset->memory = reserve ((std::int64_t) frames * channels * (std::int64_t) sizeof (float));
        if (! asset->memory)
            return failure (SampleDecodeError::memory);
    }
    try
    {
        asset->buffer.setSize (channels, frames);
    }
    catch (const std::bad_alloc&)
    {
        return failure (SampleDecodeError::read);
    }
    if (! reader->read (asset->buffer.getArrayOfWritePointers(), channels, 0, frames))
        return failure (SampleDecodeError::read);

    zeroNonFiniteSamples (asset->buffer);
    asset->sampleRate = reader->sampleRate;
    return { std::move (asset), SampleDecodeError::none, {} };
}

SampleDecodeResult identifySample (const juce::File& file, const SampleFileStamp& stamp,
                                   std::shared_ptr<DecodedSampleAsset> asset)
{
    asset->sha256 = hashFileSha256 (file, stamp.bytes);
    if (asset->sha256.isEmpty() || ! (SampleFileStamp::of (file) == stamp))
        return failure (SampleDecodeError::format);

    asset->fileName = file.getFileName();
    asset->overview = computeSampleOverview (asset->buffer);
    return { std::move (asset), SampleDecodeError::none, {} };
}

juce::String hashFileSha256 (const juce::File& file, std::int64_t expectedBytes)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return {};

    const juce::SHA256 digest (stream);
    if (! stream.isExhausted() || (expectedBytes >= 0 && stream.getPosition() != expectedBytes))
        return {};
    return digest.toHexString().toLowerCase();
}

SampleOverview computeSampleOverview (const juce::AudioBuffer<float>& buffer)
{
    SampleOverview overview {};
    const auto n = (std::uint64_t) std::max (buffer.getNumSamples(), 0);
    const int channels = buffer.getNumChannels();
    if (n == 0 || channels == 0)
        return overview;

    constexpr float largest = std::numeric_limits<float>::max();
    for (std::uint64_t i = 0; i < (std::uint64_t) sampleOverviewPairs; ++i)
    {
        const auto start = n * i / sampleOverviewPairs;
        const auto end = std::min (n, std::max (start + 1, n * (i + 1) / sampleOverviewPairs));
        float minimum = largest, maximum = -largest;
        for (int c = 0; c < channels; ++c)
        {
            const float* data = buffer.getReadPointer (c);
            for (auto f = start; f < end; ++f)
            {
                minimum = std::min (minimum, data[f]);
                maximum = std::max (maximum, data[f]);
            }
        }
        overview[(size_t) i] = { minimum == largest ? 0.0f : minimum, maximum == -largest ? 0.0f : maximum };
    }
    return overview;
}

void zeroNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    constexpr std::uint32_t exponentBits = 0x7F800000u;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* data = buffer.getWritePointer (c);
        for (int f = 0; f < buffer.getNumSamples(); ++f)
            if ((std::bit_cast<std::uint32_t> (data[f]) & exponentBits) == exponentBits)
                data[f] = 0.0f;
    }
}

} // namespace vemla::orvek
