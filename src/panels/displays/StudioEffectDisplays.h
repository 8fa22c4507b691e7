#pragma once
// The live texts and meters of ECHO ATLAS, AETHER VAULT and TRIAD FURNACE: what the effect
// reported for its last block, or two waiting lines until it has reported once.

#include "hosted/common/EffectSlotHeader.h"
#include "panels/displays/DisplayScene.h"

namespace vemla::orvek
{

DisplayScene studioEffectDisplay (ModuleType type, const DelayEffectSnapshot& snapshot, juce::Rectangle<int> information);

} // namespace vemla::orvek
