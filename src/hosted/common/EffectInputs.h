#pragma once
// What the effect pools receive per sample: the first channel of input ports 0..7 in volts.

#include <array>

namespace vemla::orvek
{

struct EffectInputs
{
    std::array<float, 8> inputs{};
    bool rightPatched = false;
};

} // namespace vemla::orvek
