#pragma once
// The default information-box display (further knob values, a cell per output with its
// voltage and level, or stereo meters for a type without outputs, and an activity summary)
// and the sample display (a slot's waveform overview, its file name and the playing position).

#include "core/ModuleCatalogue.h"
#include "core/SampleAssets.h"
#include "editor/EditorSeams.h"
#include "engine/ModuleSnapshots.h"
#include "panels/displays/DisplayScene.h"

#include <vector>

namespace vemla::orvek
{

struct ReadoutOutput
{
    juce::String label;
    PortKind kind = PortKind::audio;
    float meter = 0.0f;
    OutputReading reading;
};

struct OutputReadoutInput
{
    juce::Rectangle<int> box;
    // The texts of knobs 2, 3, ...: label, value text and unit (the first knob is the status line's).
    std::vector<juce::String> knobTexts;
    bool hasOutputs = true;
    std::vector<ReadoutOutput> outputs;
    // The module's port meters 0 and 1, for a type without outputs.
    float leftMeter = 0.0f, rightMeter = 0.0f;
    LabelWidthFunction labelWidth;
};

// "1/4 OUT  2 CH", "0/2 OUT  IDLE" or "L -12.0  R -100.0 dB".
juce::String outputSummaryText (const OutputReadoutInput& input);

DisplayScene makeOutputReadout (const OutputReadoutInput& input);

struct SampleDisplayInput
{
    juce::Rectangle<int> bounds;
    ModuleType type = ModuleType::clipCell;
    juce::String fileName; // empty when the slot has no location
    const SampleOverview* overview = nullptr; // null when the slot has no decoded sample
    float readout = 0.0f;
};

// The slot the display shows: SELECT rounded on a hit constellation, else 0.
int sampleDisplaySlot (ModuleType type, const float* parameters) noexcept;

DisplayScene makeSampleDisplay (const SampleDisplayInput& input);

} // namespace vemla::orvek
