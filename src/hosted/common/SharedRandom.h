#pragma once
// The hosted modules' linear congruential generator: state = state x 1,664,525 + 1,013,904,223
// (mod 2^32). Draws advance the calling thread's override word when a processor has installed
// one, else the process-wide word.
//
// The process-wide word is a plain word, advanced without synchronisation: draw from it only on
// the audio thread, or on the host's preparation call while audio is stopped; never from the
// message thread.

#include <cstdint>

namespace vemla::orvek
{

// Starts at 33 when the plug-in is loaded and is never reset.
inline std::uint32_t sharedRandomState = 0x21u;

// Null on every thread until a ScopedRandomOverride installs a processor's own word.
inline thread_local std::uint32_t* threadRandomOverride = nullptr;

inline constexpr std::uint32_t randomMultiplier = 1664525u;
inline constexpr std::uint32_t randomIncrement = 1013904223u;

// The generator's step on its own, for callers that hash with it or keep their own word.
inline constexpr std::uint32_t randomSuccessor (std::uint32_t state) noexcept
{
    return state * randomMultiplier + randomIncrement;
}

// Advances the current word once and returns its new value.
inline std::uint32_t nextRandomState() noexcept
{
    std::uint32_t* state = threadRandomOverride != nullptr ? threadRandomOverride : &sharedRandomState;
    *state = randomSuccessor (*state);
    return *state;
}

// 0..1 with 1 included: states from 2^32 - 128 upward round to 2^32 as floats.
inline float nextRandomFloat() noexcept
{
    return (float) nextRandomState() * 0x1.0p-32f;
}

inline std::uint16_t randomWord16() noexcept
{
    return (std::uint16_t) (nextRandomState() >> 16);
}

// Installs a processor's state word for the calling thread for the lifetime of this object and
// then restores whatever was installed before, so nested overrides unwind in reverse order.
class ScopedRandomOverride
{
public:
    explicit ScopedRandomOverride (std::uint32_t& state) noexcept : previous (threadRandomOverride)
    {
        threadRandomOverride = &state;
    }
    ~ScopedRandomOverride() { threadRandomOverride = previous; }

    ScopedRandomOverride (const ScopedRandomOverride&) = delete;
    ScopedRandomOverride& operator= (const ScopedRandomOverride&) = delete;

private:
    std::uint32_t* previous;
};

} // namespace vemla::orvek
