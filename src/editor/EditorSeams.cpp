/*
 * Keeps one shared set of replaceable functions and forwards the editor's clock, text-width, key,
 * dialog, drag and menu requests to it. The free functions below look the set up on each call, so
 * a function swapped in through editorSeams takes effect from the next call on. Until then the
 * JUCE calls written here do the work.
 */
#include "editor/EditorSeams.h"

namespace vemla::orvek
{

EditorSeams& editorSeams()
{
    // Built on the first call. The entries are positional, so their order has to match the member
    // order of EditorSeams; a new seam goes to the same place in both.
    static EditorSeams seams{
        [] { return juce::Time::getMillisecondCounterHiRes(); },
        [] (const juce::String& text, const juce::Font& font) { return font.getStringWidthFloat (text); },
        [] { return juce::JUCEApplicationBase::isStandaloneApp(); },
        [] { return juce::ModifierKeys::getCurrentModifiersRealtime(); },
        [] (juce::FileChooser& chooser, int flags, std::function<void (const juce::File&)> callback)
        {
            // launchAsync returns before the user has chosen, so the callback moves into the
            // completion lambda. The chooser is only borrowed, and the caller has to keep it alive
            // until then.
            chooser.launchAsync (flags, [done = std::move (callback)] (const juce::FileChooser& finished)
                                 { done (finished.getResult()); });
        },
        [] (juce::DragAndDropContainer& container, const juce::var& description, juce::Component& source)
        { container.startDragging (description, &source, juce::ScaledImage(), false); },
        [] (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> callback)
        { menu.showMenuAsync (options, std::move (callback)); },
        [] (const juce::String& title, const juce::String& message, juce::Component* associatedComponent)
        {
            // The null callback means that nobody is told when the box closes.
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle (title)
                                              .withMessage (message)
                                              .withButton ("OK")
                                              .withAssociatedComponent (associatedComponent),
                                          nullptr);
        },
    };
    // Returned by reference, because a replacement has to change the shared set and not a copy.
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

void launchFileChooser (juce::FileChooser& chooser, int flags, std::function<void (const juce::File&)> callback)
{
    editorSeams().launchFileChooser (chooser, flags, std::move (callback));
}

void startDragFrom (juce::DragAndDropContainer& container, const juce::var& description, juce::Component& source)
{
    editorSeams().startDrag (container, description, source);
}

void showPopupMenu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> callback)
{
    editorSeams().showPopupMenu (menu, options, std::move (callback));
}

void showWarningAlert (const juce::String& title, const juce::String& message, juce::Component* associatedComponent)
{
    editorSeams().showWarningAlert (title, message, associatedComponent);
}

} // namespace vemla::orvek
