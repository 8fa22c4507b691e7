#pragma once
// Small utilities and the host's audio entering the rack: the four-input mixer, the noise source,
// the attenuverter, the buffered multiple and the host inlet. Only the noise keeps state.

#include "modules/ModuleFrame.h"

namespace vemla::orvek
{

struct NoiseState
{
    float pink = 0.0f; // one-pole low-pass of the white noise
    float heldVolts = 0.0f; // the slow output's held white value
    double slowPhase = 0.0;
};

void processMixer (ModuleContext& m) noexcept;
void processNoise (ModuleContext& m) noexcept;
void processAttenuverter (ModuleContext& m) noexcept;
void processMultiple (ModuleContext& m) noexcept;
void processHostInlet (ModuleContext& m) noexcept;

} // namespace vemla::orvek
