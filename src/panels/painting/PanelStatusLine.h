#pragma once
// The one line of status text in the information box of a panel without a live display: a
// frequency, tempo, note, step, bus voltage or the first knob's value, composed from the
// engine's read-out for the module and the panel's own parameter values.

#include "core/ModuleCatalogue.h"
#include "core/SequencerBank.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace vemla::orvek
{

struct PanelStatusSources
{
    ModuleType type = ModuleType::midiCv;
    float readout = 0.0f;                  // the engine's read-out for the module (0 = none)
    std::array<float, maxParameters> parameters{};
    // The first knob: its parameter and the text it shows for a value; no knob when empty.
    int firstKnobParameter = -1;
    std::function<juce::String (double)> firstKnobText;
    // Matrix sequencer: its bank (may be null), the selected track and step, the pattern the
    // engine plays (-1 when none).
    const SequencerBank* sequencerBank = nullptr;
    int selectedTrack = 0, selectedStep = 0, playingPattern = -1;
    bool firstSampleEmpty = true; // clip cell
};

juce::String panelStatusText (const PanelStatusSources& sources);

// Number texts of the status line.
juce::String statusNoteName (int midiNote);                 // 60 -> "C4"
juce::String statusHertz (double hertz);                    // "261.6 Hz", "1046.5 Hz"
juce::String statusGeneralNumber (double value);            // six significant digits, no trailing zeros

} // namespace vemla::orvek
