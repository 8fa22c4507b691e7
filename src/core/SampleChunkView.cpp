#include "core/SampleChunkView.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace vemla::orvek
{
namespace
{
constexpr char hiddenId[4] = { 'J', 'U', 'N', 'K' };

bool isOneOf (const char* id, std::initializer_list<const char*> ids)
{
    return std::any_of (ids.begin(), ids.end(), [id] (const char* known) { return std::memcmp (id, known, 4) == 0; });
}

// The file's bytes, each hidden chunk's id replaced as it is read.
class ChunkHidingStream final : public juce::InputStream
{
public:
    ChunkHidingStream (std::unique_ptr<juce::InputStream> source, std::vector<std::int64_t> hidden)
        : input (std::move (source)), hiddenIds (std::move (hidden))
    {
    }

    juce::int64 getTotalLength() override { return input->getTotalLength(); }
    bool isExhausted() override { return input->isExhausted(); }
    juce::int64 getPosition() override { return input->getPosition(); }
    bool setPosition (juce::int64 position) override { return input->setPosition (position); }

    int read (void* destination, int bytes) override
    {
        const auto start = input->getPosition();
        const int got = input->read (destination, bytes);
        if (got <= 0)
            return got;
        // The ids that overlap [start, start + got): the list is in file order.
        auto* out = static_cast<char*> (destination);
        auto id = std::lower_bound (hiddenIds.begin(), hiddenIds.end(), start - 3);
        for (; id != hiddenIds.end() && *id < start + got; ++id)
            for (int i = 0; i < 4; ++i)
                if (const auto at = *id + i; at >= start && at < start + got)
                    out[at - start] = hiddenId[i];
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> input;
    std::vector<std::int64_t> hiddenIds;
};
} // namespace

std::optional<std::vector<std::int64_t>> metadataChunkIds (juce::InputStream& in)
{
    std::vector<std::int64_t> hidden;
    char container[12] = {};
    if (! in.setPosition (0) || in.read (container, 12) != 12)
        return hidden; // too short to be either: JUCE refuses it
    const bool riff = std::memcmp (container, "RIFF", 4) == 0 || std::memcmp (container, "RF64", 4) == 0;
    const bool form = std::memcmp (container, "FORM", 4) == 0;
    if (! riff && ! form)
        return hidden;
    const auto fileBytes = in.getTotalLength();
    for (auto at = (std::int64_t) 12; at + 8 <= fileBytes;)
    {
        char id[4] = {};
        if (! in.setPosition (at) || in.read (id, 4) != 4)
            break;
        const auto length = (std::int64_t) (std::uint32_t) (riff ? in.readInt() : in.readIntBigEndian());
        const bool audio = std::memcmp (id, riff ? "data" : "SSND", 4) == 0;
        const bool kept = riff ? isOneOf (id, { "fmt ", "data", "ds64" }) : isOneOf (id, { "COMM", "SSND", "FVER" });
        if (! kept)
            hidden.push_back (at);
        if (length > fileBytes - (at + 8))
        {
            if (! audio)
                return std::nullopt;
            break;
        }
        at += 8 + length + (length & 1);
    }
    return hidden;
}

std::unique_ptr<juce::InputStream> openAudioChunksOnly (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return nullptr;
    auto hidden = metadataChunkIds (*stream);
    if (! hidden || ! stream->setPosition (0))
        return nullptr;
    if (hidden->empty())
        return stream;
    return std::make_unique<ChunkHidingStream> (std::move (stream), std::move (*hidden));
}

} // namespace vemla::orvek
