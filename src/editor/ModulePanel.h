#pragma once
// One placed module's panel on the rack canvas. This is the plain panel the canvas builds until
// the full panels (layouts, jacks, displays) take its place: a face with the module's name and
// one read-only knob per parameter, so that the rack can be seen and the knob locks applied.

#include "editor/RackCanvas.h"

#include <memory>
#include <vector>

namespace vemla::orvek
{

class RackCanvas::ModulePanel : public juce::Component
{
public:
    ModulePanel (RackCanvas& canvas, OrvekProcessor& processor, const ModulePlacement& placement);
    ~ModulePanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Takes new values of the same module (same id and type).
    void updateFromPlacement (const ModulePlacement& newPlacement);

    RackCanvas& canvas;
    OrvekProcessor& processor;
    ModulePlacement placement;
    const ModuleDescriptor& descriptor;
    std::vector<std::unique_ptr<juce::Slider>> knobs;
    std::vector<int> knobParameterIndices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulePanel)
};

} // namespace vemla::orvek
