#pragma once
// The "DAW AUTOMATION MAP": the 64 Rack Controls in a list, each with its target and its value.
// A click on a row (or Return on the selected row) opens that control's target menu. The panel
// follows the rack and the host's values through the processor's change count and the store's
// revision, every 83 ms.

#include "core/RackModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace vemla::orvek
{

class OrvekProcessor;

// The three texts of row k: the number, the target and the status line.
struct HostControlRowText
{
    juce::String number, target, status;
};
HostControlRowText hostControlRowText (const RackState& rack, int k);

class HostControlPanel : public juce::Component, public juce::ListBoxModel, public juce::Timer
{
public:
    explicit HostControlPanel (OrvekProcessor& processor);
    ~HostControlPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;

    void timerCallback() override;

    OrvekProcessor& processor;
    RackState rack;
    juce::ListBox listBox;
    std::int64_t lastChangeStamp = 0;

private:
    std::int64_t changeStamp() const;
    void showLiveRack();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostControlPanel)
};

} // namespace vemla::orvek
