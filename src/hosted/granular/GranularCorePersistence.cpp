// The granular core's memory as a bank keeps it: a 12-byte state and the channel memories,
// byte for byte, so a bank is only meaningful to a core with the same memory plan.

#include "hosted/granular/GranularCore.h"

#include "hosted/grain/GrainBank.h"

#include <bit>
#include <cstring>

namespace vemla::orvek
{
namespace
{
// Chunks are copied between memory and little-endian words as they lie.
static_assert (std::endian::native == std::endian::little);

// Spectral texture values a loaded bank may bring: far above any magnitude the analysis makes
// (4,096 samples of at most 32,768, accumulated), far below what could overflow a frame.
constexpr float loadedTextureLimit = 1.0e9f;
constexpr int spectralMode = (int) GranularMode::spectral;
} // namespace

void GranularCore::capturePersistentState() noexcept
{
    const auto headOf = [this] (int c) -> std::uint32_t
    {
        if (c >= channelCount)
            return 0;
        return (std::uint32_t) (lowFidelity ? recordingsMuLaw[(std::size_t) c].writeHead
                                            : recordings16[(std::size_t) c].writeHead);
    };
    const std::uint32_t qualityByte = (lowFidelity ? 2u : 0u) + (channelCount == 1 ? 1u : 0u);
    const std::uint32_t spectralFlag = mode == spectralMode ? 1u : 0u;
    persistentState = { headOf (0), headOf (1), qualityByte | (spectralFlag << 8) };
}

PersistentChunkList GranularCore::listPersistentChunks() noexcept
{
    PersistentChunkList list;
    list.chunks[0] = { GrainBankBlob::statTag, (std::uint32_t) sizeof (persistentState),
                       reinterpret_cast<std::byte*> (persistentState.data()) };
    if (channelCount == 1)
    {
        list.chunks[1] = { GrainBankBlob::buffTag, (std::uint32_t) blockSizes[0], blocks[0] };
        list.count = 2;
        return list;
    }
    // Channel 0's recording is the front of block 0, as long as block 1.
    list.chunks[1] = { GrainBankBlob::buffTag, (std::uint32_t) blockSizes[1], blocks[0] };
    list.chunks[2] = { GrainBankBlob::buffTag, (std::uint32_t) blockSizes[1], blocks[1] };
    list.count = 3;
    return list;
}

bool GranularCore::loadPersistentChunks (const std::uint32_t* words, std::size_t count) noexcept
{
    if (words == nullptr)
        return false;
    auto list = listPersistentChunks();
    std::size_t position = 0;
    for (int i = 0; i < list.count; ++i)
    {
        const auto& chunk = list.chunks[(std::size_t) i];
        const std::size_t payloadWords = chunk.bytes / 4;
        if (count - position < 2 || words[position] != chunk.tag || words[position + 1] != chunk.bytes
            || count - position - 2 < payloadWords)
            return false;
        std::memcpy (chunk.data, words + position + 2, chunk.bytes);
        position += 2 + payloadWords;

        if (i == 0)
        {
            // The stored configuration first; its memory is then filled by the buffers.
            const bool spectralFlag = ((persistentState[2] >> 8) & 0xff) != 0;
            if (spectralFlag != (mode == spectralMode))
                mode = spectralFlag ? spectralMode : 0;
            requestQuality ((int) (persistentState[2] & 3));
            prepare();
            list = listPersistentChunks();
        }
    }

    if (appliedMode == spectralMode)
        spectral.limitTextures (loadedTextureLimit);
    else if (! restoreWriteHeads())
        return false;
    params.freeze = true;
    return true;
}

bool GranularCore::restoreWriteHeads() noexcept
{
    const auto restore = [this] (auto& recordings)
    {
        for (int c = 0; c < channelCount; ++c)
        {
            const auto head = (std::int32_t) persistentState[(std::size_t) c];
            auto& buffer = recordings[(std::size_t) c];
            if (head < 0 || head >= buffer.length)
                return false;
            buffer.writeHead = head;
            buffer.spliceCount = 0;
        }
        return true;
    };
    return lowFidelity ? restore (recordingsMuLaw) : restore (recordings16);
}

} // namespace vemla::orvek
