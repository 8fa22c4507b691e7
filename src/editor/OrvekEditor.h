#pragma once
// The plug-in window: a header with the title, the rack statistics and the rack toolbar, a
// workflow bar with the patch assistants, the module browser at the left, a rack header with the
// zoom controls above the zoomable rack view, and the patch workshop panel that can be shown at
// the bottom. An 83 ms timer keeps it in step with the processor: it ends pending host gestures,
// takes over recorded steps and decoded samples, refreshes the canvas when the rack's change sum
// moved, repaints the panels' live displays and restores the statistics after a status message.

#include "editor/CallOutList.h"
#include "editor/ModuleBrowser.h"
#include "editor/OrvekLookAndFeel.h"
#include "editor/RackCanvas.h"
#include "editor/RackViewport.h"
#include "workshop/PatchWorkshopPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vemla::orvek
{

class OrvekProcessor;

// "3 MODULES  |  2 CABLES  |  84 HP x 2"
juce::String rackStatisticsText (const RackState& rack);
// The guide's title, or the hint shown while the rack has none.
juce::String guideLabelText (const PatchGuide& guide);
// The Inspire mode shown for a rack: 1 MIDI KEYBOARD for an inspired rack played from the keys,
// 2 SELF-PLAYING otherwise.
int inspireModeIdFor (const PatchGuide& guide);
// The GUIDE call-out's text: the fixed introduction while the rack has no guide title, else the
// title, the signal path, the three numbered tips and, for an inspired rack, its variation.
juce::String patchGuideText (const PatchGuide& guide);
// The next Inspire seed from the state: for an inspired rack, draws repeat until the recipe
// (seed modulo 6) differs from the rack's own.
std::uint64_t drawInspireSeed (std::uint64_t& state, const PatchGuide& current);
// The rack with new columns (42..240) and rows (1..8): every placement in list order is kept in
// the rows, moved right past any module already placed in its row, and the width grows to 2 HP
// past each module.
void relayoutRack (RackState& rack, int columns, int rows);

inline constexpr const char* rackHintText = "Ctrl/Cmd+wheel: zoom  |  Middle drag: pan  |  Safe minimum: 75%";

class OrvekEditor : public juce::AudioProcessorEditor, public juce::DragAndDropContainer, public juce::Timer
{
public:
    explicit OrvekEditor (OrvekProcessor& processor);
    ~OrvekEditor() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // The patch assistants: the result's message goes to the guide label either way.
    void runAutoPatch();
    void runInspirePatch();
    // Whole-rack undo and redo through the processor's history.
    void undoRack();
    void redoRack();
    // Changes the rack's width (HP) and row count by the deltas; modules are packed to fit.
    void resizeRack (int columnDelta, int rowDelta);
    void toggleCablesDimmed();
    // Opens the read-only patch guide in a call-out at the GUIDE button.
    void showPatchGuide();
    // The PATCH menu (PatchMenu.cpp): save, load, the automation map, the sample files, the default rack.
    void showPatchMenu();
    void runPatchMenuItem (int itemId);
    // Opens the patch-file dialog for saving or loading; nothing while one is open.
    void choosePatchFile (bool save);
    // The dialog's result: an empty file when it was cancelled.
    void finishPatchDialog (bool save, const juce::File& chosen);
    // Replaces the rack with the default one, as one undo step.
    void restoreDefaultPatch();
    void showAutomationMap();
    void showSampleFiles();

    // Shows a message in the statistics label for a while; the timer restores the statistics.
    void showStatus (const juce::String& text, double holdMilliseconds);

    // Opens a call-out panel that the editor dismisses, synchronously, before it goes away.
    juce::CallOutBox& launchCallOut (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area);
    int numOpenCallOuts() const;

    void setWorkshopVisible (bool visible);
    // The processor's host-control change count plus the store's revision.
    std::uint64_t changeSum() const;
    // The pixels that the window's chrome (buttons, labels, the mode box, the rack view's scroll
    // bars, the module library) keeps, in bytes (ChromeImageCache).
    size_t chromeImageBytes() const;

    OrvekProcessor& processor;
    OrvekLookAndFeel lookAndFeel;
    ModuleBrowser browser;
    RackCanvas canvas;
    RackViewport viewport;
    juce::Component rackHeader;
    juce::Label rackTitleLabel, rackHintLabel;
    juce::TextButton zoomOutButton{ "-" }, zoomResetButton{ "100%" }, zoomInButton{ "+" },
        fitWidthButton{ "FIT WIDTH" };
    juce::TextButton narrowerButton{ "- WIDTH" }, widerButton{ "+ WIDTH" }, removeRowButton{ "- ROW" },
        addRowButton{ "+ ROW" }, undoButton{ "UNDO RACK" }, redoButton{ "REDO RACK" }, cablesButton{ "CABLES FULL" },
        panicButton{ "PANIC" }, patchButton{ "PATCH" };
    juce::Component workflowBar;
    juce::TextButton autoPatchButton{ "AUTO PATCH" }, inspireButton{ "INSPIRE PATCH" }, guideButton{ "GUIDE" },
        workshopButton{ "WORKSHOP" };
    std::unique_ptr<PatchWorkshopPanel> workshopPanel;
    juce::ComboBox modeBox;
    juce::Label guideLabel;
    juce::Label titleLabel, statsLabel;
    juce::TooltipWindow tooltipWindow{ this, 500 };
    std::uint64_t lastChangeSum = 0;
    bool cablesDimmed = false;
    juce::File lastPatchFile;
    std::unique_ptr<juce::FileChooser> patchChooser;
    bool chooserOpen = false;
    double statusUntilMs = 0.0;
    CallOutList callOuts;

    // One tick of the 83 ms timer (tests call it directly).
    void timerCallback() override;

private:
    void refreshGuideLabel (const RackState& rack);
    // The buttons, labels and the mode box of the header, the workflow bar and the rack header,
    // and the rack view's scroll bars.
    std::vector<juce::Component*> chromeParts();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvekEditor)
};

} // namespace vemla::orvek
