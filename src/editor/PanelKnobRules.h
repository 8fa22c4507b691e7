#pragma once
// Which parameters of a module type get a knob on its panel, and how a knob shows its parameter.
// Parameters without a knob are edited by the type's own buttons or by the panel itself.

#include "core/ModuleCatalogue.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace vemla::orvek
{

bool parameterHasKnob (ModuleType type, int parameterIndex);
// The parameter indices that get knobs, in parameter order.
std::vector<std::uint8_t> knobParametersOf (ModuleType type);
// 1 from a maximum of 100 up, 2 from 10 up, else 3.
int knobDecimalPlaces (float maximum);
// The label, then " | " and the unit when there is one.
juce::String knobTooltip (const ParameterDescriptor& parameter);
// Logarithmic mapping only for a logarithmic parameter with a positive minimum.
bool knobTurnsLogarithmically (const ParameterDescriptor& parameter);

// The colours of a type's knobs.
struct KnobColours
{
    juce::Colour text, fill, outline, thumb;
};
KnobColours knobColoursFor (ModuleType type);

} // namespace vemla::orvek
