#pragma once
// The workshop's child of the patch tree, "WORKSHOP": written only when the workshop holds
// something, read with the reader's own limits. Whatever depends on the rack (present modules,
// host-control bindings, parameter ranges) is left to the normalisation that installs the rack.

#include "workshop/WorkshopState.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vemla::orvek
{

inline const juce::Identifier workshopTreeType{ "WORKSHOP" };
inline constexpr int maxWorkshopLocks = 64;
inline constexpr int maxSceneControls = 2048;
inline constexpr int maxWorkshopNameCharacters = 48;

// Appends a "WORKSHOP" child to the root when morph is on, a module is locked, a macro has a name
// or targets, or a scene holds captured controls; appends nothing otherwise.
void writeWorkshopTree (juce::ValueTree& root, const WorkshopState& workshop);

// Reads one "WORKSHOP" node into the workshop; a node whose "version" is not 1 leaves it as it was.
void readWorkshopTree (const juce::ValueTree& node, WorkshopState& workshop);

} // namespace vemla::orvek
