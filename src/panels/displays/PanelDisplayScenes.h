#pragma once
// A panel's live displays as scenes: each reads the engine's read-outs for the panel's module,
// updates the panel's cache where the display keeps one and builds what the painter draws.
// The panel's painters draw these; tests read them from real panels.

#include "editor/ModulePanel.h"
#include "panels/displays/DisplayScene.h"

namespace vemla::orvek
{

DisplayScene outputReadoutScene (RackCanvas::ModulePanel& panel, juce::Rectangle<int> bounds);
DisplayScene sampleDisplayScene (RackCanvas::ModulePanel& panel);
DisplayScene phaseCanopyScene (RackCanvas::ModulePanel& panel, juce::Rectangle<int> bounds);
DisplayScene filterDisplayScene (RackCanvas::ModulePanel& panel, juce::Rectangle<int> bounds);
DisplayScene envelopeDisplayScene (RackCanvas::ModulePanel& panel, juce::Rectangle<int> bounds);
DisplayScene curveDisplayScene (RackCanvas::ModulePanel& panel);
// Both carousel parts draw the panel's cached record, which paint() refreshes first.
DisplayScene carouselDisplayScene (RackCanvas::ModulePanel& panel, juce::Rectangle<int> bounds);
DisplayScene carouselStepRowScene (RackCanvas::ModulePanel& panel);

} // namespace vemla::orvek
