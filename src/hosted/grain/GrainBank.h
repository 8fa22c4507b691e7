#pragma once
// The four audio banks of a grain-citadel as the patch keeps them. Each bank is empty or one
// grain-bank blob: little-endian 32-bit words holding a header, a "stat" chunk and one "buff"
// chunk per recorded channel, dumped from the granular core's memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vemla::orvek
{

inline constexpr int numGrainBanks = 4;

// Banks A to D; shared as a const object and replaced as a whole, never changed.
struct GrainBankSet
{
    std::array<std::vector<std::uint32_t>, numGrainBanks> banks;
};

namespace GrainBankBlob
{
    inline constexpr std::uint32_t magic = 0x56434742; // "BGCV"
    inline constexpr std::uint32_t statTag = 0x74617473; // "stat"
    inline constexpr std::uint32_t buffTag = 0x66667562; // "buff"
    inline constexpr std::size_t minWords = 11;
    inline constexpr std::size_t maxWords = 32768;
    inline constexpr std::uint32_t monoBufferBytes = 0x1D000;
    inline constexpr std::uint32_t stereoBufferBytes = 0xFF80;

    // True for no words (an empty bank) or a complete, consistent blob; no side effects.
    bool isValid (const std::uint32_t* words, std::size_t count);
} // namespace GrainBankBlob

// Every one of the four banks is empty or a valid blob.
bool areGrainBanksValid (const GrainBankSet& set);

} // namespace vemla::orvek
