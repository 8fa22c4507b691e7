#include "core/SampleStreams.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#if JUCE_USE_FLAC
 #if defined(_WIN32) && ! defined(FLAC__NO_DLL)
  #define FLAC__NO_DLL 1 // the Windows build links a static libFLAC
 #endif
 #include <FLAC/stream_decoder.h>
#endif

#include <algorithm>
#include <vector>

namespace vemla::orvek
{
#if JUCE_USE_FLAC
namespace
{
// Decodes one FLAC frame at a time and hands its samples out as the decoder asks for them, scaled
// as JUCE's FLAC reader does: shifted to the top of 32 bits by the stream's sample width, then
// times 1 / 0x7FFFFFFF.
class FlacSampleStream final : public SampleStream
{
public:
    explicit FlacSampleStream (const juce::File& file) : input (file) {}

    ~FlacSampleStream() override
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    bool open()
    {
        decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr || ! input.openedOk()
            || FLAC__stream_decoder_init_stream (decoder, readInput, nullptr, nullptr, nullptr, nullptr, takeFrame,
                                                 takeStreamInfo, ignoreError, this)
                   != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return false;
        FLAC__stream_decoder_process_until_end_of_metadata (decoder);
        return rate > 0.0;
    }

    int read (float* const* destination, int frames) override
    {
        int written = 0;
        while (written < frames)
        {
            if (pendingStart == pendingFrames)
            {
                if (FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
                    break;
                pendingStart = pendingFrames = 0;
                if (! FLAC__stream_decoder_process_single (decoder))
                    return FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM ? written
                                                                                                          : -1;
                continue;
            }
            const int count = std::min (frames - written, pendingFrames - pendingStart);
            for (int c = 0; c < channelCount; ++c)
                juce::FloatVectorOperations::convertFixedToFloat (destination[c] + written,
                                                                  pending[(size_t) c].data() + pendingStart,
                                                                  1.0f / (float) 0x7fffffff, count);
            pendingStart += count;
            written += count;
        }
        return written;
    }

private:
    static FLAC__StreamDecoderReadStatus readInput (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                    void* self)
    {
        auto& input = static_cast<FlacSampleStream*> (self)->input;
        const auto got = input.read (buffer, (int) std::min (*bytes, (size_t) (1 << 20)));
        *bytes = (size_t) std::max (got, 0);
        if (got > 0)
            return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
        return input.isExhausted() ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                                   : FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }

    static void takeStreamInfo (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
    {
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        auto& stream = *static_cast<FlacSampleStream*> (self);
        const auto& info = metadata->data.stream_info;
        stream.channelCount = (int) info.channels;
        stream.rate = (double) info.sample_rate;
        stream.claimed = info.total_samples > 0 ? (std::int64_t) info.total_samples : unknownLength;
        stream.shift = 32 - (int) info.bits_per_sample;
        stream.pending.resize (info.channels);
    }

    static FLAC__StreamDecoderWriteStatus takeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                     const FLAC__int32* const buffer[], void* self)
    {
        auto& stream = *static_cast<FlacSampleStream*> (self);
        const int frames = (int) frame->header.blocksize;
        const int frameChannels = (int) frame->header.channels;
        if (stream.channelCount < 1 || frameChannels < 1)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        const int shift = stream.shift;
        for (int c = 0; c < stream.channelCount; ++c)
        {
            // A frame with fewer channels than the stream repeats its last one.
            const FLAC__int32* source = buffer[std::min (c, frameChannels - 1)];
            auto& samples = stream.pending[(size_t) c];
            samples.resize ((size_t) frames);
            int* destination = samples.data();
            for (int f = 0; f < frames; ++f)
                destination[f] = (int) ((std::uint32_t) source[f] << shift);
        }
        stream.pendingFrames = frames;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void ignoreError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    juce::FileInputStream input;
    FLAC__StreamDecoder* decoder = nullptr;
    int shift = 0;
    std::vector<std::vector<int>> pending; // one decoded frame, per channel
    int pendingStart = 0, pendingFrames = 0;
};
} // namespace
#endif

std::unique_ptr<SampleStream> openFlacStream ([[maybe_unused]] const juce::File& file)
{
#if JUCE_USE_FLAC
    auto stream = std::make_unique<FlacSampleStream> (file);
    if (stream->open())
        return stream;
#endif
    return nullptr;
}
} // namespace vemla::orvek
