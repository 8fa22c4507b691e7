#pragma once
// The matrix sequencer panel's own painting: section and group boxes, the step and track lamps,
// the SOURCE switch, and the 16 x 16 step grid with its playing, skipped, muted, soloed and
// out-of-window steps, the selection and the track and step numbers. A model says what to draw;
// the painter only draws it.

#include "core/SequencerBank.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vemla::orvek
{

struct SequencerCellLook
{
    juce::Colour colour;
    bool gate = false, playing = false, skip = false;
};

struct SequencerPaintModel
{
    std::array<std::array<SequencerCellLook, sequencerSteps>, sequencerTracks> cells;
    std::array<std::uint8_t, sequencerTracks> muted{}, soloed{};
    int selectedTrack = 0, selectedStep = 0, hoveredCell = -1;
    int selectedTrackStart = 0; // the start step of the selected track
    juce::String stepLampText, trackLampText;
    juce::Colour stepLampColour, trackLampColour;
    bool stepLampOn = false;
    bool midiSource = false; // SOURCE below 0.5
};

// playingSteps: each track's playing step, -1 when stopped or not held by the engine.
SequencerPaintModel makeSequencerPaintModel (const SequencerBank& bank, int selectedTrack, int selectedStep,
                                             int hoveredCell, float sourceParameter,
                                             const std::array<int, sequencerTracks>& playingSteps);

// Draws everything of the model, in panel coordinates; caption is the panel's caption colour.
void paintSequencerPanel (juce::Graphics& g, const SequencerPaintModel& model, juce::Colour caption, bool focused);

} // namespace vemla::orvek
