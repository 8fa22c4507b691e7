#pragma once
// The matrix sequencer panel's own painting: section and group boxes, the step and track lamps,
// the SOURCE switch, and the 16 x 16 step grid with its playing, skipped, muted, soloed and
// out-of-window steps, the selection and the track and step numbers. A model says what to draw;
// the painter only draws it.

#include "core/ModuleCatalogue.h"
#include "core/SequencerBank.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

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
    int selectedTrackStart = 0; // the start step and length of the selected track
    int selectedTrackLength = 16;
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

struct SequencerJackView
{
    juce::Rectangle<int> bounds;
    int portIndex = 0;
    bool isOutput = false;
    PortKind kind = PortKind::audio;
    juce::String label;
};

// The captions over the twelve editing knobs (bounds in creation order) with the start strip,
// the bay of per-track outputs and the labels over the input jacks.
void paintSequencerCaptionsAndBay (juce::Graphics& g, const SequencerPaintModel& model, juce::Colour caption,
                                   const std::array<juce::Rectangle<int>, 12>& knobBounds, int panelWidth,
                                   const std::vector<SequencerJackView>& jacks);
// Rings round the selected track's pitch and gate outputs; leaves the last ring's colour current.
void paintSequencerOutputRings (juce::Graphics& g, int selectedTrack, const std::vector<SequencerJackView>& jacks);

} // namespace vemla::orvek
