#include "core/SampleStreams.h"

#include <juce_audio_formats/juce_audio_formats.h>

#if JUCE_USE_OGGVORBIS
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vemla::orvek
{
#if JUCE_USE_OGGVORBIS
namespace
{
// Reads the file through vorbisfile as JUCE's Ogg reader does (the same callbacks, a seekable
// stream, a seek to the start when the first position is not 0), so the same floats come out.
// The header's length is the last granule position less the first: a page can claim any. A hole
// where pages are missing or fail their check is damage. vorbisfile tells a failed read from the
// stream's end only by errno: an input that stops giving bytes before it is exhausted sets it, or
// the search for the last page when the stream opens would step back and read again for ever.
// The stream notes the failure too, for the reads that take it as the end.
class VorbisSampleStream final : public SampleStream
{
public:
    explicit VorbisSampleStream (std::unique_ptr<juce::InputStream> source) : input (std::move (source)) {}

    ~VorbisSampleStream() override
    {
        if (opened)
            ov_clear (&vorbis);
    }

    bool open()
    {
        const ov_callbacks callbacks{ readInput, seekInput, closeInput, tellInput };
        opened = ov_open_callbacks (this, &vorbis, nullptr, 0, callbacks) == 0;
        if (! opened)
            return false;
        const auto* info = ov_info (&vorbis, -1);
        if (info == nullptr || info->rate <= 0)
            return false;
        channelCount = info->channels;
        rate = (double) info->rate;
        // Every link of a chained stream must have the first one's shape: the buffers are sized for it.
        for (int link = 1; link < ov_streams (&vorbis); ++link)
        {
            const auto* other = ov_info (&vorbis, link);
            if (other == nullptr || other->channels != info->channels || other->rate != info->rate)
                return false;
        }
        if (ov_pcm_tell (&vorbis) != 0)
            ov_pcm_seek (&vorbis, 0);
        claimed = ov_pcm_total (&vorbis, -1);
        if (claimed <= 0)
            claimed = holdsAudio() ? untoldLength : 0; // granule positions that give no length
        return true;
    }

    int read (float* const* destination, int frames) override
    {
        int written = 0;
        while (written < frames)
        {
            float** decoded = nullptr;
            int link = 0;
            const long got = ov_read_float (&vorbis, &decoded, frames - written, &link);
            if (got == 0)
            {
                if (inputFailed)
                    return -1;
                break;
            }
            const auto* info = got > 0 ? ov_info (&vorbis, link) : nullptr;
            if (got < 0 || info == nullptr || info->channels != channelCount)
            {
                dataDamaged = got != OV_EREAD; // a link of another shape is damage too
                return -1;
            }
            for (int c = 0; c < channelCount; ++c)
                std::memcpy (destination[c] + written, decoded[c], (size_t) got * sizeof (float));
            written += (int) got;
        }
        return written;
    }

private:
    bool holdsAudio()
    {
        float** decoded = nullptr;
        int link = 0;
        return ov_read_float (&vorbis, &decoded, 1, &link) != 0;
    }

    static juce::InputStream& inputOf (void* self) { return *static_cast<VorbisSampleStream*> (self)->input; }

    static size_t readInput (void* buffer, size_t size, size_t count, void* self)
    {
        if (size == 0)
            return 0;
        auto& in = inputOf (self);
        const auto bytes = std::min (size * count, (size_t) (1 << 30));
        const auto got = in.read (buffer, (int) bytes);
        if (got <= 0 && bytes > 0 && ! in.isExhausted())
        {
            static_cast<VorbisSampleStream*> (self)->inputFailed = true;
            errno = EIO;
        }
        return (size_t) std::max (got, 0) / size;
    }

    static int seekInput (void* self, ogg_int64_t offset, int whence)
    {
        auto* in = &inputOf (self);
        if (whence == SEEK_CUR)
            offset += in->getPosition();
        else if (whence == SEEK_END)
            offset += in->getTotalLength();
        return in->setPosition (offset) ? 0 : -1;
    }

    static int closeInput (void*) { return 0; }

    static long tellInput (void* self) { return (long) inputOf (self).getPosition(); }

    std::unique_ptr<juce::InputStream> input;
    OggVorbis_File vorbis{};
    bool opened = false;
    bool inputFailed = false;
};
} // namespace
#endif

std::unique_ptr<SampleStream> openVorbisStream ([[maybe_unused]] std::unique_ptr<juce::InputStream> input)
{
#if JUCE_USE_OGGVORBIS
    if (input == nullptr)
        return nullptr;
    auto stream = std::make_unique<VorbisSampleStream> (std::move (input));
    if (stream->open())
        return stream;
#endif
    return nullptr;
}
} // namespace vemla::orvek
