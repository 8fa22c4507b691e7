#pragma once
// The MEMORY TERRACE panel's live display: the status lines, the read gain, offset and glide in
// the output box, eight cells with level, read-head weight, value and channel count, and the
// write window summary.

#include "core/ModuleCatalogue.h"
#include "engine/ModuleSnapshots.h"
#include "panels/displays/DisplayScene.h"

#include <array>

namespace vemla::orvek
{

// Before the engine has reported the module its knobs stand in for the read position, the write
// window, the mode and the eight effective values.
MemorySnapshot memorySnapshotShown (const MemorySnapshot& cached, const std::array<float, maxParameters>& parameters);

// How much of the read head each cell carries: two neighbours share it, H wraps to A.
std::array<float, 8> memoryReadWeights (float readPosition);

DisplayScene memoryTerraceDisplay (const MemorySnapshot& shown, juce::Rectangle<int> information,
                                   juce::Rectangle<int> output);

} // namespace vemla::orvek
