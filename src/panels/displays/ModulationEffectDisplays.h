#pragma once
// The live texts of CHROME CURRENT, VELVET CHOIR and DRIFT ENSEMBLE, and for the chorus and the
// ensemble one cycle of their LFO with a dot at its current phase.

#include "hosted/common/EffectSlotHeader.h"
#include "panels/displays/DisplayScene.h"

namespace vemla::orvek
{

DisplayScene modulationEffectDisplay (ModuleType type, const ModulationEffectSnapshot& snapshot,
                                      juce::Rectangle<int> information);

// value x 100 rounded to the nearest (halves to even), then "%": -0.45 gives "-45%".
juce::String formatPercent (float value);

} // namespace vemla::orvek
