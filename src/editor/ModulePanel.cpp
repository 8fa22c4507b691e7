#include "editor/ModulePanel.h"

#include "editor/EditorFonts.h"

namespace vemla::orvek
{
namespace
{
constexpr int titleHeight = 48;
constexpr int knobSize = 36;
} // namespace

RackCanvas::ModulePanel::ModulePanel (RackCanvas& owner, OrvekProcessor& orvekProcessor, const ModulePlacement& p)
    : canvas (owner), processor (orvekProcessor), placement (p), descriptor (getModuleDescriptor (p.type))
{
    setOpaque (true);
    for (int i = 0; i < (int) descriptor.parameters.size(); ++i)
    {
        const auto& parameter = descriptor.parameters[(size_t) i];
        auto knob =
            std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        knob->setRange (parameter.minimum, juce::jmax (parameter.maximum, parameter.minimum + 1.0e-6f));
        knob->setValue (placement.parameters[(size_t) i], juce::dontSendNotification);
        // Read-only until the panel controls arrive: the knob shows the value and its lock.
        knob->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*knob);
        knobs.push_back (std::move (knob));
        knobParameterIndices.push_back (i);
    }
}

RackCanvas::ModulePanel::~ModulePanel() = default;

void RackCanvas::ModulePanel::updateFromPlacement (const ModulePlacement& newPlacement)
{
    placement = newPlacement;
    for (size_t k = 0; k < knobs.size(); ++k)
        knobs[k]->setValue (placement.parameters[(size_t) knobParameterIndices[k]], juce::dontSendNotification);
}

void RackCanvas::ModulePanel::resized()
{
    const int perRow = juce::jmax (1, (getWidth() - 8) / (knobSize + 4));
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        const int column = (int) k % perRow, row = (int) k / perRow;
        knobs[k]->setBounds (6 + column * (knobSize + 4), titleHeight + 6 + row * (knobSize + 4), knobSize, knobSize);
    }
}

void RackCanvas::ModulePanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.fillAll (juce::Colour (0xff2b2e31));
    g.setColour (juce::Colour (0xff1a1c1e));
    g.fillRect (bounds.withHeight (titleHeight));
    g.setColour (juce::Colour (0xfff0e5d0));
    g.setFont (editorFont (11.0f, true));
    g.drawFittedText (descriptor.displayName, bounds.withHeight (titleHeight).reduced (4, 2),
                      juce::Justification::centred, 2, 1.0f);
    g.setColour (juce::Colour (0xff4a4034));
    g.drawRect (bounds, 1);
}

} // namespace vemla::orvek
