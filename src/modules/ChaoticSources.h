#pragma once
// Chaotic and phase modulation sources: phase-atlas's four LFO lanes tied to one master rate,
// chaos-orbit's three-variable system integrated per sample, and sample-slew's sample-and-hold
// with an asymmetric slew. All three are polyphonic.

#include "engine/EngineLimits.h"
#include "modules/ModuleFrame.h"

namespace vemla::orvek
{

inline constexpr int phaseAtlasLanes = 4;

struct PhaseAtlasState
{
    struct Lane
    {
        double phase[maxChannels]{};        // 0..1
        float previousReset[maxChannels]{}; // the larger of the lane's and the master reset
        float randomLevel[maxChannels]{};   // -1..1, the random shape's level
    };
    Lane lanes[phaseAtlasLanes]{};
};

// All zero at first, so every channel seeds itself in its first sample.
struct ChaosOrbitState
{
    float x[maxChannels]{};
    float y[maxChannels]{};
    float z[maxChannels]{};
};

void processPhaseAtlas (ModuleContext& m) noexcept;
void processChaosOrbit (ModuleContext& m) noexcept;
void processSampleSlew (ModuleContext& m) noexcept;

} // namespace vemla::orvek
