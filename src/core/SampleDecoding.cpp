#include "core/SampleDecoding.h"

#include "core/SampleChunkView.h"
#include "core/SampleFileInput.h"
#include "core/SampleStreams.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace vemla::orvek
{
namespace
{
SampleDecodeResult failure (SampleDecodeError error)
{
    return { nullptr, error, messageFor (error) };
}

// The decode's one way to ask whether to stop, from its own stages and from every reader of the
// file: the stage is told first, and a yes is kept, so every later check stops at once.
class DecodeChecks
{
public:
    DecodeChecks (const SampleDecodeExit& exit, const std::function<void (SampleDecodeStage)>& watch)
        : shouldExit (exit), checking (watch)
    {
    }

    void enter (SampleDecodeStage next) noexcept { stage = next; }
    bool stop()
    {
        if (stopped)
            return true;
        if (checking)
            checking (stage);
        stopped = shouldExit && shouldExit();
        return stopped;
    }
    bool wasStopped() const noexcept { return stopped; }
    // For the readers of the file.
    std::function<bool()> asExit()
    {
        return [this] { return stop(); };
    }

private:
    const SampleDecodeExit& shouldExit;
    const std::function<void (SampleDecodeStage)>& checking;
    SampleDecodeStage stage = SampleDecodeStage::opening;
    bool stopped = false;
};

// A decode reads a file changed in place while it was read from a fresh open, this often in all.
constexpr int opensPerDecode = 3;

// Audio is read and decoded in blocks of this many frames, asking between them whether to stop.
constexpr std::int64_t blockFrames = 1 << 16;

// The most frames a compressed file of that many bytes can hold in its format: a header that
// claims more lies, and is refused before anything is decoded (the codec streams would find it
// only at their end). A WAV or AIFF file's bound is the whole frames its audio chunk holds.
// - A FLAC frame holds at most 65,536 samples per channel and takes at least 12 bytes: an 8-byte
//   header, a constant subframe of at least 12 bits, and the 2-byte check.
// - A Vorbis packet yields at most 4,096 samples per channel (half its longest block of 8,192) and
//   takes at least 2 bytes in the stream: a byte of data and its lacing byte in the page.
// - Any other (compressed) format gets FLAC's bound, the densest of these.
std::int64_t mostFramesHeldBy (const juce::AudioFormat& format, std::int64_t fileBytes) noexcept
{
#if JUCE_USE_OGGVORBIS
    if (dynamic_cast<const juce::OggVorbisAudioFormat*> (&format) != nullptr)
        return fileBytes / 2 * 4096;
#endif
    juce::ignoreUnused (format);
    return fileBytes / 12 * 65536;
}

// One of JUCE's readers: for WAV and AIFF over the header the decoder wrote (the rate and length
// are the decoder's own, checked), and for any other format JUCE registers on a platform (under
// FLAC's bound, as they hide their end).
class ReaderStream final : public SampleStream
{
public:
    ReaderStream (std::unique_ptr<juce::AudioFormatReader> source, double sampleRate, std::int64_t claimedFrames,
                  const PcmAudioStream* input = nullptr)
        : reader (std::move (source)), pcmInput (input)
    {
        channelCount = (int) reader->numChannels;
        rate = sampleRate;
        claimed = claimedFrames;
    }

    int read (float* const* destination, int frames) override
    {
        const auto count = (int) std::clamp<std::int64_t> (claimed - position, 0, frames);
        if (count > 0 && ! reader->read (destination, channelCount, position, count))
            return -1;
        // JUCE's reader pads a short read with silence: that is not the file's audio.
        if (pcmInput != nullptr && pcmInput->fellShort())
            return -1;
        position += count;
        return count;
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    const PcmAudioStream* pcmInput; // owned by the reader
    std::int64_t position = 0;
};

enum class Codec
{
    none,
    flac,
    vorbis,
};

// The formats read straight through their codec libraries, which show where a stream ends.
Codec codecOf (const juce::AudioFormat& format) noexcept
{
#if JUCE_USE_FLAC
    if (dynamic_cast<const juce::FlacAudioFormat*> (&format) != nullptr)
        return Codec::flac;
#endif
#if JUCE_USE_OGGVORBIS
    if (dynamic_cast<const juce::OggVorbisAudioFormat*> (&format) != nullptr)
        return Codec::vorbis;
#endif
    return Codec::none;
}

std::optional<PcmContainer> pcmContainerOf (const juce::AudioFormat& format) noexcept
{
    if (dynamic_cast<const juce::WavAudioFormat*> (&format) != nullptr)
        return PcmContainer::wav;
    if (dynamic_cast<const juce::AiffAudioFormat*> (&format) != nullptr)
        return PcmContainer::aiff;
    return std::nullopt;
}

struct OpenedSample
{
    std::unique_ptr<SampleStream> stream;
    std::int64_t mostFrames = 0; // what the file's bytes can hold in its format
    bool showsItsEnd = false;    // decoded to the stream's end, which may come before the header's
    SampleDecodeError error = SampleDecodeError::format; // why there is no stream
};

// JUCE's reader over the header written from the checked format. It must read what that header
// says; anything else is a format the decoder does not know it reads.
OpenedSample openPcmReader (juce::AudioFormat& format, PcmChunkView view)
{
    const auto* input = view.stream.get();
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (view.stream.release(), true));
    if (reader == nullptr || (int) reader->numChannels != view.channels ||
        (int) reader->bitsPerSample != view.bitsPerSample || reader->usesFloatingPointData != view.floatingPoint ||
        reader->lengthInSamples != std::min (view.claimedFrames, view.heldFrames))
    {
        jassertfalse;
        return {};
    }
    return { std::make_unique<ReaderStream> (std::move (reader), view.sampleRate, view.claimedFrames, input),
             view.heldFrames, false, SampleDecodeError::none };
}

// The basic formats in their order (WAV, AIFF, FLAC, Ogg Vorbis, and Windows Media where the
// platform has it); a format is tried only when it takes the file's extension, and the first
// that opens wins. FLAC and Ogg Vorbis are read through their codecs, WAV and AIFF through JUCE's
// readers over a header the decoder wrote from the format it checked, the others through JUCE.
// A WAV or AIFF file whose format is read but whose channel count or rate is refused ends the
// search with that check's error, as a reader that opened would.
// Every reader reads the open file through a view of its own, which stops with the decode.
OpenedSample openSample (const juce::File& file, const SampleFile& opened, std::int64_t fileBytes, DecodeChecks& checks)
{
    const auto input = [&] { return std::make_unique<SampleFileInput> (opened, fileBytes, checks.asExit()); };
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (int i = 0; i < formats.getNumKnownFormats() && ! checks.wasStopped(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file))
            continue;

        if (const auto codec = codecOf (*format); codec != Codec::none)
        {
            auto stream = codec == Codec::flac ? openFlacStream (input()) : openVorbisStream (input());
            if (stream == nullptr)
                continue;
            const auto mostFrames = mostFramesHeldBy (*format, fileBytes);
            return { std::move (stream), mostFrames, true, SampleDecodeError::none };
        }

        if (const auto container = pcmContainerOf (*format))
        {
            auto view = openPcmChunks (input(), *container,
                                       [&checks]
                                       {
                                           checks.enter (SampleDecodeStage::chunks);
                                           return checks.stop();
                                       });
            if (view.error == SampleDecodeError::format)
                continue;
            if (view.error != SampleDecodeError::none)
                return { nullptr, 0, false, view.error };
            if (auto opened = openPcmReader (*format, std::move (view)); opened.stream != nullptr)
                return opened;
            continue;
        }

        if (auto* reader = format->createReaderFor (input().release(), true))
        {
            std::unique_ptr<juce::AudioFormatReader> owned (reader);
            const auto rate = owned->sampleRate;
            const auto length = owned->lengthInSamples;
            return { std::make_unique<ReaderStream> (std::move (owned), rate, length),
                     mostFramesHeldBy (*format, fileBytes), false, SampleDecodeError::none };
        }
    }
    return {};
}

std::int64_t audioBytes (std::int64_t frames, int channels) noexcept
{
    return frames * channels * (std::int64_t) sizeof (float);
}

// Reads the header's whole length into one buffer, its share taken first, block by block.
SampleDecodeError readClaimedLength (SampleStream& stream, DecodedSampleAsset& asset,
                                     const SampleMemoryReserver& reserve, DecodeChecks& checks)
{
    const int channels = stream.channels();
    const int frames = (int) stream.claimedFrames();
    if (reserve)
    {
        asset.memory = reserve (audioBytes (frames, channels));
        if (! asset.memory)
            return SampleDecodeError::memory;
    }
    try
    {
        asset.buffer.setSize (channels, frames);
    }
    catch (const std::bad_alloc&)
    {
        return SampleDecodeError::read;
    }
    for (int done = 0; done < frames;)
    {
        checks.enter (done == 0 ? SampleDecodeStage::firstBlock : SampleDecodeStage::laterBlocks);
        if (checks.stop())
            return SampleDecodeError::cancelled;
        const int count = (int) std::min<std::int64_t> (blockFrames, frames - done);
        float* at[2] = { asset.buffer.getWritePointer (0, done),
                         channels > 1 ? asset.buffer.getWritePointer (1, done) : nullptr };
        if (stream.read (at, count) != count)
            return SampleDecodeError::read;
        done += count;
    }
    return SampleDecodeError::none;
}

// A stream with no length was refused room for a block it fills (more frames, read into scratch).
// It is read on into the scratch, keeping nothing, only while what follows could fit once the audio
// on its way out goes: the load is refused either way, and may wait for that audio only when the
// stream ended within that room.
SampleDecodeError readUnheldRest (SampleStream& stream, juce::AudioBuffer<float>& scratch, std::int64_t more,
                                  std::int64_t framesLeft, const SampleMemoryWait& fitsOnceAudioLeaves,
                                  DecodeChecks& checks)
{
    const int channels = stream.channels();
    float* at[2] = { scratch.getWritePointer (0), channels > 1 ? scratch.getWritePointer (1) : nullptr };
    for (;;)
    {
        if (more > framesLeft)
            return SampleDecodeError::frames;
        if (! fitsOnceAudioLeaves || ! fitsOnceAudioLeaves (audioBytes (more, channels)))
            return SampleDecodeError::memory;
        checks.enter (SampleDecodeStage::laterBlocks);
        if (checks.stop())
            return SampleDecodeError::cancelled;
        const int got = stream.read (at, scratch.getNumSamples());
        if (got < 0)
            return stream.damaged() ? SampleDecodeError::damaged : SampleDecodeError::read;
        if (got == 0)
            return SampleDecodeError::memory;
        more += got;
    }
}

// Decodes straight into the asset's buffer, allocated once for the header's length (with no length
// given, for the most the file can hold within the frame limit): its pages become resident only as
// the decoder writes them, so a stream that ends short of its header has cost what it decoded. The
// header's length takes its budget share before anything is decoded, so a file that cannot fit is
// refused at once; with no length, each block's share is taken before the block is decoded. A
// stream with no length moves its frames into a buffer of their own length at the end (one copy):
// the allocation is then what the budget counts, on heaps that commit a whole block as on those that
// map pages as they are written.
SampleDecodeError readToStreamEnd (SampleStream& stream, std::int64_t mostFrames, DecodedSampleAsset& asset,
                                   const SampleMemoryReserver& reserve, const SampleMemoryWait& fitsOnceAudioLeaves,
                                   DecodeChecks& checks)
{
    const int channels = stream.channels();
    const bool lengthKnown = stream.claimedFrames() != SampleStream::unknownLength;
    const auto capacity =
        lengthKnown ? stream.claimedFrames() : std::min<std::int64_t> (mostFrames, maxDecodedSampleFrames);
    SampleMemoryBudget::Share share;
    if (lengthKnown && reserve)
    {
        share = reserve (audioBytes (capacity, channels));
        if (! share)
            return SampleDecodeError::memory;
    }
    try
    {
        asset.buffer = juce::AudioBuffer<float> (channels, (int) capacity);
    }
    catch (const std::bad_alloc&)
    {
        return SampleDecodeError::read;
    }

    // counted: the frames whose share is taken.
    std::int64_t decoded = 0, counted = lengthKnown || ! reserve ? capacity : 0;
    bool ended = false;
    while (decoded < capacity && ! ended)
    {
        checks.enter (decoded == 0 ? SampleDecodeStage::firstBlock : SampleDecodeStage::laterBlocks);
        if (checks.stop())
            return SampleDecodeError::cancelled;
        if (decoded == counted)
        {
            const auto frames = std::min (blockFrames, capacity - counted);
            if (auto more = reserve (audioBytes (frames, channels)))
            {
                share.absorb (std::move (more));
                counted += frames;
            }
            else
            {
                // Refused a block: the stream may end within fewer frames, whose share is asked
                // for alone. Past them, what follows is only measured.
                juce::AudioBuffer<float> scratch;
                try
                {
                    scratch.setSize (channels, (int) frames);
                }
                catch (const std::bad_alloc&)
                {
                    return SampleDecodeError::read;
                }
                float* into[2] = { scratch.getWritePointer (0), channels > 1 ? scratch.getWritePointer (1) : nullptr };
                const int got = stream.read (into, (int) frames);
                if (got < 0)
                    return stream.damaged() ? SampleDecodeError::damaged : SampleDecodeError::read;
                ended = got < frames;
                if (got == 0)
                    continue;
                if (ended)
                    more = reserve (audioBytes (got, channels));
                if (! more)
                    return readUnheldRest (stream, scratch, got, capacity - decoded, fitsOnceAudioLeaves, checks);
                share.absorb (std::move (more));
                for (int c = 0; c < channels; ++c)
                    asset.buffer.copyFrom (c, (int) decoded, scratch, c, 0, got);
                decoded += got;
                counted = decoded;
                continue;
            }
        }
        float* at[2] = { asset.buffer.getWritePointer (0, (int) decoded),
                         channels > 1 ? asset.buffer.getWritePointer (1, (int) decoded) : nullptr };
        const int got = stream.read (at, (int) std::min (blockFrames, counted - decoded));
        if (got < 0)
            return stream.damaged() ? SampleDecodeError::damaged : SampleDecodeError::read;
        ended = got == 0;
        decoded += got;
    }

    if (lengthKnown && decoded < capacity)
        return SampleDecodeError::shortOfHeader;
    if (decoded == 0)
        return SampleDecodeError::empty;
    if (! lengthKnown && ! ended)
    {
        // The buffer is full: one frame more means the stream is too long.
        float probe[2] = {};
        float* at[2] = { &probe[0], &probe[1] };
        const int more = stream.read (at, 1);
        if (more < 0)
            return stream.damaged() ? SampleDecodeError::damaged : SampleDecodeError::read;
        if (more > 0)
            return SampleDecodeError::frames;
    }

    if (decoded < capacity)
    {
        juce::AudioBuffer<float> exact;
        try
        {
            exact.setSize (channels, (int) decoded);
        }
        catch (const std::bad_alloc&)
        {
            return SampleDecodeError::read;
        }
        for (int c = 0; c < channels; ++c)
            exact.copyFrom (c, 0, asset.buffer, c, 0, (int) decoded);
        asset.buffer = std::move (exact);
    }
    share.shrinkTo (audioBytes (decoded, channels));
    asset.memory = std::move (share);
    return SampleDecodeError::none;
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
    case SampleDecodeError::empty:
        return sampleMessages::empty;
    case SampleDecodeError::damaged:
        return sampleMessages::damaged;
    case SampleDecodeError::lengthUntold:
        return sampleMessages::lengthUntold;
    case SampleDecodeError::cancelled:
        return {};
    case SampleDecodeError::notAFile:
        return sampleMessages::notAFile;
    case SampleDecodeError::notPermitted:
        return sampleMessages::notPermitted;
    }
    return {};
}

