#pragma once
// The editor window's shortcuts, decided from a key press as JUCE's platform layers really deliver
// it: on Linux the numeric-pad minus arrives as 0xAD (the low byte of its X key symbol), on Windows
// as '-'; the numeric-pad plus arrives as '+' on both.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vemla::orvek
{

enum class EditorKeyCommand
{
    none,
    autoPatch,
    inspirePatch,
    zoomIn,
    zoomOut,
    zoomReset,
    savePatch,
    loadPatch
};

// The numeric-pad minus as JUCE's X11 layer delivers it (X names this code XK_hyphen).
inline constexpr int x11NumberPadMinus = 0xad;

// What a key does in the editor window; the patch-file keys only in the standalone program.
EditorKeyCommand editorKeyCommand (const juce::KeyPress& key, bool standalone);

} // namespace vemla::orvek
