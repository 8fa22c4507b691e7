#pragma once
// The rack the host-call tests drag a knob of through the editor: the default rack with Rack
// Control 01 bound to the first parameter of its first module that has a knob, and where the
// centre of that knob lies in the editor, at the editor's first size.

#include "rtcheck/CheckRacks.h"

#include <juce_graphics/juce_graphics.h>

namespace vemla::orvek::rtcheck
{

struct KnobRack
{
    CheckRack rack;
    juce::Point<int> knobCentre; // in the editor's coordinates
};

// Builds the editor to find the knob: call with JUCE's GUI initialised, on its message thread.
KnobRack makeKnobRack();

} // namespace vemla::orvek::rtcheck
