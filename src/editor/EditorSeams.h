#pragma once
// What the editor asks of the world that tests cannot drive: the clock, text widths, the
// standalone flag, the modifier keys held right now, file-chooser launches, drag starts, popup
// menus and warning alerts. Each one goes
// through a replaceable function; tests swap one in with ScopedEditorSeam and the original comes
// back when the scope ends.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>

namespace vemla::orvek
{

using MillisecondClock = std::function<double()>;
using LabelWidthFunction = std::function<float (const juce::String& text, const juce::Font& font)>;
using StandaloneFlag = std::function<bool()>;
using ModifierKeysSource = std::function<juce::ModifierKeys()>;
// Launches an asynchronous file chooser; when the user is done the callback receives the chosen
// file, an empty one when the dialog was cancelled.
using FileChooserLauncher =
    std::function<void (juce::FileChooser& chooser, int flags, std::function<void (const juce::File& chosen)> callback)>;
// Starts a drag-and-drop of the description from the source (which must be inside the container).
using DragStarter =
    std::function<void (juce::DragAndDropContainer& container, const juce::var& description, juce::Component& source)>;
// Shows a menu asynchronously; the callback receives the chosen item id (0 when dismissed).
using PopupMenuLauncher =
    std::function<void (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> callback)>;
// Shows an asynchronous warning with one "OK" button, associated with the component.
using WarningAlertLauncher =
    std::function<void (const juce::String& title, const juce::String& message, juce::Component* associatedComponent)>;

struct EditorSeams
{
    MillisecondClock millisecondClock;     // juce::Time::getMillisecondCounterHiRes
    LabelWidthFunction labelWidth;         // juce::Font::getStringWidthFloat
    StandaloneFlag isStandalone;           // juce::JUCEApplicationBase::isStandaloneApp
    ModifierKeysSource currentModifiers;   // juce::ModifierKeys::getCurrentModifiersRealtime
    FileChooserLauncher launchFileChooser; // juce::FileChooser::launchAsync
    DragStarter startDrag;                 // juce::DragAndDropContainer::startDragging, default image
    PopupMenuLauncher showPopupMenu;       // juce::PopupMenu::showMenuAsync
    WarningAlertLauncher showWarningAlert; // juce::AlertWindow::showAsync
};

// The seams in use (the defaults until a test replaces one).
EditorSeams& editorSeams();

double editorMillisecondClock();
float measureLabelWidth (const juce::String& text, const juce::Font& font);
bool runsStandalone();
juce::ModifierKeys currentModifierKeys();
void launchFileChooser (juce::FileChooser& chooser, int flags, std::function<void (const juce::File& chosen)> callback);
void startDragFrom (juce::DragAndDropContainer& container, const juce::var& description, juce::Component& source);
void showPopupMenu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> callback);
void showWarningAlert (const juce::String& title, const juce::String& message, juce::Component* associatedComponent);

// Replaces one seam for the life of the scope: ScopedEditorSeam s (&EditorSeams::labelWidth, fn).
template <typename Member> class ScopedEditorSeam
{
public:
    ScopedEditorSeam (Member EditorSeams::*seam, Member replacement)
        : member (seam), saved (std::exchange (editorSeams().*seam, std::move (replacement)))
    {
    }
    ~ScopedEditorSeam() { editorSeams().*member = std::move (saved); }

    ScopedEditorSeam (const ScopedEditorSeam&) = delete;
    ScopedEditorSeam& operator= (const ScopedEditorSeam&) = delete;

private:
    Member EditorSeams::*member;
    Member saved;
};

} // namespace vemla::orvek
