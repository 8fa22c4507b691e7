/*
 * Checks that stored grain banks have exactly the layout their own header announces. The mode and
 * quality in word 1 decide how many buffers must follow and how long each one is, so isValid reads
 * the header first, then the recording heads, then walks the buffers to the last word.
 * areGrainBanksValid applies the same check to a whole set.
 */
#include "GrainBank.h"

#include <algorithm>

namespace vemla::orvek
{

bool GrainBankBlob::isValid (const std::uint32_t* words, std::size_t count)
{
    if (count == 0)
        return true;
    if (count < minWords || count > maxWords || words == nullptr)
        return false;

    // Header: magic, format (version 1 high, mode << 8 + quality low, both 0..3), length, zero.
    const auto format = words[1];
    if (words[0] != magic || (format >> 16) != 1 || (format & 0xffff) > 0x0303 || (format & 0xfcfc) != 0
        || words[2] != count - 4 || words[3] != 0)
        return false;

    const auto quality = format & 3;
    const bool spectral = ((format >> 8) & 3) == 3;
    const auto state = words[8];
    if (words[4] != statTag || words[5] != 12 || (state & 0xff) != quality || ((state >> 8) & 0xff) != (spectral ? 1u : 0u))
        return false;

    // Quality bit 0: one channel; bit 1: low fidelity (8-bit codes, so twice the samples per byte).
    const int channels = (quality & 1) != 0 ? 1 : 2;
    const bool lowFidelity = (quality & 2) != 0;
    const auto bufferBytes = channels == 1 ? monoBufferBytes : stereoBufferBytes;
    // Recording heads must lie below this sample count: one channel of 16-bit samples gives 118784
    // / 2 - 8 = 59384, two channels of 8-bit codes give 65408 - 8 = 65400 each.
    const auto ringSamples = (std::int64_t) (bufferBytes >> (lowFidelity ? 0 : 1)) - 8;

    for (int c = 0; c < channels; ++c)
    {
        const auto head = (std::int64_t) (std::int32_t) words[6 + c];
        if (head < 0 || head >= ringSamples)
            return false;
    }

    std::size_t position = 9;
    const std::size_t payloadWords = bufferBytes / 4;
    for (int c = 0; c < channels; ++c)
    {
        // position never passes count, so the unsigned difference cannot wrap.
        if (count - position < 2 || words[position] != buffTag || words[position + 1] != bufferBytes)
            return false;
        position += 2;
        if (count - position < payloadWords)
            return false;
        position += payloadWords;
    }
    // Surplus words make a blob invalid too: with two channels the walk must end at 9 + 2 * (2 +
    // 16352) = 32717.
    return position == count;
}

bool areGrainBanksValid (const GrainBankSet& set)
{
    return std::all_of (set.banks.begin(), set.banks.end(),
                        [] (auto& bank) { return GrainBankBlob::isValid (bank.data(), bank.size()); });
}

} // namespace vemla::orvek
