#pragma once
// What the editor asks of the world that tests cannot drive: the clock, text widths, the
// standalone flag, the modifier keys held right now and file-chooser launches. Each one goes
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
// Launches an asynchronous file chooser; the callback receives it when the user is done.
using FileChooserLauncher = std::function<void (juce::FileChooser& chooser, int flags,
                                                std::function<void (const juce::FileChooser&)> callback)>;

struct EditorSeams
{
    MillisecondClock millisecondClock;     // juce::Time::getMillisecondCounterHiRes
    LabelWidthFunction labelWidth;         // juce::Font::getStringWidthFloat
    StandaloneFlag isStandalone;           // juce::JUCEApplicationBase::isStandaloneApp
    ModifierKeysSource currentModifiers;   // juce::ModifierKeys::getCurrentModifiersRealtime
    FileChooserLauncher launchFileChooser; // juce::FileChooser::launchAsync
};

// The seams in use (the defaults until a test replaces one).
EditorSeams& editorSeams();

double editorMillisecondClock();
float measureLabelWidth (const juce::String& text, const juce::Font& font);
bool runsStandalone();
juce::ModifierKeys currentModifierKeys();
void launchFileChooser (juce::FileChooser& chooser, int flags, std::function<void (const juce::FileChooser&)> callback);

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
