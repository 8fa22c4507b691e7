/*
 * Lists the rack's sample slots and starts loads that relink or retry them. Each timer tick
 * rebuilds the rows from a rack copy and the load requests, restores the selection and passes it
 * through selectedRowsChanged, which sets the buttons and texts. Locating opens an asynchronous
 * file dialog; while it is open, chooserOpen makes selectedRow return null, which keeps both
 * repair actions off. Both actions hand their file to the processor and then refresh, so the
 * outcome is read back from the requests instead of being stored here.
 */
#include "editor/SampleAssetPanel.h"

#include "core/OrvekProcessor.h"
#include "editor/CallOutPanelStyle.h"
#include "editor/EditorFonts.h"
#include "editor/EditorSeams.h"

#include <optional>

namespace vemla::orvek
{
namespace
{
constexpr const char* emptyRackText = "No sample files in this rack. Use LOAD SAMPLE on a player to begin.";
}

SampleAssetPanel::SampleAssetPanel (OrvekProcessor& orvekProcessor) : processor (orvekProcessor), list ("Sample files")
{
    list.setModel (this);
    // Calls resized() at once, which already gives the list, the label and the buttons their
    // places.
    setSize (700, 500);
    setOpaque (true);
    list.setRowHeight (86);
    list.setOutlineThickness (1);
    for (auto* child : std::initializer_list<juce::Component*>{ &list, &locateButton, &retryButton, &detailLabel })
        addAndMakeVisible (child);

    detailLabel.setFont (editorFont (11.0f, false));
    detailLabel.setColour (juce::Label::textColourId, juce::Colour (0xffb8c6bf));
    locateButton.onClick = [this] { locateSelected(); };
    locateButton.setTooltip ("Find the original file. Its saved SHA-256 identity must match.");
    retryButton.onClick = [this] { retrySelected(); };
    retryButton.setTooltip ("Try loading the saved linked location again, with identity verification.");

    // Fills the list now instead of leaving it empty until the first tick, 250 ms later.
    refreshRows();
    startTimer (250);
}

SampleAssetPanel::~SampleAssetPanel()
{
    stopTimer();
    // The panel is the list's model, so the list is detached before the panel's members go.
    list.setModel (nullptr);
    list.updateContent();
    chooser.reset(); // before the children the dialog may be parented to
}

void SampleAssetPanel::refreshRows()
{
    // The list's own selection, also while the locate dialog is open.
    std::optional<std::pair<std::uint32_t, std::uint8_t>> remembered;
    // Taken before the rows are replaced, and as module and slot rather than as an index: rows
    // added or removed above the selected one shift its index.
    if (const int index = list.getSelectedRow (0); index >= 0 && index < (int) rows.size())
        remembered.emplace (rows[(size_t) index].moduleId, rows[(size_t) index].slot);

    std::vector<SampleAssetRow> built;
    {
        // The request lock first; the rack copy and the audio checks take their own locks inside it.
        const auto held = processor.sampleAssets.lockRequests();
        const auto rack = processor.rackStore.copyState();
        // The rows hold copies of what they need, so they stay usable after the lock is released
        // at the end of this block, and the list work below runs without it.
        built = buildSampleAssetRows (rack, processor.sampleAssets.getSampleRequests (held),
                                      [this] (std::uint32_t moduleId, int slot)
                                      {
                                          SampleOverview overview;
                                          // Audio still waiting for room plays nothing yet.
                                          return processor.getSampleOverview (moduleId, slot, overview) &&
                                                 ! processor.sampleAssets.isWaitingForRoom (moduleId, slot);
                                      });
    }
    rows = std::move (built);

    list.setVisible (! rows.empty());
    list.updateContent();
    list.deselectAllRows();
    int reselect = -1;
    for (size_t i = 0; remembered.has_value() && i < rows.size(); ++i)
        if (rows[i].moduleId == remembered->first && rows[i].slot == remembered->second)
            reselect = (int) i;
    // A selected slot that is no longer listed, or no selection at all, falls back to the first
    // row.
    if (reselect < 0 && ! rows.empty())
        reselect = 0;
    if (reselect >= 0)
        list.selectRow (reselect);

    // Called directly because the list reports nothing when it was empty and stays so, and because
    // a row's state can change while its selection does not.
    selectedRowsChanged (list.getSelectedRow (0));
    list.repaint();
    repaint();
}

// The pointer leads into rows and is valid only until the next refreshRows, which replaces that
// vector. It is null while the locate dialog is open, with no selection, or with an index past the
// end.
const SampleAssetRow* SampleAssetPanel::selectedRow() const
{
    if (chooserOpen)
        return nullptr;
    const int index = list.getSelectedRow (0);
    return index >= 0 && index < (int) rows.size() ? &rows[(size_t) index] : nullptr;
}

void SampleAssetPanel::selectedRowsChanged (int)
{
    const auto state = sampleRepairState (selectedRow());
    locateButton.setEnabled (state.locateEnabled);
    retryButton.setEnabled (state.retryEnabled);
    detailLabel.setText (state.detail, juce::dontSendNotification);
    list.setTooltip (state.listTooltip);
}

void SampleAssetPanel::returnKeyPressed (int)
{
    locateSelected();
}

void SampleAssetPanel::locateSelected()
{
    const auto* selected = selectedRow();
    // The Return key gets here without going through the button, so the button's state is checked
    // again.
    if (! locateButton.isEnabled() || selected == nullptr)
        return;
    // A copy, because timer ticks go on replacing rows while the dialog is open and the callback
    // needs the slot that was chosen at the start.
    const auto row = *selected;

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    chooser.reset();
    chooser = std::make_unique<juce::FileChooser> ("Locate original sample (content must match)",
                                                   documents.isDirectory() ? documents : juce::File(),
                                                   "*.wav;*.aif;*.aiff;*.flac", true, false, this);
    chooserOpen = true;
    // chooserOpen is already set, so this finds no selected row and switches both buttons off.
    selectedRowsChanged (-1);

    launchFileChooser (*chooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                       [safePanel = juce::Component::SafePointer<SampleAssetPanel> (this), row] (const juce::File& chosen)
                       {
                           // The dialog can answer after the panel has been deleted; the safe
                           // pointer is null then.
                           if (safePanel == nullptr)
                               return;
                           // Cleared before refreshRows, which would otherwise still see no
                           // selected row and leave the buttons off.
                           safePanel->chooserOpen = false;
                           // A cancelled dialog gives an empty file: nothing is loaded, but the
                           // refresh below still brings the buttons back.
                           if (chosen.getFullPathName().isNotEmpty())
                               safePanel->processor.requestSampleLoad (row.module, row.slot, chosen, true);
                           safePanel->refreshRows();
                       });
}

void SampleAssetPanel::retrySelected()
{
    const auto* selected = selectedRow();
    if (! retryButton.isEnabled() || selected == nullptr)
        return;
    // The same test that sampleRepairState applies to the button. juce::File expects an absolute
    // path, so any other location is left alone and only the refresh runs.
    if (isAbsoluteOnThisPlatform (selected->reference.location))
        processor.requestSampleLoad (selected->module, selected->slot, juce::File (selected->reference.location), true);
    refreshRows();
}

int SampleAssetPanel::getNumRows()
{
    return (int) rows.size();
}

void SampleAssetPanel::paintListBoxItem (int rowIndex, juce::Graphics& g, int width, int, bool selected)
{
    // A ListBox may ask for row numbers beyond the end of the list.
    if (rowIndex < 0 || rowIndex >= (int) rows.size())
        return;
    const auto& row = rows[(size_t) rowIndex];
    g.fillAll (listRowBackground (rowIndex, selected));

    g.setFont (editorFont (12.0f, true));
    g.setColour (juce::Colour (0xffeee6d5));
    // Leaves room for the status word: at width 676 the heading ends at x 528 and the status runs
    // from 534 to 664.
    g.drawText (sampleRowHeading (row), 12, 4, width - 160, 19, juce::Justification::centredLeft, true);
    const auto status = sampleStatusWord (row.status);
    g.setColour (status.colour);
    g.drawText (status.word, width - 142, 4, 130, 19, juce::Justification::centredRight, true);

    g.setFont (editorFont (11.5f, false));
    g.setColour (juce::Colour (0xffeee6d5));
    g.drawText (sampleRowFileLine (row), 12, 24, width - 24, 19, juce::Justification::centredLeft, true);

    g.setFont (editorFont (11.0f, false));
    g.setColour (juce::Colour (0xffacb9b2));
    // Here 56 is the baseline of the first text line, not its top; longer messages wrap into the
    // rest of the 86 px row.
    g.drawMultiLineText (sampleRowDetail (row), 12, 56, width - 24, juce::Justification::left);
}

void SampleAssetPanel::paint (juce::Graphics& g)
{
    paintCallOutPanelHeading (
        g, getWidth(), "SAMPLE FILES",
        "Locate moved samples without changing their sound. All three sample-player families appear here.");
    if (rows.empty())
    {
        g.setColour (callOutPanelHint);
        g.setFont (editorFont (11.0f, false));
        // refreshRows hides the empty list, but its bounds remain and place this text.
        g.drawText (emptyRackText, list.getBounds().reduced (18), juce::Justification::centred, true);
    }
}

void SampleAssetPanel::resized()
{
    const auto layout = layoutSamplePanel (getWidth(), getHeight());
    list.setBounds (layout.list);
    detailLabel.setBounds (layout.detail);
    locateButton.setBounds (layout.locateButton);
    retryButton.setBounds (layout.retryButton);
}

} // namespace vemla::orvek