namespace
{
// The checks once a stream opened, in order, then its audio and the clean-up.
SampleDecodeResult decodeOpened (SampleStream& stream, std::int64_t mostFrames, bool showsItsEnd,
                                 const SampleMemoryReserver& reserve, const SampleMemoryWait& fitsOnceAudioLeaves,
                                 DecodeChecks& checks)
{
    if (stream.channels() != 1 && stream.channels() != 2)
        return failure (SampleDecodeError::channels);
    if (! std::isfinite (stream.sampleRate()) || stream.sampleRate() < minDecodedSampleRate ||
        stream.sampleRate() > maxDecodedSampleRate)
        return failure (SampleDecodeError::sampleRate);
    const auto claimed = stream.claimedFrames();
    if (claimed == SampleStream::untoldLength)
        return failure (SampleDecodeError::lengthUntold);
    if (claimed == 0)
        return failure (SampleDecodeError::empty);
    const bool lengthUnknown = showsItsEnd && claimed == SampleStream::unknownLength;
    if (! lengthUnknown && (claimed <= 0 || claimed > maxDecodedSampleFrames))
        return failure (SampleDecodeError::frames);
    if (claimed > mostFrames)
        return failure (SampleDecodeError::shortOfHeader);

    auto asset = std::make_shared<DecodedSampleAsset>();
    const auto error = showsItsEnd ? readToStreamEnd (stream, mostFrames, *asset, reserve, fitsOnceAudioLeaves, checks)
                                   : readClaimedLength (stream, *asset, reserve, checks);
    if (error != SampleDecodeError::none)
        // An input stopped on request fails as a read would: the request is the cause.
        return failure (checks.stop() ? SampleDecodeError::cancelled : error);

    zeroNonFiniteSamples (asset->buffer);
    asset->sampleRate = stream.sampleRate();
    return { std::move (asset), SampleDecodeError::none, {} };
}

// Read a megabyte at a time: the digest takes 64 bytes per read, and each refill asks whether to
// stop. Empty when the file cannot be read whole or the decode stopped.
juce::String hashOpenFile (const SampleFile& file, std::int64_t fileBytes, DecodeChecks& checks)
{
    SampleFileInput input (file, fileBytes, checks.asExit());
    juce::BufferedInputStream stream (input, 1 << 20);
    const juce::SHA256 digest (stream);
    if (! stream.isExhausted() || stream.getPosition() != fileBytes)
        return {};
    return digest.toHexString().toLowerCase();
}

// The checks, the audio and the clean-up, then the identity and the overview, all read from the
// one open file.
SampleDecodeResult decodeOpenFile (const juce::File& file, const SampleFile& opened, std::int64_t fileBytes,
                                   const SampleMemoryReserver& reserve, const SampleMemoryWait& fitsOnceAudioLeaves,
                                   DecodeChecks& checks)
{
    if (fileBytes < 1 || fileBytes > maxEncodedSampleBytes)
        return failure (SampleDecodeError::encodedSize);

    checks.enter (SampleDecodeStage::opening);
    auto [stream, mostFrames, showsItsEnd, error] = openSample (file, opened, fileBytes, checks);
    if (stream == nullptr)
        return failure (checks.stop() ? SampleDecodeError::cancelled : error);
    auto decoded = decodeOpened (*stream, mostFrames, showsItsEnd, reserve, fitsOnceAudioLeaves, checks);
    if (! decoded.succeeded())
        return decoded;

    auto asset = std::const_pointer_cast<DecodedSampleAsset> (decoded.asset);
    checks.enter (SampleDecodeStage::hashing);
    asset->sha256 = hashOpenFile (opened, fileBytes, checks);
    if (checks.wasStopped())
        return failure (SampleDecodeError::cancelled);
    if (asset->sha256.isEmpty())
        return failure (SampleDecodeError::format);
    asset->fileName = file.getFileName();
    asset->overview = computeSampleOverview (asset->buffer);
    return { std::move (asset), SampleDecodeError::none, {} };
}

SampleDecodeError errorFor (SampleFileRefusal refusal)
{
    switch (refusal)
    {
    case SampleFileRefusal::missing:
        return SampleDecodeError::missing;
    case SampleFileRefusal::notAFile:
        return SampleDecodeError::notAFile;
    case SampleFileRefusal::notPermitted:
        return SampleDecodeError::notPermitted;
    case SampleFileRefusal::failed:
        break;
    }
    return SampleDecodeError::format;
}
} // namespace

