/*
 * Turns the granular processor's current recording into a blob and back. write has the core
 * capture its state, measures the listed chunks and lays a four-word header and the chunks into
 * the caller's buffer; recall validates such a blob and hands its mode, quality and chunks to the
 * processor. Both depend on the layout isValid checks, so the three have to change together.
 */
#include "hosted/grain/GrainBankRecording.h"

#include "hosted/grain/GrainBank.h"

#include <cstring>

namespace vemla::orvek
{
namespace
{
constexpr std::size_t headerWords = 4;
// Positions in the whole blob: the header's 4 words and the first chunk's tag and byte count come
// before them.
constexpr std::size_t head0Word = 6, head1Word = 7;
} // namespace

bool GrainBankBlob::write (GranularFieldProcessor& processor, std::uint32_t* words, std::size_t capacity,
                           std::uint32_t& written) noexcept
{
    auto& core = processor.core();
    core.capturePersistentState();
    const auto chunks = core.listPersistentChunks();

    // The size is settled before the first word is stored, so a buffer that is too small stays
    // untouched.
    std::size_t total = headerWords;
    for (int i = 0; i < chunks.count; ++i)
        total += 2 + chunks.chunks[(std::size_t) i].bytes / 4;
    if (words == nullptr || total > capacity)
        return false;

    const auto mode = (std::uint32_t) processor.getLastMode();
    const auto quality = (std::uint32_t) processor.getLastQuality();
    words[0] = magic;
    words[1] = 0x00010000u + (mode << 8) + quality;
    words[2] = (std::uint32_t) (total - headerWords);
    words[3] = 0;
    std::size_t position = headerWords;
    for (int i = 0; i < chunks.count; ++i)
    {
        const auto& chunk = chunks.chunks[(std::size_t) i];
        words[position] = chunk.tag;
        words[position + 1] = chunk.bytes;
        std::memcpy (words + position + 2, chunk.data, chunk.bytes);
        position += 2 + chunk.bytes / 4;
    }

    // No recording heads in spectral mode; no second one with one channel.
    if (mode == 3)
        words[head0Word] = 0;
    if (mode == 3 || core.getChannelCount() == 1)
        words[head1Word] = 0;
    written = (std::uint32_t) total;
    return true;
}

bool GrainBankBlob::recall (GranularFieldProcessor& processor, const std::uint32_t* words, std::size_t count) noexcept
{
    // isValid accepts an empty bank, so a count of zero needs its own test.
    if (count == 0 || ! isValid (words, count))
        return false;
    const auto format = words[1];
    return processor.loadRecording ((int) ((format >> 8) & 3), (int) (format & 3), words + headerWords,
                                    count - headerWords);
}

} // namespace vemla::orvek
