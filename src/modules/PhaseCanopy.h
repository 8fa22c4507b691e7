#pragma once
// phase-canopy: a stereo phaser. Each side runs six first-order all-pass stages tuned by one
// internal sine sweep, feeds the selected stage back into its input and mixes it with the dry
// signal; a change of the stage count crossfades between stage outputs over the 5 ms ramp.

#include "modules/ModuleFrame.h"
#include "modules/dsp/ParameterSmoother.h"

#include <cstdint>

namespace vemla::orvek
{

inline constexpr int phaserStages = 6;

// The smoothed parameters and the crossfade between stage outputs.
struct PhaseCanopySmoothers
{
    ParameterSmoother smoothers[8]{}; // p0..p6, then p8
    double weights[phaserStages]{};
    double weightSteps[phaserStages]{};
    std::int32_t stageCount = 0; // in force, 1..6 once started
    std::int32_t crossfadeLeft = 0;
    std::uint8_t started = 0;

    float values[9]{}; // p0..p8; p7 is passed through unsmoothed
    float stageWeights[phaserStages]{};
    std::uint8_t crossfadeActive = 0;

    // Once per sample; returns true while a crossfade runs.
    bool advance (const float* parameters, std::int32_t rampSamples) noexcept;
};

struct PhaseCanopyState
{
    PhaseCanopySmoothers smoothers;
    double sweepPhase = 0.0;
    float lastReset = 0.0f;
    float feedbackMemory[2][maxChannels]{};        // per side: last sample's wet signal
    float allPass[2][phaserStages][maxChannels]{}; // per side and stage
};

void processPhaseCanopy (ModuleContext& m) noexcept;

} // namespace vemla::orvek