SampleDecodeResult decodeSampleFile (const juce::File& file, const SampleMemoryReserver& reserve,
                                     const SampleDecodeExit& shouldExit, const SampleDecodeProgress& progress)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return failure (SampleDecodeError::missing);

    DecodeChecks checks (shouldExit, progress.checking);
    for (int open = 1;; ++open)
    {
        auto refusal = SampleFileRefusal::failed;
        const auto opened = SampleFile::open (file, &refusal);
        if (opened == nullptr)
            return failure (errorFor (refusal));
        const auto identity = opened->identity();
        if (! identity.has_value())
            return failure (SampleDecodeError::format);
        if (progress.opened)
            progress.opened (*identity);

        auto result = decodeOpenFile (file, *opened, identity->bytes, reserve, progress.fitsOnceAudioLeaves, checks);
        if (checks.wasStopped())
            return failure (SampleDecodeError::cancelled);
        // Unchanged since it was opened: the audio and the hash (or the failure) describe the
        // same bytes. Written in place meanwhile, the file is read again as it is now.
        if (opened->identity() == identity)
            return result;
        if (open == opensPerDecode)
            return failure (SampleDecodeError::format);
    }
}

SampleDecodeResult decodeCodecStream (SampleStream& stream, std::int64_t mostFrames,
                                      const SampleMemoryReserver& reserve, const SampleDecodeExit& shouldExit)
{
    const std::function<void (SampleDecodeStage)> unwatched;
    DecodeChecks checks (shouldExit, unwatched);
    return decodeOpened (stream, mostFrames, true, reserve, {}, checks);
}

juce::String hashFileSha256 (const juce::File& file, std::int64_t expectedBytes, const SampleDecodeExit& shouldExit)
{
    const auto opened = SampleFile::open (file);
    const auto identity = opened != nullptr ? opened->identity() : std::nullopt;
    if (! identity.has_value() || (expectedBytes >= 0 && identity->bytes != expectedBytes))
        return {};
    const std::function<void (SampleDecodeStage)> unwatched;
    DecodeChecks checks (shouldExit, unwatched);
    return hashOpenFile (*opened, identity->bytes, checks);
}

SampleOverview computeSampleOverview (const juce::AudioBuffer<float>& buffer)
{
    SampleOverview overview{};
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
