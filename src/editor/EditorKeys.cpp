/*
 * Maps a key press to a window command, testing modifiers before key codes; none means the key is
 * not a shortcut here.
 */
#include "editor/EditorKeys.h"

namespace vemla::orvek
{

EditorKeyCommand editorKeyCommand (const juce::KeyPress& key, bool standalone)
{
    const auto mods = key.getModifiers();
    // Alt is refused because AltGr arrives as Ctrl+Alt on Windows, where it types characters.
    if (! mods.isCommandDown() || mods.isAltDown())
        return EditorKeyCommand::none;

    const int code = key.getKeyCode();
    // Other shifted keys fall through, so a plus typed with Shift still zooms in.
    if (mods.isShiftDown())
    {
        if (code == 'A' || code == 'a')
            return EditorKeyCommand::autoPatch;
        if (code == 'I' || code == 'i')
            return EditorKeyCommand::inspirePatch;
    }

    if (code == '+' || code == '=' || code == juce::KeyPress::numberPadAdd)
        return EditorKeyCommand::zoomIn;
    if (code == '-' || code == x11NumberPadMinus || code == juce::KeyPress::numberPadSubtract)
        return EditorKeyCommand::zoomOut;
    if (code == '0')
        return EditorKeyCommand::zoomReset;

    if (standalone && (code == 'S' || code == 's'))
        return EditorKeyCommand::savePatch;
    if (standalone && (code == 'O' || code == 'o'))
        return EditorKeyCommand::loadPatch;
    return EditorKeyCommand::none;
}

} // namespace vemla::orvek
