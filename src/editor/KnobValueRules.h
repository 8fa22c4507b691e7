#pragma once
// Which knobs show named values, counts, percentages and other units instead of plain numbers,
// decided by module type and parameter id, and the operations that install those texts and
// parsers into a knob. Knobs that no rule names keep the slider's own text and parser.

#include "core/ModuleCatalogue.h"
#include "editor/KnobValueText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string_view>

namespace vemla::orvek
{

enum class KnobValueRuleKind : std::uint8_t
{
    none,
    names,          // one name per whole value
    count,          // whole values over a given range
    countOverRange, // whole values over the knob's own range
    percentage,
    hitCount, // "5/16"
    rotation, // "R 07"
    vowelPosition,
    curveShape,
    cvDepth,       // "0.50 oct/V", "10.0 %/V"
    fixedDecimals, // plain number with `decimals` places
    twoDecimals,   // the slider's own text with 2 places
};

struct KnobValueRule
{
    KnobValueRuleKind kind = KnobValueRuleKind::none;
    NameList names;        // names
    int minimum = 0;       // count
    int maximum = 0;       // count
    int decimals = 0;      // cvDepth, fixedDecimals
    std::string_view unit; // cvDepth
};

// The rule for a parameter of a type; kind none when the knob keeps its plain number.
KnobValueRule knobValueRuleFor (ModuleType type, std::string_view parameterId);

// Applies the rule of (type, parameter id) to a knob whose catalogue range and default decimals
// are already set.
void configureNamedParameter (juce::Slider& knob, ModuleType type, std::string_view parameterId);

void setNamedValues (juce::Slider& knob, NameList names);
template <size_t N> void setNamedValues (juce::Slider& knob, const std::array<std::string_view, N>& names)
{
    setNamedValues (knob, NameList (names));
}
void setPercentageValue (juce::Slider& knob);
// Seconds and milliseconds, for every parameter whose unit is "s"; keeps the range.
void setTimeValue (juce::Slider& knob);

} // namespace vemla::orvek
