#pragma once
// The voltage carousel's step row (eight lamps with their place in the window) and its
// information box (status texts, the five output voltages, the gate timing), both drawn from
// the panel's cached engine record, or from the knobs while that record is not live.

#include "engine/ModuleSnapshots.h"
#include "panels/displays/DisplayScene.h"

#include <array>

namespace vemla::orvek
{

// The values both parts draw: the cached record with, while it is not live, the window, order,
// run state, tempo and gate width taken from the knobs (FIRST, LENGTH, DIRECTION, RUN, RATE,
// GATE WIDTH) and the step set to the window's first.
CarouselSnapshot carouselDisplayValues (const CarouselSnapshot& cache, const float* parameters);

DisplayScene makeCarouselStepRow (const CarouselSnapshot& values, int panelWidth, juce::Colour caption);

struct CarouselDisplayInput
{
    CarouselSnapshot values;
    std::array<OutputReading, 5> outputs{};
    juce::Rectangle<int> box;
};

DisplayScene makeCarouselDisplay (const CarouselDisplayInput& input);

} // namespace vemla::orvek
