#pragma once
// Racks for the patch tree and patch-file tests: a rack that uses every field the patch keeps.

#include "core/RackModel.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vemla::orvek::testing
{

// Guide, workshop (morph, locks, macros, scenes), a bound, a reserved and a valued host control,
// a matrix sequencer with an edited bank, a grain-citadel with banks A and C, samples in three
// slots and cables. Not normalised.
RackState makeRichRack();

// "name:kind" for every property of the node in stored order; kinds int, int64, double, bool,
// text and block.
juce::String describeProperties (const juce::ValueTree& node);

// The rack as the store installs it.
RackState normalisedRack (RackState rack);

} // namespace vemla::orvek::testing
