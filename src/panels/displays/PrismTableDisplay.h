#pragma once
// The PRISM TABLE panel's live display: status and setting lines, the terrain pad with the X/Y
// position, one frozen cycle of MAIN and QUAD read from the shared wavetable bank, the phase
// cursor with the live outputs, the mip line and the output box.

#include "core/ModuleCatalogue.h"
#include "engine/ModuleSnapshots.h"
#include "modules/dsp/PrismWavetableBank.h"
#include "panels/displays/DisplayScene.h"

#include <array>

namespace vemla::orvek
{

// Before the engine has reported the module the knobs give the pitch (held below 0.45 x rate),
// the terrain, warp, edge and levels, and the mip level that pitch would use.
PrismSnapshot prismSnapshotShown (const PrismSnapshot& cached, const std::array<float, maxParameters>& parameters,
                                  double sampleRate);

// "261.6 Hz", "1.05 kHz".
juce::String displayFrequencyText (double hz);

DisplayScene prismTableDisplay (const PrismSnapshot& shown, const PrismWavetableBank& bank,
                                juce::Rectangle<int> information, juce::Rectangle<int> output);

} // namespace vemla::orvek
