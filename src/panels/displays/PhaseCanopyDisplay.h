#pragma once
// The phase canopy's information box: its rate, stages, feedback and sweep as text, one LFO
// cycle of both sides' all-pass tuning with the current position, and the output box.

#include "engine/ModuleSnapshots.h"
#include "panels/displays/DisplayScene.h"

#include <array>

namespace vemla::orvek
{

// The knobs' view while the engine has no record: phase 0, stages rounded to 1..6, right
// normalled, at the processor's rate (48 kHz when it has none).
PhaseCanopySnapshot phaseCanopyFromParameters (const float* parameters, double processorRate);

struct PhaseCanopyDisplayInput
{
    PhaseCanopySnapshot values; // the cached record when valid, else the knobs' view
    bool live = false;
    std::array<OutputReading, 3> outputs{};
    juce::Rectangle<int> box, outputBounds;
};

PhaseCanopyDisplayInput phaseCanopyDisplayInputFor (const PhaseCanopySnapshot& cache, const float* parameters,
                                                    double processorRate);

DisplayScene makePhaseCanopyDisplay (const PhaseCanopyDisplayInput& input);

} // namespace vemla::orvek
