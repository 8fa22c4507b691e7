#pragma once
// The hosted modules' linear congruential generator: state = state x 1,664,525 + 1,013,904,223
// (mod 2^32). A draw advances the word its caller passes: a processor's own word, or by default
// the process-wide word. The word is always named by the caller (no per-thread state), so a draw
// costs the same on any thread, including the first block on a host's new audio thread.
//
// The process-wide word is a plain word, advanced without synchronisation: draw from it only on
// the audio thread, or on the host's preparation call while audio is stopped; never from the
// message thread.

#include <cstdint>

namespace vemla::orvek
{

// Starts at 33 when the plug-in is loaded and is never reset.
inline std::uint32_t sharedRandomState = 0x21u;

inline constexpr std::uint32_t randomMultiplier = 1664525u;
inline constexpr std::uint32_t randomIncrement = 1013904223u;

// The generator's step on its own, for callers that hash with it or keep their own word.
inline constexpr std::uint32_t randomSuccessor (std::uint32_t state) noexcept
{
    return state * randomMultiplier + randomIncrement;
}

// Advances the word once and returns its new value.
inline std::uint32_t nextRandomState (std::uint32_t& state = sharedRandomState) noexcept
{
    state = randomSuccessor (state);
    return state;
}

// 0..1 with 1 included: states from 2^32 - 128 upward round to 2^32 as floats.
inline float nextRandomFloat (std::uint32_t& state = sharedRandomState) noexcept
{
    return (float) nextRandomState (state) * 0x1.0p-32f;
}

inline std::uint16_t randomWord16 (std::uint32_t& state = sharedRandomState) noexcept
{
    return (std::uint16_t) (nextRandomState (state) >> 16);
}

} // namespace vemla::orvek
