#include "editor/ModuleBrowser.h"

namespace vemla::orvek
{

ModuleBrowser::ModuleBrowser()
{
    setOpaque (true);
}

void ModuleBrowser::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff17191b));
    g.setColour (juce::Colour (0xff4a4034));
    g.drawVerticalLine (getWidth() - 1, 0.0f, (float) getHeight());
}

} // namespace vemla::orvek
