#pragma once
// The per-channel (per-voice) state record of a module slot. Each module type gives the
// fields its own meaning; the record is one cache line so a voice's state loads at once.

#include <bit>
#include <cstdint>

namespace vemla::orvek
{

// A 32-bit word read as a float, a signed index or an unsigned counter / bit word.
struct PackedWord
{
    std::uint32_t bits = 0;

    float asFloat() const noexcept { return std::bit_cast<float> (bits); }
    std::int32_t asInt() const noexcept { return (std::int32_t) bits; }
    std::uint32_t asUint() const noexcept { return bits; }

    void setFloat (float value) noexcept { bits = std::bit_cast<std::uint32_t> (value); }
    void setInt (std::int32_t value) noexcept { bits = (std::uint32_t) value; }
    void setUint (std::uint32_t value) noexcept { bits = value; }
};

struct ChannelState
{
    double phase = 0.0; // 0..1
    float stateA = 0.0f;
    float stateB = 0.0f;
    float level = 0.0f;
    float lastInputA = 0.0f; // previous sample of the first edge-detected input
    float lastInputB = 0.0f;
    float auxA = 0.0f;
    float auxB = 0.0f;
    std::uint8_t flagA = 0;
    std::uint8_t flagB = 0;
    std::uint8_t stage = 0;
    PackedWord auxC{0xFFFFFFFFu}; // -1: none
    PackedWord auxD, auxE, auxF, auxG, auxH;
};

static_assert (sizeof (ChannelState) == 64);

} // namespace vemla::orvek
