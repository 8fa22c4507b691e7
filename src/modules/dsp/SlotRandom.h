#pragma once
// The per-slot xorshift32 generator (shifts 13, 17, 5). Each slot seeds its own state from its
// module id, so a module's random sequence depends on nothing but the module.

#include <bit>
#include <cstdint>

namespace vemla::orvek
{

inline constexpr std::uint32_t randomReseedState = 0x9E3779B9u;

inline std::uint32_t xorshiftStep (std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// 0..1, 1 excluded.
inline float nextRandomUnipolar (std::uint32_t& state) noexcept
{
    state = xorshiftStep (state);
    return (float) (state & 0xFFFFFFu) * 0x1.0p-24f;
}

// -1..1, 1 excluded.
inline float nextRandomBipolar (std::uint32_t& state) noexcept
{
    state = xorshiftStep (state);
    return (float) (state & 0xFFFFFFu) * 0x1.0p-23f - 1.0f;
}

// As nextRandomBipolar, but a step that would leave the state at 0 reseeds it instead.
inline float nextRandomBipolarReseeding (std::uint32_t& state) noexcept
{
    auto x = state;
    x ^= x << 13;
    x ^= x >> 17;
    const auto next = x ^ (x << 5);
    state = next != 0 ? next : randomReseedState;
    // One unit above 2^-23, as the generator has always scaled it.
    constexpr float scale = std::bit_cast<float> (0x34000001u);
    return (float) (state & 0xFFFFFFu) * scale - 1.0f;
}

} // namespace vemla::orvek
