#include "editor/EditorSeams.h"

namespace vemla::orvek
{

EditorSeams& editorSeams()
{
    static EditorSeams seams{
        [] { return juce::Time::getMillisecondCounterHiRes(); },
        [] (const juce::String& text, const juce::Font& font) { return font.getStringWidthFloat (text); },
        [] { return juce::JUCEApplicationBase::isStandaloneApp(); },
        [] { return juce::ModifierKeys::getCurrentModifiersRealtime(); },
        [] (juce::FileChooser& chooser, int flags, std::function<void (const juce::FileChooser&)> callback)
        { chooser.launchAsync (flags, std::move (callback)); },
    };
    return seams;
}

double editorMillisecondClock()
{
    return editorSeams().millisecondClock();
}

float measureLabelWidth (const juce::String& text, const juce::Font& font)
{
    return editorSeams().labelWidth (text, font);
}

bool runsStandalone()
{
    return editorSeams().isStandalone();
}

juce::ModifierKeys currentModifierKeys()
{
    return editorSeams().currentModifiers();
}

void launchFileChooser (juce::FileChooser& chooser, int flags, std::function<void (const juce::FileChooser&)> callback)
{
    editorSeams().launchFileChooser (chooser, flags, std::move (callback));
}

} // namespace vemla::orvek
