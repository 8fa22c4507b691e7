// The module panel's face.

#include "editor/EditorFonts.h"
#include "editor/ModulePanel.h"
#include "editor/PanelSkin.h"

namespace vemla::orvek
{
namespace { constexpr int panelTitleHeight = 48; }

void RackCanvas::ModulePanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto face = moduleFaceColour (placement.type);
    const auto caption = juce::Colour (isLightColour (face) ? 0xff222426u : 0xfff0e5d0u);
    g.fillAll (face);
    g.setColour (face.darker (0.25f));
    g.fillRect (bounds.withHeight (panelTitleHeight));
    g.setColour (caption);
    g.setFont (editorFont (11.0f, true));
    g.drawFittedText (descriptor.displayName, bounds.withHeight (panelTitleHeight).reduced (4, 2).withTrimmedRight (20),
                      juce::Justification::centred, 2, 1.0f);

    // Captions of the grain panel's round buttons, drawn by the panel.
    g.setFont (editorFont (9.0f, true));
    for (auto& button : grainCitadelButtons)
        if (button.getParentComponent() == this)
            g.drawText (button.getName(), button.getBounds().translated (0, -11).withHeight (11),
                        juce::Justification::centred);

    g.setColour (face.darker (0.6f));
    g.drawRect (bounds, 1);
}

} // namespace vemla::orvek
