#pragma once
// Follows an external clock: turns its edges into a phase ramp at the clock frequency times n / d
// that restarts with the clock every d pulses. Learns rhythmic patterns with competing predictors,
// locks onto fast clocks with a low-pass follower and reports a long pause as a restart.

#include "hosted/common/GateEdgeFlags.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// Edge flag bits of one frame.
inline constexpr std::uint8_t edgeHigh = gate_edge::high;
inline constexpr std::uint8_t edgeRising = gate_edge::rising;
inline constexpr std::uint8_t edgeFalling = gate_edge::falling;

class ClockRampTracker
{
public:
    void init (float maximumFrequency) noexcept;
    void reset() noexcept;
    // One frame: returns the ramp (0..1); sets resetFlag when the clock restarted after a pause.
    float process (std::int32_t numerator, std::int32_t denominator, bool continuous, bool& resetFlag,
                   std::uint8_t edges) noexcept;

    bool isLocked() const noexcept { return locked; }
    float getFrequency() const noexcept { return frequency; }

private:
    struct Record
    {
        std::uint32_t high = 2000;
        std::uint32_t total = 4000;
        std::uint32_t periodClass = 1;
        float width = 0.5f;
    };

    void onRisingEdge (std::int32_t numerator, std::int32_t denominator, bool continuous, bool& resetFlag) noexcept;

    std::int32_t historyIndex = 0;
    std::array<Record, 16> history {};
    float classThreshold = 48.0f;
    std::array<float, 256> patternTable {};
    std::array<float, 12> predictions {};
    std::array<float, 12> scores {};
    float averageWidth = 0.0f;
    float phase = 0.0f;
    float frequency = 0.0001f;
    float trainLength = 0.999f;
    float catchUp = 0.0f;
    float targetFrequency = 0.0001f;
    float coefficient = 0.5f;
    float ratio = 1.0f;
    float nextRatio = 1.0f;
    float nextTrainLength = 0.999f;
    std::int32_t pulsesUntilResync = 1;
    std::uint32_t timeout = 96000;
    bool locked = false;
    std::int32_t shortCount = 0;
    float maximumFrequency = 1.0f;
    float shortLimit = 320.0f;
    float shortThreshold = 320.0f;
    bool resetPending = false;
};

} // namespace vemla::orvek
