#pragma once
// One port's signal: up to 16 channel voltages, the channel count and a flag
// (on an input: a cable is connected; on an output: written by a pooled hand-over).

#include "engine/EngineLimits.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

struct PortValue
{
    float voltages[maxChannels]{};
    std::uint8_t channels = 1;
    std::uint8_t flag = 0;

    void clear() noexcept
    {
        for (auto& v : voltages)
            v = 0.0f;
        channels = 1;
        flag = 0;
    }
};

using PortArray = std::array<PortValue, maxPortsPerDirection>;

} // namespace vemla::orvek
