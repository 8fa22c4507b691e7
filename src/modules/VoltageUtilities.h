#pragma once
// Polyphonic utilities for control voltages and pitches: a scale quantizer, four attenuverters with
// sum, minimum and maximum, gain-and-bias lanes split by sign, cascaded multiples, arithmetic on two
// scaled inputs and a pitch fan-out into a root and three intervals. Only the two pitch types keep
// per-channel state (in their ChannelStates); none has type state.

#include "modules/ModuleFrame.h"

namespace vemla::orvek
{

void processPitchCompass (ModuleContext& m) noexcept;
void processVoltagePalette (ModuleContext& m) noexcept;
void processMirrorLab (ModuleContext& m) noexcept;
void processBusBranch (ModuleContext& m) noexcept;
void processVoltageAlgebra (ModuleContext& m) noexcept;
void processIntervalLedger (ModuleContext& m) noexcept;

} // namespace vemla::orvek
