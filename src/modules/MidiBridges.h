#pragma once
// The bridges from the engine's MIDI and transport state into the rack: keyboard voices, clock
// and transport, pitch bend and expression controllers, eight assignable controllers and eight
// drum-note lanes. None has inputs; each reads the state left by this sample's events.

#include "modules/ModuleFrame.h"

#include <cstdint>
#include <limits>

namespace vemla::orvek
{

inline constexpr std::int64_t noHostClockIndex = std::numeric_limits<std::int64_t>::min();

struct PulseBridgeState
{
    // Samples left of each pulse.
    std::uint32_t clockCountdown = 0;
    std::uint32_t stepCountdown = 0;
    std::uint32_t startCountdown = 0;
    std::uint32_t stopCountdown = 0;
    std::int64_t lastHostClockIndex = noHostClockIndex;
    std::uint8_t previousRunning = 0;
    std::uint8_t previousSourceIsHost = 0;
};

struct ExpressionBridgeState
{
    float bendVolts = 0.0f;
    float modVolts = 0.0f;
    float pressureVolts = 0.0f;
    float expressionVolts = 0.0f;
    float breathVolts = 0.0f;
    float sustainVolts = 0.0f;
};

struct ControlBankState
{
    float laneVolts[8] {};
};

void processKeybedBridge (ModuleContext& m) noexcept;
void processMidiPulseBridge (ModuleContext& m) noexcept;
void processMidiExpressionBridge (ModuleContext& m) noexcept;
void processMidiControlBank (ModuleContext& m) noexcept;
void processMidiTriggerGrid (ModuleContext& m) noexcept;

} // namespace vemla::orvek
