#pragma once
// Texts from outside as valid UTF-8, and byte limits on stored texts. A cut never splits a UTF-8
// character: it ends at the last whole character that fits, so a limited text is still valid UTF-8.

#include <juce_core/juce_core.h>

namespace vemla::orvek
{

// The text with each byte that does not start a whole, well-formed UTF-8 character (a stray or
// missing continuation byte, an overlong form, an encoded surrogate, a code point past U+10FFFF)
// replaced by U+FFFD.
juce::String withValidUtf8 (const juce::String& text);

juce::String cutUtf8ToBytes (const juce::String& text, int maxBytes);

} // namespace vemla::orvek
