// The panel applies its layout: everything is computed by layoutModulePanel from the width, the
// knobs' parameters, the jacks' descriptors and the label-width seam.

#include "editor/ModulePanel.h"
#include "panels/layout/PanelLayout.h"

namespace vemla::orvek
{
namespace
{
// Gathers the panel's state into a PanelLayoutRequest, has layoutModulePanel compute all
// rectangles, then hands them to the child components and stores the areas for painting. Knobs and
// jacks are matched by list position in both directions, so their order must not change in
// between. Button arrays are matched by index, with equal lengths enforced by the template.
template <size_t N, typename Button>
void applyButtons (std::array<Button, N>& buttons, const std::array<PanelRect, N>& bounds)
{
    for (size_t i = 0; i < N; ++i)
        buttons[i].setBounds (bounds[i]);
}
} // namespace

void RackCanvas::ModulePanel::resized()
{
    PanelLayoutRequest request;
    request.type = placement.type;
    request.width = getWidth();
    request.labelWidth = measureLabelWidth;
    for (auto index : knobParameterIndices)
        request.knobParameters.push_back (index);
    for (const auto& jack : jacks)
    {
        const auto address = jack->getJackAddress();
        request.jacks.push_back ({ address.portIndex, address.isOutput != 0, jack->getPortDescriptor().label });
    }
    const auto layout = layoutModulePanel (request);

    removeButton.setBounds (layout.removeButton);
    // layout.knobs has one entry per knobParameterIndices element, so that list must be at least
    // as long as knobs. An empty optional leaves the knob where it was.
    for (size_t k = 0; k < knobs.size(); ++k)
        if (layout.knobs[k])
            knobs[k]->setBounds (*layout.knobs[k]);
    for (size_t j = 0; j < jacks.size(); ++j)
        if (layout.jacks[j])
            jacks[j]->setBounds (*layout.jacks[j]);

    const auto& b = layout.buttons;
    // Button rectangles are applied whatever the type; those the layout did not set are empty and
    // give the button no area.
    applyButtons (grainCitadelButtons, b.grainCitadelButtons);
    applyButtons (scaleDegreeButtons, b.scaleDegreeButtons);
    applyButtons (channelMuteButtons, b.channelMuteButtons);
    applyButtons (carouselGateButtons, b.carouselGateButtons);
    applyButtons (sampleSelectButtons, b.sampleSelectButtons);
    carouselRunButton.setBounds (b.carouselRunButton);
    resetModeButton.setBounds (b.resetModeButton);
    directionButton.setBounds (b.directionButton);
    loadSampleButton.setBounds (b.loadSampleButton);
    loopButton.setBounds (b.loopButton);
    reverseButton.setBounds (b.reverseButton);
    if (sequencer != nullptr)
        sequencer->setBounds (layout.sequencerControls);

    // These areas are not components, so they are stored as members rather than applied with
    // setBounds.
    informationBounds = layout.informationBounds;
    sampleDisplayBounds = layout.sampleDisplayBounds;
    filterOutputBounds = layout.filterOutputBounds;
    functionDisplayBounds = layout.functionDisplayBounds;
    getProperties().set ("jackBayRaisedForHardware", layout.jackBayRaised);
}

} // namespace vemla::orvek
