#pragma once
// Polyphonic gate logic: Schmitt comparators with logic outputs, flip-flops, a four-input vote,
// a two-boundary window, edge pulses for four lanes and four probability routers. They differ in
// what they remember per channel; none smooths a parameter or publishes a display record.

#include "modules/ModuleFrame.h"

#include <cstdint>

namespace vemla::orvek
{

// Per section (A, B) and channel.
struct MemoryGatesState
{
    float previousClock[2][maxChannels]{};
    std::uint8_t q[2][maxChannels]{};
    std::uint32_t changeSamplesLeft[2][maxChannels]{};
};

struct GateJuryState
{
    std::uint8_t votes[maxChannels]{}; // bit i: input i is on
};

// Per lane (A..D) and channel.
struct EdgeLanternState
{
    float level[4][maxChannels]{}; // 1 high, 0 low
    std::uint32_t riseSamplesLeft[4][maxChannels]{};
    std::uint32_t fallSamplesLeft[4][maxChannels]{};
};

// Schmitt comparator: an on state holds above t - h, an off state switches on at t + h.
inline bool schmittTest (float threshold, float hysteresis, bool state, float x) noexcept
{
    return state ? x > threshold - hysteresis : x >= threshold + hysteresis;
}

// A decision-mesh router's previous trigger value in a channel's state: routers A, B and C keep
// it in lastInputA, lastInputB and auxB, router D as the float of auxE.
struct DecisionTriggerRef
{
    ChannelState& channel;
    int router;

    float get() const noexcept;
    void set (float volts) noexcept;
};

inline DecisionTriggerRef decisionOutputRef (ChannelState& channel, int router) noexcept
{
    return { channel, router };
}

void processLogicArray (ModuleContext& m) noexcept;
void processMemoryGates (ModuleContext& m) noexcept;
void processGateJury (ModuleContext& m) noexcept;
void processWindowScout (ModuleContext& m) noexcept;
void processEdgeLantern (ModuleContext& m) noexcept;
void processDecisionMesh (ModuleContext& m) noexcept;

} // namespace vemla::orvek
