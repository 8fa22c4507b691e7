#pragma once
// Gates and triggers: high is at least 1 V; an edge compares this sample with the value kept
// from the previous one (a ChannelState's lastInputA / lastInputB), which is then replaced.

namespace vemla::orvek
{

inline constexpr float gateThresholdVolts = 1.0f;
inline constexpr float gateHighVolts = 10.0f;

enum class Edge
{
    none,
    rising,
    falling,
};

inline bool isGateHigh (float volts) noexcept
{
    return volts >= gateThresholdVolts;
}

inline Edge detectEdge (float volts, float& kept) noexcept
{
    const bool wasHigh = isGateHigh (kept);
    const bool isHigh = isGateHigh (volts);
    kept = volts;
    if (isHigh && ! wasHigh)
        return Edge::rising;
    if (wasHigh && ! isHigh)
        return Edge::falling;
    return Edge::none;
}

inline bool risingEdge (float volts, float& kept) noexcept
{
    return detectEdge (volts, kept) == Edge::rising;
}

} // namespace vemla::orvek
