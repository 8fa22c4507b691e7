#pragma once
// Reading one property of a stored value tree as the kind the reader wants. A missing property
// gives the fallback; a property of another kind is converted as juce::var converts it, except
// that doubles outside the integer range saturate (NaN reads as 0) instead of being undefined.

#include <juce_data_structures/juce_data_structures.h>

namespace vemla::orvek
{

int readIntProperty (const juce::ValueTree& node, const juce::Identifier& name, int fallback);
juce::int64 readInt64Property (const juce::ValueTree& node, const juce::Identifier& name, juce::int64 fallback);
double readDoubleProperty (const juce::ValueTree& node, const juce::Identifier& name, double fallback);
bool readBoolProperty (const juce::ValueTree& node, const juce::Identifier& name, bool fallback);
juce::String readTextProperty (const juce::ValueTree& node, const juce::Identifier& name);

} // namespace vemla::orvek
