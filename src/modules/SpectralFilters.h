#pragma once
// Three spectral shapers: spectral-delta, three band-pass ridges an adjustable number of octaves
// apart mixed with a spectral tilt; tone-horizon, a stereo tilt equaliser around a pivot with
// drive and dry/wet mix; formant-chamber, three band-pass ridges on vowel formants that follow
// a root pitch. Each publishes its centre, pivot or root and a display record.

#include "modules/ModuleFrame.h"
#include "modules/dsp/FilterSmoothers.h"

namespace vemla::orvek
{

// The two integrators of one state-variable ridge, per channel.
struct RidgeStates
{
    float ic1[maxChannels]{};
    float ic2[maxChannels]{};
};

struct SpectralDeltaState
{
    FilterSmoothers smoothers;
    RidgeStates ridges[3]; // A, B, C
};

struct ToneHorizonState
{
    FilterSmoothers smoothers;
    float lowLeft[maxChannels]{};
    float lowRight[maxChannels]{};
};

struct FormantChamberState
{
    MorphFilterSmoothers smoothers;
    RidgeStates formants[3];
};

void processSpectralDelta (ModuleContext& m) noexcept;
void processToneHorizon (ModuleContext& m) noexcept;
void processFormantChamber (ModuleContext& m) noexcept;

} // namespace vemla::orvek
