#pragma once
// Clocks and dividers: clockwork divides a clock by powers of two and measures its tempo;
// pulse-orchestra runs four Euclidean modulation lanes from its own tempo, the host or a clock;
// event-orvek delays triggers into gate bursts; ratio-mesh locks four lanes to a clock's period.

#include "modules/ModuleFrame.h"

#include <cstdint>
#include <limits>

namespace vemla::orvek
{

inline constexpr std::int64_t noLaneStep = std::numeric_limits<std::int64_t>::min();

struct PulseOrchestraLane
{
    std::int64_t lastStep = noLaneStep;
    bool on = false;
    float randomLevel = 0.0f; // 0..1
};

struct PulseOrchestraState
{
    double beatPosition = 0.0; // in beats
    float previousClock = 0.0f;
    float previousReset = 0.0f;
    std::uint64_t samplesSinceEdge = 0;
    double periodSamples = 0.0; // 0: not measured
    bool clockSeen = false;
    PulseOrchestraLane lanes[4];
};

// seconds x timeFactor (in float) x sampleRate, rounded, within 1..2^32 - 1 samples;
// 0 for seconds <= 0 when zeroAllowed.
std::uint32_t secondsToSamples (float seconds, float timeFactor, double sampleRate, bool zeroAllowed) noexcept;

void processClockwork (ModuleContext& m) noexcept;
void processPulseOrchestra (ModuleContext& m) noexcept;
void processEventOrvek (ModuleContext& m) noexcept;
void processRatioMesh (ModuleContext& m) noexcept;

} // namespace vemla::orvek
