#include "workshop/PatchWorkshopPanel.h"

#include "core/OrvekProcessor.h"

namespace vemla::orvek
{
namespace
{
constexpr const char* tabNames[numWorkshopTabs] = { "INSPIRE LAB", "PATCH DOCTOR", "LEARN", "SCENES", "PERFORM" };
}

PatchWorkshopPanel::PatchWorkshopPanel (OrvekProcessor& orvekProcessor) : processor (orvekProcessor)
{
    titleLabel.setText ("PATCH WORKSHOP", juce::dontSendNotification);
    addAndMakeVisible (titleLabel);
    for (int i = 0; i < numWorkshopTabs; ++i)
    {
        auto& button = tabButtons[(size_t) i];
        button.setButtonText (tabNames[i]);
        button.setName (tabNames[i]);
        button.onClick = [this, i] { setActiveTab (i); };
        addAndMakeVisible (button);
    }
    setActiveTab (0);
}

PatchWorkshopPanel::~PatchWorkshopPanel()
{
    // A gesture the panel opened ends with it.
    processor.endPendingGestures();
}

void PatchWorkshopPanel::setActiveTab (int tab)
{
    activeTab = juce::jlimit (0, numWorkshopTabs - 1, tab);
    for (int i = 0; i < numWorkshopTabs; ++i)
        tabButtons[(size_t) i].setToggleState (i == activeTab, juce::dontSendNotification);
    if (onHighlightRequest)
        onHighlightRequest ({}, {});
}

void PatchWorkshopPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff17191b));
}

void PatchWorkshopPanel::resized()
{
    auto header = getLocalBounds().removeFromTop (30);
    titleLabel.setBounds (header.removeFromLeft (160));
    for (auto& button : tabButtons)
        button.setBounds (header.removeFromLeft (116).reduced (2));
}

} // namespace vemla::orvek
