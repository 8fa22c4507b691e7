/*
 * Draws the list of Rack Controls from its own rack copy and keeps that copy current by polling.
 * The timer compares a stamp of the live state with the last one seen; on a difference
 * showLiveRack takes stamp and rack again and repaints. Painting reads only the copy, so a change
 * shows no earlier than the refresh that follows it. A click or Return opens the target menu, and
 * a refused choice refreshes at once without waiting for the timer.
 */
#include "editor/HostControlPanel.h"

#include "core/OrvekProcessor.h"
#include "editor/CallOutPanelStyle.h"
#include "editor/EditorFonts.h"
#include "editor/HostControlMenus.h"

namespace vemla::orvek
{

HostControlRowText hostControlRowText (const RackState& rack, int k)
{
    const auto& slot = rack.hostControls[(size_t) k];
    HostControlRowText text{ rackControlNumber (k), hostControlTargetText (rack, slot), {} };
    // A module id takes precedence over the reserved flag. The value is scaled by 100 with two
    // decimals: 0.256 reads 25.60%.
    if (slot.module != 0)
        text.status = "Rack Control " + text.number + "  |  " + juce::String (slot.value * 100.0f, 2) + "%";
    else if (slot.reserved)
        text.status = "Previously assigned control - currently inactive";
    else
        text.status = "Choose a module parameter";
    return text;
}

HostControlPanel::HostControlPanel (OrvekProcessor& orvekProcessor)
    : processor (orvekProcessor), rack (orvekProcessor.getCurrentRack()), listBox ("DAW automation map")
{
    listBox.setModel (this);
    lastChangeStamp = changeStamp();
    setSize (640, 500);
    setOpaque (true);
    listBox.setRowHeight (44);
    listBox.setOutlineThickness (1);
    addAndMakeVisible (listBox);
    listBox.updateContent();
    startTimer (83);
}

HostControlPanel::~HostControlPanel()
{
    stopTimer();
    // The panel is the list's model, so it is detached first; otherwise the list could ask for
    // rows while the panel is being destroyed.
    listBox.setModel (nullptr);
    listBox.updateContent();
}

std::int64_t HostControlPanel::changeStamp() const
{
    // The sum changes when either count moves, and it is compared only for inequality. This relies
    // on neither count going down, since +1 on one and -1 on the other would cancel out.
    return (std::int64_t) (processor.hostControlChangeCount.load() + processor.rackStore.getRevision());
}

void HostControlPanel::paint (juce::Graphics& g)
{
    paintCallOutPanelHeading (g, getWidth(), "DAW AUTOMATION MAP",
                              "Choose a row to assign a module parameter. DAW lanes use Rack Control 01-64.");
}

void HostControlPanel::resized()
{
    // 24 is the 12 pixel margin on both sides; 76 is the 64 above the list plus 12 below. At 640 x
    // 500 the list gets 616 x 424, and a tiny panel gets zero instead of a negative size.
    listBox.setBounds (12, 64, std::max (getWidth() - 24, 0), std::max (getHeight() - 76, 0));
}

int HostControlPanel::getNumRows()
{
    return numHostControls;
}

void HostControlPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A JUCE list box also paints the empty rows below the last one, and those would index past
    // the slots.
    if (row < 0 || row >= numHostControls)
        return;
    const auto text = hostControlRowText (rack, row);
    g.fillAll (listRowBackground (row, selected));
    g.setFont (editorFont (12.0f, true));
    g.setColour (juce::Colour (0xff91d8bc));
    g.drawText (text.number, 9, 5, 28, height - 10, juce::Justification::centred, true);
    g.setColour (juce::Colour (0xffeee6d5));
    g.drawText (text.target, 46, 4, width - 62, 20, juce::Justification::centredLeft, true);
    g.setFont (editorFont (10.5f, false));
    g.setColour (juce::Colour (0xffacb9b2));
    g.drawText (text.status, 46, 24, width - 62, 16, juce::Justification::centredLeft, true);
}

void HostControlPanel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    returnKeyPressed (row);
}

void HostControlPanel::returnKeyPressed (int row)
{
    if (row >= 0 && row < numHostControls)
        showHostControlTargetMenu (processor, (std::uint64_t) row, listBox,
                                   [panel = juce::Component::SafePointer<HostControlPanel> (this)]
                                   {
                                       // A refused choice: the rows show the live bindings again.
                                       if (panel != nullptr)
                                           panel->showLiveRack();
                                   });
}

void HostControlPanel::timerCallback()
{
    if (changeStamp() != lastChangeStamp)
        showLiveRack();
}

void HostControlPanel::showLiveRack()
{
    // The stamp is read before the rack. A change that lands between the two leaves an older stamp
    // behind, so the next tick refreshes again instead of missing it.
    lastChangeStamp = changeStamp();
    rack = processor.getCurrentRack();
    listBox.repaint();
}

} // namespace vemla::orvek
