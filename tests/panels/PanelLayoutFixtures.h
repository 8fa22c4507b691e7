#pragma once
// Layout requests built from the catalogue, as a panel of the type builds them, and two label
// width functions: the real font's and a fixed one for exact tables.

#include "editor/EditorSeams.h"
#include "editor/PanelKnobRules.h"
#include "panels/layout/PanelLayout.h"

namespace vemla::orvek::testing
{

// 6 px per character in every font: legend widths that tests can add up by hand.
inline float sixPixelsPerCharacter (const juce::String& text, const juce::Font&)
{
    return 6.0f * (float) text.length();
}

inline PanelLayoutRequest layoutRequestFor (ModuleType type, LabelWidthFunction labelWidth = measureLabelWidth)
{
    const auto& descriptor = getModuleDescriptor (type);
    PanelLayoutRequest request;
    request.type = type;
    request.width = (int) descriptor.widthHp * 16;
    request.labelWidth = std::move (labelWidth);
    for (auto p : knobParametersOf (type))
        request.knobParameters.push_back (p);
    for (const auto& port : descriptor.ports)
        request.jacks.push_back ({ port.index, port.direction == PortDirection::output, port.label });
    return request;
}

// The rectangle of the knob that edits parameter p (empty when none does or it is not placed).
inline PanelRect knobFor (const PanelLayout& layout, const PanelLayoutRequest& request, int p)
{
    for (size_t k = 0; k < request.knobParameters.size(); ++k)
        if (request.knobParameters[k] == p)
            return layout.knobs[k].value_or (PanelRect{});
    return {};
}

// The rectangle of the jack with that label and direction.
inline PanelRect jackFor (const PanelLayout& layout, const PanelLayoutRequest& request, const juce::String& label,
                          bool output)
{
    for (size_t j = 0; j < request.jacks.size(); ++j)
        if (request.jacks[j].label == label && request.jacks[j].output == output)
            return layout.jacks[j].value_or (PanelRect{});
    return {};
}

} // namespace vemla::orvek::testing
