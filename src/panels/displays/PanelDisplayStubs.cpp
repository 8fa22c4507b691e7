// The live displays a panel draws into its information box and its sample and contour areas.
// Each painter is empty until its display is built; a display moves its painter into a file of
// its own. paint() reaches them through ModulePanel::paintDisplay.

#include "editor/ModulePanel.h"

namespace vemla::orvek
{

using Panel = RackCanvas::ModulePanel;

void Panel::paintEnvelopeDisplay (juce::Graphics&, juce::Rectangle<int>) {}
void Panel::paintCarouselDisplay (juce::Graphics&, juce::Rectangle<int>) {}
void Panel::paintFilterDisplay (juce::Graphics&, juce::Rectangle<int>) {}
void Panel::paintCurveDisplay (juce::Graphics&) {}

} // namespace vemla::orvek
