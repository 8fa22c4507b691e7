#pragma once
// prism-table: a polyphonic two-dimensional wavetable oscillator on the shared wavetable bank.
// Terrain X and Y crossfade the bank's four families; a phase warp and an edge folder shape the
// wave, a quadrature output reads it a quarter cycle ahead and a sub output is a sine an octave down.

#include "modules/ModuleFrame.h"
#include "modules/dsp/ParameterSmoother.h"

namespace vemla::orvek
{

inline constexpr int prismTableParameterCount = 9;

// The main phase sits in ChannelState::phase, the previous sync input in lastInputA.
struct PrismTableState
{
    double subPhase[maxChannels]{};
    ParameterSmoother smoothers[prismTableParameterCount]{};
};

void processPrismTable (ModuleContext& m) noexcept;

} // namespace vemla::orvek
