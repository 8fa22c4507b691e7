#pragma once
// A cable as the engine holds it: source and destination by slot and port index.

#include <cstdint>

namespace vemla::orvek
{

struct EngineCable
{
    bool active = false;
    std::int32_t cableId = 0;
    std::uint8_t sourceSlot = 0;
    std::uint8_t sourcePort = 0; // output index
    std::uint8_t destinationSlot = 0;
    std::uint8_t destinationPort = 0; // input index
};

} // namespace vemla::orvek
