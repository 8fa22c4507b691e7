#pragma once
// The one place where the editor makes a font: the framework's default sans face at a height,
// optionally bold. A port to a newer framework changes this function only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vemla::orvek
{

juce::Font editorFont (float height, bool bold = false);

// The family the default sans face resolves to on this machine; every width-dependent layout
// was measured with "DejaVu Sans".
juce::String resolvedDefaultSansFamily();
inline constexpr const char* expectedSansFamily = "DejaVu Sans";

} // namespace vemla::orvek
