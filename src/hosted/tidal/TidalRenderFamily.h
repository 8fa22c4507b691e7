#pragma once
// The tidal-function render variants: one function per mode, output mode and range, chosen
// through tidalRenderTable so that the per-sample code of each has no mode tests.

#include "hosted/tidal/TidalFunctionGenerator.h"

#include <array>

namespace vemla::orvek
{

using TidalRenderVariant = void (*) (TidalFunctionGenerator& generator, float frequency, float slope, float shape,
                                     float smoothness, float shift, const TidalEdgeFlags* gateFlags, const float* ramp,
                                     TidalFrame* frames, int frameCount);

// Indexed by mode x 8 + output mode x 2 + range; constant.
extern const std::array<TidalRenderVariant, 24> tidalRenderTable;

inline int tidalRenderIndex (TidalMode mode, TidalOutputMode outputMode, TidalRange range) noexcept
{
    return (int) mode * 8 + (int) outputMode * 2 + (int) range;
}

// One AR phase: while the gate is high it rises to 0.5 in slope / increment samples and holds
// there; when low it falls to 1 in (1 - slope) / increment samples.
float advanceArPhase (float phase, float increment, float slope, bool gate) noexcept;
// Four AR phases at increment min(0.25, frequency), each with its own slope.
void advanceArPhases (std::array<float, 4>& phases, const std::array<float, 4>& slopes, float frequency,
                      bool gate) noexcept;
// Four AR phases at increments min(0.25, frequency x ratio k), one slope.
void advanceArRatioPhases (std::array<float, 4>& phases, const RatioSet& ratios, float frequency, float slope,
                           bool gate) noexcept;
// The level of an AR phase on the curve rows, continued from where the last gate change left it.
float arLevel (ArLevelTracker& tracker, float phase, float rowPosition) noexcept;

void renderAdGates (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*, const float*,
                    TidalFrame*, int) noexcept;
void renderAdAmpControl (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*,
                         const float*, TidalFrame*, int) noexcept;
void renderAdAmpAudio (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*, const float*,
                       TidalFrame*, int) noexcept;
void renderAdSlopePhase (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*,
                         const float*, TidalFrame*, int) noexcept;
void renderAdFreqControl (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*,
                          const float*, TidalFrame*, int) noexcept;
void renderAdFreqAudio (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*, const float*,
                        TidalFrame*, int) noexcept;
void renderLoopGatesControl (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*,
                             const float*, TidalFrame*, int) noexcept;
void renderLoopGatesAudio (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*,
                           const float*, TidalFrame*, int) noexcept;
void renderLoopAmpControl (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*,
                           const float*, TidalFrame*, int) noexcept;
void renderLoopAmpAudio (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*,
                         const float*, TidalFrame*, int) noexcept;
void renderLoopSlopePhaseControl (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*,
                                  const float*, TidalFrame*, int) noexcept;
void renderLoopSlopePhaseAudio (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*,
                                const float*, TidalFrame*, int) noexcept;
void renderLoopFreqControl (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*,
                            const float*, TidalFrame*, int) noexcept;
void renderLoopFreqAudio (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*,
                          const float*, TidalFrame*, int) noexcept;
void renderArGates (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*, const float*,
                    TidalFrame*, int) noexcept;
void renderArAmpControl (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*,
                         const float*, TidalFrame*, int) noexcept;
void renderArAmpAudio (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*, const float*,
                       TidalFrame*, int) noexcept;
void renderArSlopePhase (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*,
                         const float*, TidalFrame*, int) noexcept;
void renderArFreqControl (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*,
                          const float*, TidalFrame*, int) noexcept;
void renderArFreqAudio (TidalFunctionGenerator&, float, float, float, float, float, const TidalEdgeFlags*, const float*,
                        TidalFrame*, int) noexcept;

} // namespace vemla::orvek
