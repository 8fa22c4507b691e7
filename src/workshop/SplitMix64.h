#pragma once
// The assistants' random numbers: the SplitMix64 generator on a caller-owned 64-bit state, so a
// seed always reproduces the same sequence on every platform.

#include <cstdint>

namespace vemla::orvek
{

// One step: advances the state by the golden-ratio increment and mixes it.
inline std::uint64_t nextSplitMix64 (std::uint64_t& state)
{
    state += 0x9E3779B97F4A7C15ull;
    auto z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// One step's output modulo the bound (a bound of 0 gives 0).
inline std::uint64_t nextRandomBelow (std::uint64_t& state, std::uint64_t bound)
{
    const auto value = nextSplitMix64 (state);
    return bound == 0 ? 0 : value % bound;
}

// The top 24 bits of one step as a float in [0, 1).
inline float nextRandomUnit (std::uint64_t& state)
{
    return (float) (nextSplitMix64 (state) >> 40) * 0x1p-24f;
}

// a + t (b - a) 2^-24 with t the top 24 bits of one step, in single precision and in this order,
// so that stored patches keep their exact values.
inline float nextRandomInRange (std::uint64_t& state, float a, float b)
{
    const auto t = (float) (nextSplitMix64 (state) >> 40);
    return (t * (b - a)) * 0x1p-24f + a;
}

} // namespace vemla::orvek
