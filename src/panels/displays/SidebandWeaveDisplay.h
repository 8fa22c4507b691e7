#pragma once
// The SIDEBAND WEAVE panel's live display: the shifts and settings, the four sideband outputs
// with their level bars, the modulation phase, and the inputs and stereo mode in the output box.

#include "core/ModuleCatalogue.h"
#include "engine/ModuleSnapshots.h"
#include "panels/displays/DisplayScene.h"

#include <array>

namespace vemla::orvek
{

// Before the engine has reported the module the knobs give the shifts and settings.
SidebandSnapshot sidebandSnapshotShown (const SidebandSnapshot& cached, const std::array<float, maxParameters>& parameters,
                                        double sampleRate);

// "+28.0", "+3.00", "-1500.0", "0.00": two decimals below a magnitude of 10, else one.
juce::String formatSignedValue (float value);

DisplayScene sidebandWeaveDisplay (const SidebandSnapshot& shown, juce::Rectangle<int> information,
                                   juce::Rectangle<int> output);

} // namespace vemla::orvek
