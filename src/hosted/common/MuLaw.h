#pragma once
// 8-bit mu-law: the reference encoder on 14-bit magnitudes and its two decode tables.

#include <array>
#include <cstdint>

namespace vemla::orvek
{

inline constexpr std::uint8_t encodeMuLaw (std::int16_t sample) noexcept
{
    const int c = sample >> 2; // arithmetic shift: -1 stays -1
    const int mask = c < 0 ? 0x7F : 0xFF;
    int m = c < 0 ? -c : c;
    // 8,159 would leave m = 8,192 below, above the last segment.
    if (m >= 8159)
        return (std::uint8_t) (mask ^ 0x7F);
    m += 33;
    int segment = 0;
    while (m > (0x40 << segment) - 1)
        ++segment;
    return (std::uint8_t) (((segment << 4) | ((m >> (segment + 1)) & 0x0F)) ^ mask);
}

namespace detail
{
inline constexpr std::array<std::int16_t, 256> makeMuLawToInt16() noexcept
{
    std::array<std::int16_t, 256> table{};
    for (int code = 0; code < 256; ++code)
    {
        const int u = ~code & 0xFF;
        const int t = ((u & 0x0F) * 8 + 0x84) << ((u & 0x70) >> 4);
        table[(std::size_t) code] = (std::int16_t) ((u & 0x80) != 0 ? 0x84 - t : t - 0x84);
    }
    return table;
}

// Each value / 32,768, rounded (half away from zero) to five decimal places.
inline constexpr std::array<float, 256> makeMuLawToFloat (const std::array<std::int16_t, 256>& ints) noexcept
{
    std::array<float, 256> table{};
    for (std::size_t code = 0; code < 256; ++code)
    {
        const long long scaled = (long long) ints[code] * 100000;
        const long long magnitude = ((scaled < 0 ? -scaled : scaled) + 16384) / 32768;
        table[code] = (float) ((double) (scaled < 0 ? -magnitude : magnitude) / 100000.0);
    }
    return table;
}
} // namespace detail

// The expansion of each code: 0x80 gives 32,124, 0x00 gives -32,124, 0xFF and 0x7F give 0.
inline constexpr std::array<std::int16_t, 256> muLawToInt16 = detail::makeMuLawToInt16();
inline constexpr std::array<float, 256> muLawToFloat = detail::makeMuLawToFloat (muLawToInt16);

} // namespace vemla::orvek
