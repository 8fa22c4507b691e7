#pragma once
// The lock-free record that carries one host control's value from host threads to the engine.

#include <atomic>
#include <bit>
#include <cstdint>

namespace vemla::orvek
{

struct HostControlValue
{
    // Bits 0..31: the value as a float 0..1; bits 32..63: a change generation.
    std::atomic<std::uint64_t> valueWord{0};
    // Raised every time the host control's binding changes.
    std::atomic<std::uint64_t> bindingGeneration{1};

    static float valueOf (std::uint64_t word) noexcept
    {
        return std::bit_cast<float> ((std::uint32_t) (word & 0xFFFFFFFFu));
    }
};

} // namespace vemla::orvek
