/*
 * Builds the default sans font in plain or bold, and resolves one to learn the installed face's
 * name.
 */
#include "editor/EditorFonts.h"

namespace vemla::orvek
{

juce::Font editorFont (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::String resolvedDefaultSansFamily()
{
    const auto typeface = editorFont (12.0f).getTypefacePtr();
    return typeface != nullptr ? typeface->getName() : juce::String();
}

} // namespace vemla::orvek
