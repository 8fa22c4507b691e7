#pragma once
// Well-formed grain-bank blobs for tests of the bank check, the rack store and the patch tree.

#include "hosted/grain/GrainBank.h"

#include <cstdint>
#include <vector>

namespace vemla::orvek
{

// A blob for a mode (0..3) and a quality (bit 0 one channel, bit 1 low fidelity); the second head
// is stored only with two channels.
inline std::vector<std::uint32_t> makeGrainBankBlob (std::uint32_t mode = 0, std::uint32_t quality = 1, std::int32_t head0 = 100,
                                                     std::int32_t head1 = 200)
{
    const bool mono = (quality & 1) != 0;
    const auto bufferBytes = mono ? GrainBankBlob::monoBufferBytes : GrainBankBlob::stereoBufferBytes;

    std::vector<std::uint32_t> words { GrainBankBlob::magic, 0x00010000u + (mode << 8) + quality, 0, 0,
                                       GrainBankBlob::statTag, 12, (std::uint32_t) head0, mono ? 0u : (std::uint32_t) head1,
                                       quality | ((mode == 3 ? 1u : 0u) << 8) };
    for (std::uint32_t c = 0; c < (mono ? 1u : 2u); ++c)
    {
        words.push_back (GrainBankBlob::buffTag);
        words.push_back (bufferBytes);
        words.resize (words.size() + bufferBytes / 4, 0x01020304u * (c + 1));
    }
    words[2] = (std::uint32_t) words.size() - 4;
    return words;
}

} // namespace vemla::orvek
