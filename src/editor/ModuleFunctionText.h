#pragma once
// The short functional name of each module type ("Macro Oscillator", "Quad LFO"), shown on the
// library tiles and on the module panels. Types whose display name already says what they do
// have none.

#include "core/ModuleCatalogue.h"

#include <juce_core/juce_core.h>

namespace vemla::orvek
{

// Empty for a type without a text and for any value above 96.
juce::String moduleFunctionTextFor (ModuleType type);

} // namespace vemla::orvek
