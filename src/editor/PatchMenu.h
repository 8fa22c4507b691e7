#pragma once
// The PATCH menu and its patch-file dialogs as plain data: the items, and the title, start file,
// pattern and flags of the save and load dialogs.

#include "editor/MenuModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vemla::orvek
{

enum PatchMenuItem
{
    patchMenuSave = 1,
    patchMenuLoad = 2,
    patchMenuDefault = 3,
    patchMenuAutomationMap = 4,
    patchMenuSampleFiles = 5,
};

MenuModel patchMenuModel();

struct PatchDialogSettings
{
    juce::String title;
    juce::File startFile;
    juce::String pattern;
    int flags = 0; // juce::FileBrowserComponent flags
};

inline constexpr const char* patchFilePattern = "*.vmopatch";
inline constexpr const char* untitledPatchFileName = "Untitled.vmopatch";

// The dialog starts at the last file saved or loaded, else at "Untitled.vmopatch" in documents.
PatchDialogSettings patchDialogSettings (bool save, const juce::File& lastPatchFile, const juce::File& documentsFolder);

// "SAVED  name.vmopatch" / "LOADED  name.vmopatch"
juce::String patchFileStatusText (bool save, const juce::File& file);

} // namespace vemla::orvek
