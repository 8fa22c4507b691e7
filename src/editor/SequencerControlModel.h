#pragma once
// The matrix sequencer panel's own controls as data: its 38 buttons (RUN and 37 for steps,
// tracks, lanes, arrangement, recording and tools), eight pattern buttons and twelve editing
// knobs with their names, tooltips, colours, ranges and captions, and the model that gives every
// control its text, toggle state, enabled state and value from the bank and the panel's state.

#include "editor/SequencerPanelEditing.h"

#include <juce_core/juce_core.h>

#include <array>

namespace vemla::orvek
{

// In member order.
enum class SequencerButton
{
    sequencerRunButton,
    recordButton,
    chainButton,
    chainOrderButton,
    copyPatternButton,
    pastePatternButton,
    mutateButton,
    patternUndoButton,
    shiftEarlierButton,
    shiftLaterButton,
    modLaneButton,
    modSlewButton,
    modLengthButton,
    modDivisionButton,
    sceneButton,
    sceneMuteButton,
    modCurveButton,
    modDirectionButton,
    modCopyButton,
    modPasteButton,
    liveFillButton,
    captureFillButton,
    rampUpButton,
    rampDownButton,
    triangleButton,
    randomShapeButton,
    fillFourButton,
    clearTrackButton,
    copyTrackButton,
    pasteTrackButton,
    stepGateButton,
    slideButton,
    skipButton,
    trackMuteButton,
    trackSoloButton,
    trackDirectionButton,
    cvLinkButton,
    loopConditionButton
};
inline constexpr int numSequencerButtons = 38;

// In creation order.
enum class SequencerKnob
{
    stepPitchKnob,
    stepGateKnob,
    trackLengthKnob,
    trackStartKnob,
    stepVelocityKnob,
    stepProbabilityKnob,
    stepRatchetKnob,
    trackDivisionKnob,
    stepTimingKnob,
    modLaneValueKnob,
    patternRepeatsKnob,
    chainLengthKnob
};
inline constexpr int numSequencerKnobs = 12;

struct SequencerButtonSpec
{
    const char* name;      // given at construction, "" when the refresh writes the first text
    const char* tooltip;   // "" for none
    juce::uint32 onColour; // 0: the look and feel's
    bool disabledAtStart;
};

struct SequencerKnobSpec
{
    const char* label; // also the tooltip
    int minimum, maximum;
};

const SequencerButtonSpec& sequencerButtonSpec (SequencerButton button);
const SequencerKnobSpec& sequencerKnobSpec (SequencerKnob knob);
// The order in which the 37 buttons besides RUN are added to the panel.
const std::array<SequencerButton, numSequencerButtons - 1>& sequencerButtonAddOrder();

juce::String sequencerConditionName (int condition);
juce::String sequencerDirectionName (int direction);
juce::String sequencerLaneCurveName (int curve);
juce::String sequencerLaneDirectionName (int direction);

// The text shown for the start knob's value (start + 1) and the start read back from a typed text.
juce::String trackStartText (double value);
double trackStartFromText (const juce::String& text);

struct SequencerButtonState
{
    juce::String text;
    bool toggled = false;
    bool enabled = true;
};

struct SequencerControlsModel
{
    std::array<SequencerButtonState, numSequencerButtons> buttons;
    std::array<bool, sequencerPatterns> patternToggled{};
    std::array<int, numSequencerKnobs> knobValues{};
    int sceneIndex = 0; // corrected to the chain length

    const SequencerButtonState& operator[] (SequencerButton b) const { return buttons[(size_t) b]; }
};

// The run parameter is parameter 2 of the panel's placement copy.
SequencerControlsModel makeSequencerControls (const SequencerPanelEditor& editor, float runParameter);

} // namespace vemla::orvek
