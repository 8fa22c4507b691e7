#pragma once
// chance-garden's four random voltages X 1, X 2, X 3 and Y: each takes a new value when its clock
// ramp wraps, shaped by a distribution and quantized to a scale or glided towards.

#include "hosted/chance/ClockRampTracker.h"
#include "hosted/chance/RandomLoop.h"
#include "hosted/chance/ScaleQuantizer.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

struct VoltageChannelSettings
{
    float spread = 0.5f;
    float bias = 0.5f;
    float steps = 0.5f;
    float dejaVu = 0.0f;
    std::int32_t scale = 0;
    std::int32_t length = 1;
    std::int32_t dividerNumerator = 1;
    std::int32_t dividerDenominator = 1;
};

class RandomVoltageChannel
{
public:
    void init() noexcept;
    float render (RandomLoop& loop, float ramp) noexcept;
    float sampleDistribution (RandomLoop& loop) noexcept;
    float shapeSteps (float target, float amount, float phase) noexcept;

    float spread = 0.5f;
    float bias = 0.5f;
    float steps = 0.5f;
    std::int32_t scale = 0;
    std::array<ScaleQuantizer, 6> quantizers {};

private:
    float previousRamp = 0.0f;
    float target = 0.0f;
    float held = 0.0f;
    float glideStart = 0.0f;
    float glide = 0.0f;
    float lowPass = 0.0f;
    float previousPhase = 0.0f;
};

class VoltageGenerator
{
public:
    void init (RandomStream stream, float sampleRate) noexcept;
    // One frame; ramps are the gate section's slots; outputs X 1, X 2, X 3, Y in volts.
    void process (bool externalClock, const VoltageChannelSettings& x, const VoltageChannelSettings& y,
                  bool resetTrigger, std::uint8_t edges, const std::array<float, 4>& ramps,
                  std::array<float, 4>& out) noexcept;

    std::array<RandomLoop, 4> loops {};
    std::array<RandomVoltageChannel, 4> channels {};

private:
    ClockRampTracker tracker;
    float yPreviousRamp = 0.0f;
    float yPhase = 0.0f;
    float yTrainLength = 1.0f;
    float yRatio = 0.99999f;
    std::int32_t yCountdown = 1;
    bool yResetPending = false;
    std::int32_t warmUp = 16;
};

// The six built-in scales into every channel's quantizers.
void buildDefaultScales (VoltageGenerator& generator) noexcept;

} // namespace vemla::orvek
