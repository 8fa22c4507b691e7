#pragma once
// The look of module panels as pure functions: port kind colours, the face colour of each module
// type, the light/dark test that picks caption colours, knob fill colours and which types shorten
// their category line. Stateless; message thread.

#include "core/ModuleCatalogue.h"

#include <juce_graphics/juce_graphics.h>

#include <string_view>

namespace vemla::orvek
{

juce::Colour portKindColour (PortKind kind);
juce::Colour moduleFaceColour (ModuleType type);
// Perceived brightness above 0.48 (alpha ignored).
bool isLightColour (juce::Colour colour);
juce::Colour knobFillColour (ModuleType type);
// Types whose category line leaves room for readouts at the right of the panel.
bool shortensCategoryHeader (ModuleType type);
juce::String toJuceString (std::string_view text);

} // namespace vemla::orvek
