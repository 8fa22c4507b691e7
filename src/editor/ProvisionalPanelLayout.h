#pragma once
// A plain placement of a panel's children until the per-type layouts take over: the title strip,
// a grid of knobs under it, a row of buttons above the jacks, and the jacks along the bottom,
// inputs first. Knob cells shrink until every knob fits above the buttons.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vemla::orvek
{

struct ProvisionalPanelLayout
{
    juce::Rectangle<int> removeButton;
    std::vector<juce::Rectangle<int>> knobs, buttons, jacks;
};

inline constexpr int panelTitleHeight = 48;
inline constexpr int panelJackSize = 30;

ProvisionalPanelLayout layoutPanelProvisionally (int width, int height, int knobCount, int buttonCount,
                                                 int jackCount);

} // namespace vemla::orvek
