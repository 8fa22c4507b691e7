/*
 * Packs a slot's status into fourteen 64-bit words and rebuilds it on the reading side. The
 * publisher encodes the struct, and the reader fetches the whole record first, checks the owner's
 * id and only then unpacks. Both directions rely on the same word and bit positions, so a change
 * to one layout must be made in the other as well. The ready flag has no bit in the words: the
 * reader sets it from the outcome of the fetch.
 */
#include "hosted/grain/GrainCitadelStatus.h"

#include <bit>

namespace vemla::orvek
{
namespace
{
std::uint64_t packFloats (float low, float high) noexcept
{
    // The float's bits are moved unconverted, so the value comes back exactly, and the unsigned
    // 32-bit step keeps the low half from spilling into the high one.
    return (std::uint64_t) std::bit_cast<std::uint32_t> (low) |
           ((std::uint64_t) std::bit_cast<std::uint32_t> (high) << 32);
}

float lowFloat (std::uint64_t word) noexcept
{
    return std::bit_cast<float> ((std::uint32_t) word);
}
float highFloat (std::uint64_t word) noexcept
{
    return std::bit_cast<float> ((std::uint32_t) (word >> 32));
}

// Bits 0 to 9 of word 11 hold the small numbers, these flags follow in bits 10 to 16, and the
// module id starts at bit 32. A new flag must stay below that.
enum StatusBit : int
{
    holdBit = 10,
    inputMuteBit,
    outputMuteBit,
    randomOnBit,
    armedBit,
    failedBit,
    validBit,
};

std::uint64_t flag (bool on, int bit) noexcept
{
    return on ? (std::uint64_t) 1 << bit : 0;
}
bool flagOf (std::uint64_t word, int bit) noexcept
{
    return ((word >> bit) & 1) != 0;
}
} // namespace

std::array<std::uint64_t, grainCitadelStatusWords> encodeGrainCitadelStatus (const GrainCitadelStatus& s) noexcept
{
    std::array<std::uint64_t, grainCitadelStatusWords> words{};
    const auto& m = s.modulated;
    words[0] = packFloats (m[0], m[1]);
    words[1] = packFloats (m[2], m[3]);
    words[2] = packFloats (m[4], m[5]);
    words[3] = packFloats (m[6], m[7]);
    words[4] = packFloats (m[8], s.randomOutput);
    words[5] = packFloats (s.inputGain, s.outputGain);
    words[6] = packFloats (s.inputLeft, s.inputRight);
    words[7] = packFloats (s.outputLeft, s.outputRight);
    words[8] = packFloats (s.inputPeak, s.outputPeak);
    words[9] = packFloats (s.fill, s.rate);
    // Two bits per source, so k = 4 lands in bits 8 and 9; the mask keeps a larger value out of
    // its neighbour.
    for (size_t k = 0; k < s.sourceKinds.size(); ++k)
        words[10] |= (std::uint64_t) (s.sourceKinds[k] & 3) << (2 * k);
    // Mode 2, quality 1, bank 3 and occupancy 5 give 2 + 4 + 48 + 320 = 374 before the flags are
    // added.
    words[11] = (std::uint64_t) (s.mode & 3) | (std::uint64_t) (s.quality & 3) << 2 |
                (std::uint64_t) (s.bank & 3) << 4 | (std::uint64_t) (s.occupancy & 15) << 6 | flag (s.hold, holdBit) |
                flag (s.inputMute, inputMuteBit) | flag (s.outputMute, outputMuteBit) | flag (s.randomOn, randomOnBit) |
                flag (s.armed, armedBit) | flag (s.failed, failedBit) | flag (s.valid, validBit) |
                (std::uint64_t) s.moduleId << 32;
    words[12] = s.bankToken;
    words[13] = s.publishCount;
    return words;
}

GrainCitadelStatus readGrainCitadelStatus (const GrainCitadelStatusRecord& record, std::uint32_t moduleId) noexcept
{
    std::array<std::uint64_t, grainCitadelStatusWords> words{};
    GrainCitadelStatus s;
    // After a failed fetch the words are not looked at, because they could mix two publications.
    if (! record.read (words, 3))
    {
        s.ready = false;
        return s;
    }
    // A slot can change owner between publications, so another module's values are dropped here;
    // the defaults returned say ready but not valid.
    if ((std::uint32_t) (words[11] >> 32) != moduleId)
        return s;

    auto& m = s.modulated;
    for (size_t i = 0; i < 4; ++i)
    {
        m[2 * i] = lowFloat (words[i]);
        m[2 * i + 1] = highFloat (words[i]);
    }
    // The ninth value has no partner among the modulated ones and shares word 4 with the random
    // output.
    m[8] = lowFloat (words[4]);
    s.randomOutput = highFloat (words[4]);
    s.inputGain = lowFloat (words[5]);
    s.outputGain = highFloat (words[5]);
    s.inputLeft = lowFloat (words[6]);
    s.inputRight = highFloat (words[6]);
    s.outputLeft = lowFloat (words[7]);
    s.outputRight = highFloat (words[7]);
    s.inputPeak = lowFloat (words[8]);
    s.outputPeak = highFloat (words[8]);
    s.fill = lowFloat (words[9]);
    s.rate = highFloat (words[9]);
    for (size_t k = 0; k < s.sourceKinds.size(); ++k)
        s.sourceKinds[k] = (std::uint8_t) ((words[10] >> (2 * k)) & 3);

    const auto bits = words[11];
    s.mode = (std::uint8_t) (bits & 3);
    s.quality = (std::uint8_t) ((bits >> 2) & 3);
    s.bank = (std::uint8_t) ((bits >> 4) & 3);
    s.occupancy = (std::uint8_t) ((bits >> 6) & 15);
    s.hold = flagOf (bits, holdBit);
    s.inputMute = flagOf (bits, inputMuteBit);
    s.outputMute = flagOf (bits, outputMuteBit);
    s.randomOn = flagOf (bits, randomOnBit);
    s.armed = flagOf (bits, armedBit);
    s.failed = flagOf (bits, failedBit);
    s.valid = flagOf (bits, validBit);
    s.moduleId = moduleId;
    s.bankToken = words[12];
    s.publishCount = words[13];
    return s;
}

} // namespace vemla::orvek
