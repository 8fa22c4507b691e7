#pragma once
// The HARMONIC BASIN panel's live display: status and setting lines, the sixteen partial levels in
// decibels (odd and even partials in two colours) and the four output voltages.

#include "core/ModuleCatalogue.h"
#include "engine/ModuleSnapshots.h"
#include "panels/displays/DisplayScene.h"

#include <array>

namespace vemla::orvek
{

// Before the engine has reported the module the knobs give the settings, and the partial levels
// come from the module's own spectrum rule.
HarmonicSnapshot harmonicSnapshotShown (const HarmonicSnapshot& cached, const std::array<float, maxParameters>& parameters,
                                        double sampleRate);

// The outputs MAIN, ODD, EVEN and SUB as the engine reads them.
DisplayScene harmonicBasinDisplay (const HarmonicSnapshot& shown, const std::array<OutputReading, 4>& outputs,
                                   juce::Rectangle<int> information, juce::Rectangle<int> output);

} // namespace vemla::orvek
