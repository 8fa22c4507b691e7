#pragma once
// Quantizes a voltage to a scale whose notes carry weights: the higher the amount, the fewer and
// stronger the notes kept.

#include <array>
#include <cstdint>

namespace vemla::orvek
{

struct ScaleNote
{
    float volts = 0.0f;
    std::uint8_t weight = 0;
};

struct ScaleDefinition
{
    float span = 1.0f;
    std::int32_t count = 1;
    std::array<ScaleNote, 16> notes {};
};

class ScaleQuantizer
{
public:
    void build (const ScaleDefinition& definition) noexcept;
    float quantize (float volts, float amount) noexcept;

private:
    struct Mask
    {
        std::uint16_t notes = 0;
        std::uint8_t first = 255, last = 255;
    };
    std::array<float, 16> values {};
    float span = 1.0f;
    float inverseSpan = 1.0f;
    std::int32_t count = 1;
    std::array<Mask, 7> masks { { { 1, 0, 0 } } };
    std::int32_t lastLevel = 0;
};

} // namespace vemla::orvek
