#pragma once
// Mixers and routers: a four-by-four gain matrix, a four-strip stereo mixer with send and return,
// a clocked or addressed one-to-four / four-to-one switch, four complementary crossfaders, a
// width and balance utility and a four-corner vector mixer. Only the switch keeps state.

#include "modules/ModuleFrame.h"

#include <cstdint>

namespace vemla::orvek
{

struct PathfinderState
{
    std::uint8_t position = 0;
    std::int8_t direction = 1; // of the ping-pong walk
    float lastClock = 0.0f;
    float lastReset = 0.0f;
};

// x^p / (x^p + (1 - x)^p) on x limited to 0..1: p = 1 is linear, p > 1 steepens the centre,
// p < 1 flattens it; 0.5 stays 0.5.
float powerCurve (float power, float x) noexcept;

void processCrossroadsMatrix (ModuleContext& m) noexcept;
void processStageMix (ModuleContext& m) noexcept;
void processPathfinder (ModuleContext& m) noexcept;
void processBlendArray (ModuleContext& m) noexcept;
void processStereoLathe (ModuleContext& m) noexcept;
void processVectorPlane (ModuleContext& m) noexcept;

} // namespace vemla::orvek
