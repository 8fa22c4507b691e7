#pragma once
// Small effects processed inline: an asymmetric wavefolder, a shaper split into odd and even
// harmonics, a bit-depth and rate reducer, and a Schmitt-tracked divider with four subharmonic
// squares. Each mixes dry and wet and has a level; all are polyphonic.

#include "modules/ModuleFrame.h"

namespace vemla::orvek
{

// A triangle fold into +-5 V with a period of 20 V; values within +-5 V pass unchanged.
float foldVoltage (float x) noexcept;

void processFoldChamber (ModuleContext& m) noexcept;
void processHarmonicPress (ModuleContext& m) noexcept;
void processRasterMill (ModuleContext& m) noexcept;
void processUndertoneArray (ModuleContext& m) noexcept;

} // namespace vemla::orvek
