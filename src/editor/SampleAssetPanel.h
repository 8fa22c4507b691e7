#pragma once
// The "SAMPLE FILES" panel: every sample slot of the rack's sample players that has a saved file
// or a load in progress, with its state. LOCATE ORIGINAL... relinks a moved file by choosing one
// whose content must be the saved one; RETRY SAVED FILE loads the saved location again under the
// same check. The truth stays with the rack and the processor's requests, re-read every 250 ms.

#include "editor/SampleAssetRows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vemla::orvek
{

class OrvekProcessor;

class SampleAssetPanel : public juce::Component, public juce::ListBoxModel, public juce::Timer
{
public:
    explicit SampleAssetPanel (OrvekProcessor& processor);
    ~SampleAssetPanel() override;

    // Rebuilds the rows from the rack and the requests, keeping the selected (module, slot).
    void refreshRows();
    void locateSelected();
    void retrySelected();

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int row) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override { refreshRows(); }

    OrvekProcessor& processor;
    std::vector<SampleAssetRow> rows;
    juce::ListBox list;
    juce::TextButton locateButton{ "LOCATE ORIGINAL..." }, retryButton{ "RETRY SAVED FILE" };
    juce::Label detailLabel;
    std::unique_ptr<juce::FileChooser> chooser;
    bool chooserOpen = false;

private:
    const SampleAssetRow* selectedRow() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleAssetPanel)
};

} // namespace vemla::orvek
