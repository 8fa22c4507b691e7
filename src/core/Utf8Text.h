#pragma once
// Byte limits on stored texts. A cut never splits a UTF-8 character: it ends at the last whole
// character that fits, so a limited text is still valid UTF-8.

#include <juce_core/juce_core.h>

namespace vemla::orvek
{

juce::String cutUtf8ToBytes (const juce::String& text, int maxBytes);

} // namespace vemla::orvek
