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

} // namespace vemla::orvek
