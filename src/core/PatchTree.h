#pragma once
// A rack as one value tree: the host's saved state and the payload of a patch file. Schema 6 is
// written; schemas 1..6 are read, those below 6 without their host-control bindings. The reader
// checks only what the tree itself needs; the model's limits are applied when the rack is
// installed through RackStore::replaceState.

#include "core/RackModel.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace vemla::orvek
{

inline constexpr int patchSchemaWritten = 6;
inline constexpr int maxGuideTitleCharacters = 128;
inline constexpr int maxGuideTextCharacters = 512; // the route and each tip
inline constexpr int maxGrainBankPropertyBytes = 131072;

juce::ValueTree writePatchTree (const RackState& rack);

// None when the node is not a valid "VEMLA_MODULAR_ORVEK_PATCH" node or a grain bank is unusable;
// never a partly read rack. The result is not normalised yet.
std::optional<RackState> readPatchTree (const juce::ValueTree& root);

} // namespace vemla::orvek
