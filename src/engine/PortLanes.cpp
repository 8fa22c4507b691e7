/*
 * Holds the four-lane constants that the SSE2 port operations load whole, each one 32-bit pattern
 * repeated across the lanes; without SSE2 nothing is defined here.
 */
#include "engine/PortLanes.h"

namespace vemla::orvek
{
#if ORVEK_PORT_LANES_SSE2
namespace
{
constexpr LaneConstant laneConstant (float value) noexcept
{
    // Keeps the float's exact bits: 1.0f becomes 0x3F800000 in each lane.
    const auto bits = std::bit_cast<std::uint32_t> (value);
    return { { bits, bits, bits, bits } };
}
} // namespace

// ANDing with this clears only the sign bit, so -2.0f (0xC0000000) becomes 2.0f (0x40000000).
const LaneConstant magnitudeBitsLanes{ { 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu } };
const LaneConstant largestFloatLanes = laneConstant (std::numeric_limits<float>::max());
const LaneConstant inputLimitLanes = laneConstant (inputVoltageLimit);
const LaneConstant negativeInputLimitLanes = laneConstant (-inputVoltageLimit);
const LaneConstant meterDecayLanes = laneConstant (meterDecay);
const LaneConstant meterPerVoltLanes = laneConstant (0.1f);
const LaneConstant oneLanes = laneConstant (1.0f);

// Indexed by the count of lanes to keep: a width of 6 uses entry 2 on its second group, keeping
// lanes 4 and 5.
const LaneConstant firstLanesMasks[5] = { { { 0u, 0u, 0u, 0u } },
                                          { { ~0u, 0u, 0u, 0u } },
                                          { { ~0u, ~0u, 0u, 0u } },
                                          { { ~0u, ~0u, ~0u, 0u } },
                                          { { ~0u, ~0u, ~0u, ~0u } } };
#endif
} // namespace vemla::orvek
