// The PATCH menu: saving and loading patch files through asynchronous dialogs, the two call-out
// panels and the default rack. Saving and loading themselves are the processor's; the editor only
// reports their error texts (in an alert) or their success (in the statistics label for 5 s).

#include "editor/PatchMenu.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"
#include "editor/EditorSeams.h"
#include "editor/HostControlPanel.h"
#include "editor/OrvekEditor.h"
#include "editor/SampleAssetPanel.h"

namespace vemla::orvek
{
namespace
{
constexpr double patchStatusHoldMs = 5000.0;
}

// The ids given here come back to runPatchMenuItem, so a new entry also needs a case there; an id
// without one does nothing.
MenuModel patchMenuModel()
{
    return { MenuEntry::makeItem (patchMenuSave, "Save patch..."),
             MenuEntry::makeItem (patchMenuLoad, "Load patch..."),
             MenuEntry::makeItem (patchMenuAutomationMap, "DAW automation map..."),
             MenuEntry::makeItem (patchMenuSampleFiles, "Sample files..."),
             MenuEntry::makeSeparator(),
             MenuEntry::makeItem (patchMenuDefault, "Default patch") };
}

PatchDialogSettings patchDialogSettings (bool save, const juce::File& lastPatchFile, const juce::File& documentsFolder)
{
    using Browser = juce::FileBrowserComponent;
    PatchDialogSettings settings;
    settings.title = save ? "Save Orvek patch" : "Load Orvek patch";
    // A default-made File means that no patch file is remembered yet. Then the dialog starts at
    // the untitled name in the documents folder, otherwise at the remembered file.
    settings.startFile =
        lastPatchFile != juce::File() ? lastPatchFile : documentsFolder.getChildFile (untitledPatchFileName);
    settings.pattern = patchFilePattern;
    settings.flags = save ? Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting
                          : Browser::openMode | Browser::canSelectFiles;
    return settings;
}

juce::String patchFileStatusText (bool save, const juce::File& file)
{
    return juce::String (save ? "SAVED  " : "LOADED  ") + file.getFileName();
}

void OrvekEditor::showPatchMenu()
{
    // The choice arrives after this method has returned, when the editor may already be gone; the
    // safe pointer then reads null and the choice is dropped.
    showMenuNextTo (patchMenuModel(), patchButton,
                    [safeEditor = juce::Component::SafePointer<OrvekEditor> (this)] (int itemId)
                    {
                        if (safeEditor != nullptr)
                            safeEditor->runPatchMenuItem (itemId);
                    });
}

void OrvekEditor::runPatchMenuItem (int itemId)
{
    switch (itemId)
    {
    case patchMenuSave:
        choosePatchFile (true);
        break;
    case patchMenuLoad:
        choosePatchFile (false);
        break;
    case patchMenuAutomationMap:
        showAutomationMap();
        break;
    case patchMenuSampleFiles:
        showSampleFiles();
        break;
    case patchMenuDefault:
        restoreDefaultPatch();
        break;
    default:
        break;
    }
}

// Opens the dialog and returns at once; finishPatchDialog does the saving or loading once the
// callback brings the chosen file. The flag and the disabled button set here stay so until that
// method undoes them, so the callback has to come for a cancelled dialog too.
void OrvekEditor::choosePatchFile (bool save)
{
    if (chooserOpen)
        return; // one dialog at a time

    const auto settings =
        patchDialogSettings (save, lastPatchFile, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    // Assignment alone would build the new chooser while the old one still exists.
    patchChooser.reset(); // the previous dialog's chooser goes before the next one opens
    patchChooser =
        std::make_unique<juce::FileChooser> (settings.title, settings.startFile, settings.pattern, true, false, this);
    chooserOpen = true;
    patchButton.setEnabled (false);

    launchFileChooser (*patchChooser, settings.flags,
                       [safeEditor = juce::Component::SafePointer<OrvekEditor> (this), save] (const juce::File& chosen)
                       {
                           if (safeEditor != nullptr)
                               safeEditor->finishPatchDialog (save, chosen);
                       });
}

void OrvekEditor::finishPatchDialog (bool save, const juce::File& chosen)
{
    // Both are undone ahead of the early returns below, so that a cancelled or failed dialog does
    // not leave the menu locked.
    chooserOpen = false;
    patchButton.setEnabled (true);
    if (chosen == juce::File())
        return; // cancelled

    const auto error = save ? processor.savePatchFile (chosen) : processor.loadPatchFile (chosen);
    // An error leaves the remembered file and the tooltip as they were, so the next dialog starts
    // where this one did.
    if (error.isNotEmpty())
    {
        showWarningAlert (save ? "Patch not saved" : "Patch not loaded", error, this);
        return;
    }

    lastPatchFile = chosen;
    showStatus (patchFileStatusText (save, chosen), patchStatusHoldMs);
    statsLabel.setTooltip (chosen.getFullPathName());
    // Saving does not alter the rack, so only a load needs the canvas to be read again from the
    // processor.
    if (! save)
        canvas.refreshFromProcessor();
}

void OrvekEditor::restoreDefaultPatch()
{
    // The processor changes first, because the canvas refresh at the end takes its content from
    // it.
    processor.startDefaultRack();

    // With the file forgotten, the next dialog starts at the untitled name again rather than at
    // the patch just left.
    lastPatchFile = juce::File();
    statsLabel.setTooltip ({});
    statusUntilMs = 0.0;
    canvas.refreshFromProcessor();
}

void OrvekEditor::showAutomationMap()
{
    // The panel's ownership passes to the call-out. The button's bounds are relative to its parent
    // component, not to the screen.
    launchCallOut (std::make_unique<HostControlPanel> (processor), patchButton.getBounds());
}

void OrvekEditor::showSampleFiles()
{
    launchCallOut (std::make_unique<SampleAssetPanel> (processor), patchButton.getBounds());
}

} // namespace vemla::orvek
