#pragma once
// The look shared by the list panels shown in call-outs (automation map, sample files): the dark
// face with a title and a one-line hint, and the list rows' background.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vemla::orvek
{

inline const juce::Colour callOutPanelFace{ 0xff232a2c };
inline const juce::Colour callOutPanelHint{ 0xffb8c6bf };

// Fills the panel, then draws the title (16 bold) at y 10 and the hint (11) at y 37.
void paintCallOutPanelHeading (juce::Graphics& g, int width, const juce::String& title, const juce::String& hint);

// Selected rows 0xff34544a, else odd rows 0xff1c2325 and even rows 0xff151a1c.
juce::Colour listRowBackground (int row, bool selected);

} // namespace vemla::orvek
