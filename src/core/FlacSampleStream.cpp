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
    explicit FlacSampleStream (std::unique_ptr<juce::InputStream> source) : input (std::move (source)) {}

    ~FlacSampleStream() override
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    bool open()
    {
        decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr ||
            FLAC__stream_decoder_init_stream (decoder, readInput, nullptr, nullptr, nullptr, nullptr, takeFrame,
                                              takeStreamInfo, noteError, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return false;
        // A pass that fails leaves libFLAC inside the metadata, where its next call may deliver
        // another STREAMINFO: such a file is refused here.
        if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder))
            return false;
        const auto state = FLAC__stream_decoder_get_state (decoder);
        if (state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC && state != FLAC__STREAM_DECODER_END_OF_STREAM)
            return false;
        return streamInfos == 1 && rate > 0.0 && ! dataDamaged;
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
                const bool decoded = FLAC__stream_decoder_process_single (decoder);
                if (dataDamaged || streamInfos != 1)
                {
                    dataDamaged = true;
                    return -1;
                }
                switch (FLAC__stream_decoder_get_state (decoder))
                {
                case FLAC__STREAM_DECODER_END_OF_STREAM:
                    if (! decoded)
                        return written; // a last frame cut short ends the stream
                    continue;
                case FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC:
                case FLAC__STREAM_DECODER_READ_FRAME:
                    if (decoded)
                        continue;
                    return -1;
                default:
                    // ABORTED (the input failed), a memory error, or any state a frame does not
                    // leave: libFLAC answers every later call the same way, so the stream ends.
                    return -1;
                }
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
        auto& input = *static_cast<FlacSampleStream*> (self)->input;
        const auto got = input.read (buffer, (int) std::min (*bytes, (size_t) (1 << 20)));
        *bytes = (size_t) std::max (got, 0);
        if (got > 0)
            return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
        return input.isExhausted() ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                                   : FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }

    // The first STREAMINFO sets the stream's shape for good; another one marks the file damaged.
    static void takeStreamInfo (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
    {
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        auto& stream = *static_cast<FlacSampleStream*> (self);
        if (++stream.streamInfos > 1)
            return;
        const auto& info = metadata->data.stream_info;
        stream.channelCount = (int) info.channels;
        stream.rate = (double) info.sample_rate;
        stream.bits = (int) info.bits_per_sample;
        stream.claimed = info.total_samples > 0 ? (std::int64_t) info.total_samples : unknownLength;
        stream.pending.resize (info.channels);
    }

    // A frame must have the stream's channel count, rate and sample width: the buffers were sized
    // for them.
    static FLAC__StreamDecoderWriteStatus takeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                     const FLAC__int32* const buffer[], void* self)
    {
        auto& stream = *static_cast<FlacSampleStream*> (self);
        const auto& header = frame->header;
        if (stream.streamInfos != 1 || (int) header.channels != stream.channelCount ||
            (int) header.bits_per_sample != stream.bits || (double) header.sample_rate != stream.rate)
        {
            stream.dataDamaged = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const int frames = (int) header.blocksize;
        const int shift = 32 - stream.bits;
        for (int c = 0; c < stream.channelCount; ++c)
        {
            const FLAC__int32* source = buffer[c];
            auto& samples = stream.pending[(size_t) c];
            samples.resize ((size_t) frames);
            int* destination = samples.data();
            for (int f = 0; f < frames; ++f)
                destination[f] = (int) ((std::uint32_t) source[f] << shift);
        }
        stream.pendingFrames = frames;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    // A frame that fails its check or cannot be parsed is damage; lost sync alone is not (an
    // honest file may end with a tag libFLAC does not know).
    static void noteError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self)
    {
        if (status != FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC)
            static_cast<FlacSampleStream*> (self)->dataDamaged = true;
    }

    std::unique_ptr<juce::InputStream> input;
    FLAC__StreamDecoder* decoder = nullptr;
    int bits = 0;
    int streamInfos = 0;
    std::vector<std::vector<int>> pending; // one decoded frame, per channel
    int pendingStart = 0, pendingFrames = 0;
};
} // namespace
#endif

std::unique_ptr<SampleStream> openFlacStream ([[maybe_unused]] std::unique_ptr<juce::InputStream> input)
{
#if JUCE_USE_FLAC
    if (input == nullptr)
        return nullptr;
    auto stream = std::make_unique<FlacSampleStream> (std::move (input));
    if (stream->open())
        return stream;
#endif
    return nullptr;
}
} // namespace vemla::orvek
