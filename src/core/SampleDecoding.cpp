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

// The basic formats in their order (WAV, AIFF, FLAC, Ogg Vorbis, and Windows Media where the
// platform has it); a format is tried only when it takes the file's extension, and the first
// that opens a reader wins.
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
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
            return std::unique_ptr<juce::AudioFormatReader> (reader);
    }
    return nullptr;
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
    }
    return {};
}

SampleFileStamp SampleFileStamp::of (const juce::File& file)
{
    return { file.getSize(), file.getLastModificationTime() };
}

SampleDecodeResult decodeSampleFile (const juce::File& file)
{
    SampleFileStamp stamp;
    auto decoded = decodeSampleAudio (file, stamp);
    if (! decoded.succeeded())
        return decoded;
    return identifySample (file, stamp, std::const_pointer_cast<DecodedSampleAsset> (decoded.asset));
}

SampleDecodeResult decodeSampleAudio (const juce::File& file, SampleFileStamp& stamp)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return failure (SampleDecodeError::missing);

    stamp = SampleFileStamp::of (file);
    if (stamp.bytes < 1 || stamp.bytes > maxEncodedSampleBytes)
        return failure (SampleDecodeError::encodedSize);

    auto reader = openReader (file);
    if (reader == nullptr)
        return failure (SampleDecodeError::format);
    if (reader->numChannels != 1 && reader->numChannels != 2)
        return failure (SampleDecodeError::channels);
    if (! std::isfinite (reader->sampleRate) || reader->sampleRate < minDecodedSampleRate
        || reader->sampleRate > maxDecodedSampleRate)
        return failure (SampleDecodeError::sampleRate);
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > maxDecodedSampleFrames)
        return failure (SampleDecodeError::frames);

    auto asset = std::make_shared<DecodedSampleAsset>();
    const int channels = (int) reader->numChannels;
    const int frames = (int) reader->lengthInSamples;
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
