#pragma once
// Function generators: arc-weaver's two rise-fall functions that can also slew or follow an input,
// with sum and min-mean-max logic outputs; waypoint-function's four-segment journey between
// bipolar levels; curve-atelier's four contours drawn from morphing window shapes. All polyphonic.

#include "engine/EngineLimits.h"
#include "modules/ModuleFrame.h"

#include <cstdint>

namespace vemla::orvek
{

// arc-weaver: one side (A or B) of one channel.
struct ArcSideState
{
    float value = 0.0f; // -1..1
    float lastTrigger = 0.0f;
    std::uint32_t endCountdown = 0; // samples
    std::uint8_t stage = 0;         // 0 idle, 1 rising, 2 falling
    std::uint8_t lastMode = 0;      // 0 trigger, 1 cycle, 2 slew, 3 follower
};

struct ArcWeaverState
{
    ArcSideState sides[2][maxChannels]{};
};

// curve-atelier: one contour of one channel.
struct CurveContourState
{
    double phase = 0.0; // 0..1
    float lastTrigger = 0.0f;
    float lastReset = 0.0f;
    float value = 0.0f; // the envelope output, 0..level
    float fadeStartValue = 0.0f;
    std::int32_t fadeSamplesLeft = 0;
    std::uint32_t endCountdown = 0;
    std::uint8_t running = 0;
    std::uint8_t lastCycleSwitch = 0;
};

struct CurveAtelierState
{
    CurveContourState contours[4][maxChannels]{};
};

inline CurveContourState& curvePointAt (CurveContourState (&contour)[maxChannels], int n) noexcept
{
    return contour[n];
}

// waypoint-function starts segment 1..4 from the value it finds; segment 0 is idle.
void enterWaypointSegment (ChannelState& voice, int segment) noexcept;

void processArcWeaver (ModuleContext& m) noexcept;
void processWaypointFunction (ModuleContext& m) noexcept;
void processCurveAtelier (ModuleContext& m) noexcept;

} // namespace vemla::orvek
