#pragma once
// The two records and the memory block through which spectrum-voice drives a macro voice,
// and the 16-bit frame the voice renders into. Full scale of a frame is 5 V.

#include <cstddef>
#include <cstdint>

namespace vemla::orvek::macro
{

inline constexpr int engineCount = 24;
inline constexpr std::size_t voiceArenaBytes = 32768;

struct MacroPatch
{
    float note = 60.0f;
    float harmonics = 0.5f;
    float timbre = 0.5f;
    float morph = 0.5f;
    float frequencyModulationAmount = 0.0f;
    float timbreModulationAmount = 0.0f;
    float morphModulationAmount = 0.0f;
    std::int32_t engine = 0;
    float decay = 0.5f;
    float colour = 0.5f;
};

struct MacroModulations
{
    float engine = 0.0f;
    float note = 0.0f;
    float frequency = 0.0f;
    float harmonics = 0.0f;
    float timbre = 0.0f;
    float morph = 0.0f;
    float trigger = 0.0f;
    float level = 1.0f;
    bool frequencyPatched = false;
    bool timbrePatched = false;
    bool morphPatched = false;
    bool triggerPatched = false;
    bool levelPatched = false;
};

struct MacroFrame
{
    std::int16_t main = 0;
    std::int16_t aux = 0;
};

// A voice's memory: engines carve their buffers from it once, at init, and never give them back.
struct VoiceArena
{
    std::byte* start = nullptr;
    std::byte* next = nullptr;
    std::size_t size = 0;
    std::size_t bytesFree = 0;
    bool exhausted = false; // an allocation did not fit

    static VoiceArena over (std::byte* memory, std::size_t bytes) noexcept
    {
        return { memory, memory, bytes, bytes, false };
    }

    // count Ts aligned to 16 bytes, or nullptr when the arena is too small. The memory keeps
    // whatever an earlier owner left in it: the caller sets it before reading it.
    template <typename T> T* allocate (std::size_t count) noexcept
    {
        const auto padding = (16 - reinterpret_cast<std::uintptr_t> (next) % 16) % 16;
        const auto bytes = padding + count * sizeof (T);
        if (bytes > bytesFree)
        {
            exhausted = true;
            return nullptr;
        }
        auto* result = reinterpret_cast<T*> (next + padding);
        next += bytes;
        bytesFree -= bytes;
        return result;
    }

    std::size_t bytesUsed() const noexcept { return size - bytesFree; }
};

} // namespace vemla::orvek::macro
