#pragma once
// One gate input's edges in one frame, as the hosted clock followers read them: whether it is
// high, and whether it rose or fell in this frame.

#include <cstdint>

namespace vemla::orvek
{

using GateEdgeFlags = std::uint8_t;

namespace gate_edge
{
inline constexpr GateEdgeFlags high = 1, rising = 2, falling = 4;
}

// The flags of this frame from the previous frame's and the input; an input counts as high from
// 1 V (0.1 after the hand-over's scaling).
inline GateEdgeFlags nextGateEdgeFlags (GateEdgeFlags previous, float value) noexcept
{
    const bool wasHigh = (previous & gate_edge::high) != 0;
    if (value >= 0.1f)
        return (GateEdgeFlags) (gate_edge::high | (wasHigh ? 0 : gate_edge::rising));
    return wasHigh ? gate_edge::falling : (GateEdgeFlags) 0;
}

} // namespace vemla::orvek
