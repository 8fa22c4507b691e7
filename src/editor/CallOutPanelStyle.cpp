/*
 * Draws the face, title and hint of a call-out list panel and picks the background of its rows.
 */
#include "editor/CallOutPanelStyle.h"

#include "editor/EditorFonts.h"

namespace vemla::orvek
{

void paintCallOutPanelHeading (juce::Graphics& g, int width, const juce::String& title, const juce::String& hint)
{
    // The fill covers the whole clip, so this heading has to be painted before anything else the
    // panel draws.
    g.fillAll (callOutPanelFace);
    g.setColour (juce::Colour (0xfff0dfc2));
    g.setFont (editorFont (16.0f, true));
    g.drawText (title, 14, 10, width - 28, 24, juce::Justification::centredLeft, true);
    g.setColour (callOutPanelHint);
    g.setFont (editorFont (11.0f, false));
    g.drawText (hint, 14, 37, width - 28, 18, juce::Justification::centredLeft, true);
}

juce::Colour listRowBackground (int row, bool selected)
{
    if (selected)
        return juce::Colour (0xff34544a);
    return juce::Colour (row % 2 != 0 ? 0xff1c2325u : 0xff151a1cu);
}

} // namespace vemla::orvek
