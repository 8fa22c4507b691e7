#pragma once
// The painted face of a module panel as pure functions: the title layout, the caption colour,
// the category line, the screws, the information box's lamp, scan lines and status text box.
// The panel's paint() draws from these.

#include "core/ModuleCatalogue.h"
#include "editor/EditorSeams.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

namespace vemla::orvek
{

// The module name and its function text, on one line or stacked on two.
struct ModuleTitleLayout
{
    juce::Rectangle<int> titleBounds, functionBounds, separatorDot;
    bool stacked = false;
};

// Measures the title (Bold 13) and the function text (plain 11) with the label-width seam.
ModuleTitleLayout layoutModuleTitle (const ModuleDescriptor& descriptor, int removeButtonX);
ModuleTitleLayout layoutModuleTitle (ModuleType type, const juce::String& title, const juce::String& functionText,
                                     int removeButtonX, const LabelWidthFunction& labelWidth);
void drawModuleTitle (juce::Graphics& g, const ModuleDescriptor& descriptor, const ModuleTitleLayout& layout,
                      juce::Colour caption);

inline constexpr juce::uint32 lightFaceCaption = 0xff222426, darkFaceCaption = 0xfff0e5d0;
juce::Colour panelCaptionColour (ModuleType type);

// The category line's box under a one-line title; none on a stacked title, on the matrix
// sequencer and when the information box starts at y 60 or lower.
std::optional<juce::Rectangle<int>> categoryLineBounds (ModuleType type, int width, bool titleStacked,
                                                        juce::Rectangle<int> information);

std::array<juce::Point<float>, 4> panelScrewPositions (int width);

// The information box: its activity lamp, the y of each scan line and the status text's box.
juce::Rectangle<float> activityLampBounds (juce::Rectangle<float> information);
std::vector<int> informationScanLines (juce::Rectangle<float> information);
juce::Rectangle<int> statusTextBounds (juce::Rectangle<int> information);
float statusTextHeight (juce::Rectangle<int> information);
inline constexpr float activityThreshold = 0.015f;

} // namespace vemla::orvek
