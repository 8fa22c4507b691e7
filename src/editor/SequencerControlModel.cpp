/*
 * Holds the fixed captions, tooltips and ranges of the sequencer's buttons and knobs, and computes
 * what they show for the present editor state. The enum values index both the spec tables and the
 * arrays of the result, so the tables and the enums must keep the same order.
 * makeSequencerControls reads the selected pattern, track, step and lane, sets the captions and
 * lit states that vary, and then fills the remaining captions from the button table. It only reads
 * the editor, and a placement without a bank gets fixed defaults for the bank's values.
 */
#include "SequencerControlModel.h"

#include <algorithm>

namespace vemla::orvek
{
namespace
{
constexpr juce::uint32 red = 0xff6b3432, amber = 0xff67512c, blue = 0xff31546b, rust = 0xff7a3f35, green = 0xff2d6847;

// The row's position is the button's enum value, so a new button needs its row at the matching
// place. A missing row would not stop the build: the last entries would be left with null texts.
// Rows with an empty caption rely on a set call in makeSequencerControls, as the run, record and
// slide buttons do.
constexpr SequencerButtonSpec buttonSpecs[numSequencerButtons] = {
    { "", "", 0, false }, // sequencerRunButton
    { "", "Cycle live MIDI recording: off, overdub, replace", red, false },
    { "", "Play the first N pattern slots as a repeating chain", amber, false },
    { "", "Edit each chain position with the P1-P8 buttons", 0, false },
    { "COPY PAT", "Copy the complete selected 16-track pattern", 0, false },
    { "PASTE PAT", "Replace the selected pattern from the pattern clipboard", 0, true },
    { "MUTATE", "Deterministically mutate the selected track", 0, false },
    { "UNDO", "Undo the last pattern edit in the pattern where it was made", 0, true },
    { "SHIFT <", "Rotate the selected track one step earlier", 0, false },
    { "SHIFT >", "Rotate the selected track one step later", 0, false },
    { "MOD L1", "Select modulation lane 1-4 for the current step", 0, false },
    { "MOD STEP", "Toggle stepped or slewed output for the selected modulation lane", 0, false },
    { "M LEN 16", "Cycle the selected modulation lane length from 1 to 16 steps", amber, false },
    { "M DIV 1", "Cycle the selected modulation lane clock division from 1 to 16", amber, false },
    { "SCENE C1", "Select the chain position whose track mute scene is edited", 0, false },
    { "S MUTE OFF", "Toggle the selected track in the current chain mute scene", red, false },
    { "CURVE LIN", "Cycle the selected modulation lane interpolation curve", blue, false },
    { "M FWD", "Cycle the selected modulation lane playback direction", blue, false },
    { "MOD COPY", "Copy every value and setting from the selected modulation lane", 0, false },
    { "MOD PASTE", "Paste the copied values and settings into the selected modulation lane", 0, true },
    { "LIVE FILL", "Toggle a non-destructive four-pulse performance fill on the selected track", amber, false },
    { "CAP FILL", "Merge the live performance fill into the selected pattern and turn it off", 0, false },
    { "RAMP UP", "Draw a rising 0-127 ramp into the selected modulation lane", 0, false },
    { "RAMP DN", "Draw a falling 127-0 ramp into the selected modulation lane", 0, false },
    { "TRIANGLE", "Draw a bipolar-style triangle shape into the selected modulation lane", 0, false },
    { "RANDOM", "Draw a repeatable random shape into the selected modulation lane", 0, false },
    { "FILL 4", "Fill the selected track with four evenly spaced gates", 0, false },
    { "CLEAR", "Clear all gates on the selected track", 0, false },
    { "COPY", "Copy the selected track", 0, false },
    { "PASTE", "Paste the copied track into the selected track", 0, true },
    { "GATE OFF", "Toggle the selected step gate (same result as double-clicking its matrix cell)", green, false },
    { "", "", 0, false }, // slideButton
    { "SKIP", "Remove the selected step from the track timeline", rust, false },
    { "", "", red, false },  // trackMuteButton
    { "", "", blue, false }, // trackSoloButton
    { "", "", blue, false }, // trackDirectionButton
    { "", "Link pitch CV changes to active gate steps on the selected track", 0, false },
    { "", "Cycle the selected step loop condition", amber, false },
};

// Read left to right, two knobs to a line: index 3 is SELECTED TRACK START and index 8 is SELECTED
// STEP TIMING OFFSET. The track start runs from 0 to 15 here, while trackStartText shows it as 1
// to 16.
constexpr SequencerKnobSpec knobSpecs[numSequencerKnobs] = {
    { "SELECTED STEP PITCH", 0, 127 },          { "SELECTED STEP GATE", 1, 100 },
    { "SELECTED TRACK LENGTH", 1, 16 },         { "SELECTED TRACK START", 0, 15 },
    { "SELECTED STEP VELOCITY", 0, 127 },       { "SELECTED STEP PROBABILITY", 0, 100 },
    { "SELECTED STEP RATCHET", 1, 8 },          { "SELECTED TRACK DIVISION", 1, 16 },
    { "SELECTED STEP TIMING OFFSET", -45, 45 }, { "SELECTED MODULATION LANE VALUE", 0, 127 },
    { "SELECTED PATTERN REPEATS", 1, 16 },      { "PATTERN CHAIN LENGTH", 1, 8 },
};

// The array's length comes from its type, so adding a name widens the range by itself. Values
// outside it take the nearest end: with the eight condition names, 9 gives 4:4 and -1 gives
// ALWAYS.
template <size_t N> juce::String nameOf (const char* const (&names)[N], int value)
{
    return names[std::clamp (value, 0, (int) N - 1)];
}
} // namespace

// The value indexes the table unchecked, so it must be a real button and not the count. The
// reference stays valid for the whole run of the program.
const SequencerButtonSpec& sequencerButtonSpec (SequencerButton button)
{
    return buttonSpecs[(size_t) button];
}
const SequencerKnobSpec& sequencerKnobSpec (SequencerKnob knob)
{
    return knobSpecs[(size_t) knob];
}

// Built once, on the first call. It leaves out sequencerRunButton, hence the size of one less than
// the number of buttons: 17 named first, 16 from the enum range and 4 shapes make 37 of 38.
const std::array<SequencerButton, numSequencerButtons - 1>& sequencerButtonAddOrder()
{
    using B = SequencerButton;
    static const std::array<SequencerButton, numSequencerButtons - 1> order = []
    {
        std::array<SequencerButton, numSequencerButtons - 1> o{};
        size_t n = 0;
        // These come first in an order of their own, which is not that of the enum.
        for (auto b : { B::recordButton, B::chainButton, B::chainOrderButton, B::fillFourButton, B::clearTrackButton,
                        B::copyTrackButton, B::pasteTrackButton, B::liveFillButton, B::captureFillButton,
                        B::stepGateButton, B::slideButton, B::skipButton, B::trackMuteButton, B::trackSoloButton,
                        B::trackDirectionButton, B::cvLinkButton, B::loopConditionButton })
            o[n++] = b;
        // Takes the enum values from copyPatternButton to modPasteButton as one unbroken run. A
        // button added inside that run joins by itself; one added elsewhere must be named in a
        // list here, and the total must still match the array's size.
        for (int b = (int) B::copyPatternButton; b <= (int) B::modPasteButton; ++b)
            o[n++] = (B) b;
        for (auto b : { B::rampUpButton, B::rampDownButton, B::triangleButton, B::randomShapeButton })
            o[n++] = b;
        return o;
    }();
    return order;
}

juce::String sequencerConditionName (int condition)
{
    static const char* const names[] = { "ALWAYS", "FIRST", "1:2", "2:2", "1:4", "2:4", "3:4", "4:4" };
    return nameOf (names, condition);
}

juce::String sequencerDirectionName (int direction)
{
    static const char* const names[] = { "FWD", "REV", "PEND", "RAND" };
    return nameOf (names, direction);
}

juce::String sequencerLaneCurveName (int curve)
{
    static const char* const names[] = { "CURVE LIN", "CURVE EXP", "CURVE S" };
    return nameOf (names, curve);
}

juce::String sequencerLaneDirectionName (int direction)
{
    static const char* const names[] = { "M FWD", "M REV", "M PEND", "M RAND" };
    return nameOf (names, direction);
}

juce::String trackStartText (double value)
{
    // The stored start counts from 0 and the text from 1: 0 reads 1 and 15 reads 16. Rounding
    // comes first, so 3.6 becomes 4 and reads 5.
    return juce::String (std::clamp (juce::roundToInt (value) + 1, 1, 16));
}

double trackStartFromText (const juce::String& text)
{
    // The reverse of trackStartText: 5 gives 4. Text without a leading number parses as 0, is
    // raised to 1 and gives start 0; 40 is lowered to 16 and gives 15.
    return std::clamp (text.trim().getIntValue(), 1, 16) - 1;
}

SequencerControlsModel makeSequencerControls (const SequencerPanelEditor& editor, float runParameter)
{
    using B = SequencerButton;
    using K = SequencerKnob;
    SequencerControlsModel m;
    // bank() and currentPattern() are used below whether or not this is true, so both must give
    // usable results without a bank; their values are then replaced by the defaults.
    const bool hasBank = editor.placement.sequencerBank != nullptr;
    const auto& bank = editor.bank();
    const auto c = editor.currentPattern();
    const auto& pattern = bank.patterns[(size_t) c];
    const auto step = editor.getSelectedStep();
    const auto track = editor.getSelectedTrackSettings();
    const auto lane = (size_t) editor.selectedModLane;
    // One bit per track, the same in fillMask and in the scene masks: track 0 is 1, track 5 is 32.
    const auto trackBit = 1u << editor.selectedTrack;
    // Without a bank: chain length 1, repeats 1, pattern 0, chain, record and fills off.
    const int chainLength = hasBank ? std::clamp<int> (bank.chainLength, 1, 8) : 1;
    const bool chainOn = hasBank && bank.chainOn != 0;
    const bool recording = hasBank && bank.recordOn != 0;
    // The replace flag counts only while recording is on, so a leftover flag cannot light the
    // button or change its caption.
    const bool replacing = recording && bank.replace != 0;
    const bool fillOn = hasBank && (bank.fillMask & trackBit) != 0;
    const int laneLength = hasBank ? pattern.laneLength[lane] : 16;
    const int laneDivision = hasBank ? pattern.laneDivisor[lane] : 1;

    auto& k = m.knobValues;
    k[(size_t) K::stepPitchKnob] = step.note;
    k[(size_t) K::stepGateKnob] = step.gateLength;
    k[(size_t) K::trackLengthKnob] = track.length;
    k[(size_t) K::trackStartKnob] = track.start;
    k[(size_t) K::stepVelocityKnob] = step.velocity;
    k[(size_t) K::stepProbabilityKnob] = step.probability;
    k[(size_t) K::stepRatchetKnob] = step.ratchet;
    k[(size_t) K::trackDivisionKnob] = track.divisor;
    k[(size_t) K::stepTimingKnob] = step.timingOffset;
    // The lane's value at the selected step, so this knob moves with either selection.
    k[(size_t) K::modLaneValueKnob] = hasBank ? pattern.laneValues[lane][(size_t) editor.selectedStep] : 0;
    k[(size_t) K::patternRepeatsKnob] = hasBank ? bank.repeats[(size_t) c] : 1;
    k[(size_t) K::chainLengthKnob] = chainLength;

    // Wraps the edited scene into the present chain: index 5 with a chain of 3 becomes 2 and reads
    // SCENE C3. The editor's own index is left as it is.
    m.sceneIndex = editor.sceneIndex % chainLength;
    const bool sceneMuted = hasBank && (bank.sceneMasks[(size_t) std::clamp (m.sceneIndex, 0, 7)] & trackBit) != 0;

    // Sets caption and lit state only; the enabled flags are handled further down.
    const auto set = [&m] (B b, juce::String text, bool on)
    {
        m.buttons[(size_t) b].text = std::move (text);
        m.buttons[(size_t) b].toggled = on;
    };
    // The run state comes from the parameter, not from the bank, so it works without a bank too;
    // 0.5 already counts as running.
    const bool running = runParameter >= 0.5f;
    set (B::sequencerRunButton, running ? "RUNNING" : "STOPPED", running);
    set (B::stepGateButton, step.gate != 0 ? "GATE ON" : "GATE OFF", step.gate != 0);
    set (B::slideButton, "SLIDE", step.slide != 0);
    set (B::skipButton, "SKIP", step.skip != 0);
    set (B::trackMuteButton, track.mute != 0 ? "MUTE ON" : "MUTE OFF", track.mute != 0);
    set (B::trackSoloButton, track.solo != 0 ? "SOLO ON" : "SOLO OFF", track.solo != 0);
    // Choice buttons such as this one light up when the setting differs from its default:
    // direction 0 reads FWD unlit, 1 reads REV lit. The lane length does the same around 16 and
    // the lane division around 1.
    set (B::trackDirectionButton, sequencerDirectionName (track.direction), track.direction != 0);
    set (B::cvLinkButton, track.cvLink != 0 ? "CV LINK" : "CV FREE", track.cvLink != 0);
    set (B::loopConditionButton, sequencerConditionName (step.condition), step.condition != 0);
    // A plain selector has no on state, so it is never lit; the scene button is treated the same
    // way.
    set (B::modLaneButton, "MOD L" + juce::String (editor.selectedModLane + 1), false);
    const bool slewed = hasBank && pattern.laneSlew[lane] != 0;
    set (B::modSlewButton, slewed ? "MOD SLEW" : "MOD STEP", slewed);
    set (B::modLengthButton, "M LEN " + juce::String (laneLength), laneLength != 16);
    set (B::modDivisionButton, "M DIV " + juce::String (laneDivision), laneDivision != 1);
    const int curve = hasBank ? pattern.laneCurve[lane] : 0;
    const int laneDirection = hasBank ? pattern.laneDirection[lane] : 0;
    set (B::modCurveButton, sequencerLaneCurveName (curve), curve != 0);
    set (B::modDirectionButton, sequencerLaneDirectionName (laneDirection), laneDirection != 0);
    set (B::sceneButton, "SCENE C" + juce::String (m.sceneIndex + 1), false);
    set (B::sceneMuteButton, sceneMuted ? "S MUTE ON" : "S MUTE OFF", sceneMuted);
    set (B::liveFillButton, fillOn ? "FILL ON" : "LIVE FILL", fillOn);
    set (B::chainButton, chainOn ? "CHAIN ON" : "CHAIN OFF", chainOn);
    // In edit mode the caption names the chain position the cursor is on, counted from 1: cursor 2
    // reads SET C3.
    set (B::chainOrderButton, editor.chainEditMode ? "SET C" + juce::String (editor.chainCursor + 1) : "EDIT ORDER",
         editor.chainEditMode);
    set (B::recordButton, replacing ? "REC RPL" : (recording ? "REC OVR" : "REC"), recording);

    // The rest keep their construction names.
    for (int b = 0; b < numSequencerButtons; ++b)
        if (m.buttons[(size_t) b].text.isEmpty())
            m.buttons[(size_t) b].text = buttonSpecs[b].name;

    // Capturing needs a live fill on the selected track, each paste a filled clipboard of its own
    // kind, and undo at least one stored edit.
    m.buttons[(size_t) B::captureFillButton].enabled = fillOn;
    m.buttons[(size_t) B::pasteTrackButton].enabled = editor.hasTrackClipboard;
    m.buttons[(size_t) B::pastePatternButton].enabled = editor.hasPatternClipboard;
    m.buttons[(size_t) B::modPasteButton].enabled = editor.hasModLaneClipboard;
    m.buttons[(size_t) B::patternUndoButton].enabled = ! editor.patternUndo.empty();

    for (int p = 0; p < sequencerPatterns; ++p)
        m.patternToggled[(size_t) p] = p == (hasBank ? c : 0);
    return m;
}

} // namespace vemla::orvek
