#pragma once
// The one place where the editor makes a font: the framework's default sans face at a height,
// optionally bold. A port to a newer framework changes this function only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vemla::orvek
{

juce::Font editorFont (float height, bool bold = false);

// The family the default sans face resolves to on this machine (empty when no installed face
// answers). The editor lays its text out by that face's widths, whichever it is.
juce::String resolvedDefaultSansFamily();

} // namespace vemla::orvek
