/*
 * Decides which parameters of a module type get a knob and how that knob is labelled, scaled and
 * coloured. One switch holds the per-type exceptions as parameter indices, and the list builder
 * runs each parameter in the type's descriptor through it. Colours come from the skin's face and
 * fill tables. Nothing is kept between calls.
 */
#include "editor/PanelKnobRules.h"

#include "editor/PanelSkin.h"

namespace vemla::orvek
{

bool parameterHasKnob (ModuleType type, int i)
{
    switch (type)
    {
        case ModuleType::matrixSequencer: return i != 0 && i != 2;
        case ModuleType::harmonyGrid: return i <= 5;
        case ModuleType::stageMix: return i != 3 && i != 7 && i != 11 && i != 15;
        case ModuleType::pathfinder: return i != 0;
        case ModuleType::clipCell: return i <= 3;
        // Knobs for 1 to 4 and 6.
        case ModuleType::sliceHarbor: return i != 0 && i != 5 && i <= 6;
        case ModuleType::hitConstellation: return i != 0;
        // Knobs for 0 to 6, 8 to 15, and 25 up.
        case ModuleType::voltageCarousel: return i != 7 && (i < 16 || i > 24);
        case ModuleType::grainCitadel: return i <= 19;
        default: return true;
    }
}

std::vector<std::uint8_t> knobParametersOf (ModuleType type)
{
    std::vector<std::uint8_t> indices;
    const auto& descriptor = getModuleDescriptor (type);
    // Indices are stored as bytes, so they stay distinct only below 256.
    for (int i = 0; i < (int) descriptor.parameters.size(); ++i)
        if (parameterHasKnob (type, i))
            indices.push_back ((std::uint8_t) i);
    return indices;
}

int knobDecimalPlaces (float maximum)
{
    return maximum >= 100.0f ? 1 : maximum >= 10.0f ? 2 : 3;
}

juce::String knobTooltip (const ParameterDescriptor& parameter)
{
    juce::String tip (parameter.label);
    if (juce::String (parameter.unit).isNotEmpty())
        tip << " | " << parameter.unit;
    return tip;
}

bool knobTurnsLogarithmically (const ParameterDescriptor& parameter)
{
    // A logarithm needs a positive start: a range from 0 is not mapped logarithmically even when
    // flagged so.
    return parameter.logarithmic && parameter.minimum > 0.0f;
}

KnobColours knobColoursFor (ModuleType type)
{
    const auto fill = knobFillColour (type);
    const bool lightFill = isLightColour (fill);
    // The text contrasts with the face, the outline and thumb with the fill.
    return { juce::Colour (isLightColour (moduleFaceColour (type)) ? 0xff202224u : 0xffe9dfcbu), fill,
             juce::Colour (lightFill ? 0xff555953u : 0xff8d9495u), juce::Colour (lightFill ? 0xff282b2cu : 0xfff0c46fu) };
}

} // namespace vemla::orvek
