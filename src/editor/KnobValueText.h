#pragma once
// The texts that knobs show for their values and the parsers that read typed values back, as
// plain functions of the value or text (and the knob's range where a parser clamps). The knob
// rules install them into the sliders; the panel displays use formatSeconds and
// formatMorphPosition as well.

#include <juce_core/juce_core.h>

#include <array>
#include <span>
#include <string_view>

namespace vemla::orvek
{

// Name lists: entry i names value i.
namespace knobNames
{
using namespace std::string_view_literals;
inline constexpr std::array spectrumVoiceEngine{ "VA VCF"sv,  "PHASE DS"sv, "FM A"sv,     "FM B"sv,     "FM C"sv,
                                                 "TERRAIN"sv, "STRINGS"sv,  "CHIP"sv,     "VA"sv,       "WAVE SHP"sv,
                                                 "FM"sv,      "GRAIN"sv,    "ADDITIVE"sv, "WAVETBL"sv,  "CHORD"sv,
                                                 "SPEECH"sv,  "SWARM"sv,    "NOISE"sv,    "PARTICLE"sv, "STRING"sv,
                                                 "MODAL"sv,   "KICK"sv,     "SNARE"sv,    "HI-HAT"sv };
inline constexpr std::array resonantBodyModel{ "MODAL"sv,    "SYMP STR"sv, "STRING"sv,
                                               "FM VOICE"sv, "QNT STR"sv,  "STR+VERB"sv };
inline constexpr std::array particleLoomMedia{ "DIRTY"sv, "CLEAN"sv, "VINT DIG"sv, "DIGITAL"sv };
inline constexpr std::array tidalFunctionMode{ "AD"sv, "LOOP"sv, "AR"sv };
inline constexpr std::array tidalFunctionOutputMode{ "GATES"sv, "AMP"sv, "SLOPE/PH"sv, "FREQ"sv };
inline constexpr std::array tidalFunctionRange{ "CONTROL"sv, "AUDIO"sv };
inline constexpr std::array tidalFunctionClockRatio{ "1/16"sv, "1/8"sv, "1/6"sv, "1/4"sv, "1/3"sv, "1/2"sv,
                                                     "2/3"sv,  "3/4"sv, "1x"sv,  "4/3"sv, "3/2"sv, "2x"sv,
                                                     "3x"sv,   "4x"sv,  "6x"sv,  "8x"sv,  "16x"sv };
inline constexpr std::array chanceGardenModel{ "COMPL B"sv, "CLUSTERS"sv, "DRUMS"sv, "INDEP B"sv,
                                               "DIVIDER"sv, "3-STATES"sv, "MARKOV"sv };
inline constexpr std::array chanceGardenRange{ "1/4x"sv, "1x"sv, "4x"sv };
inline constexpr std::array chanceGardenScale{ "UNQUANT"sv, "MAJOR"sv, "CHROMATIC"sv, "MINOR"sv, "PENTA"sv, "WHOLE"sv };
inline constexpr std::array vectorFoldCarrierShape{ "SINE"sv, "TRIANGLE"sv, "SAW"sv, "PULSE"sv };
inline constexpr std::array granularFieldMode{ "GRANULAR"sv, "STRETCH"sv, "LOOP DLY"sv, "SPECTRAL"sv };
inline constexpr std::array granularFieldQuality{ "STEREO 16"sv, "MONO 16"sv, "STEREO 8"sv, "MONO 8"sv };
inline constexpr std::array offOn{ "OFF"sv, "ON"sv };
inline constexpr std::array matrixSequencerSource{ "MIDI IN"sv, "SEQ"sv };
inline constexpr std::array matrixSequencerClockMode{ "INT"sv, "HOST"sv, "MIDI"sv };
inline constexpr std::array matrixSequencerScale{ "OFF"sv,   "MAJOR"sv, "MINOR"sv,   "DORIAN"sv,
                                                  "PENTA"sv, "WHOLE"sv, "HARM MIN"sv };
inline constexpr std::array rootNote{ "C"sv,  "C#"sv, "D"sv,  "D#"sv, "E"sv,  "F"sv,
                                      "F#"sv, "G"sv,  "G#"sv, "A"sv,  "A#"sv, "B"sv };
inline constexpr std::array pitchCompassScale{ "CHROMATIC"sv, "MAJOR"sv, "MINOR"sv,   "DORIAN"sv,
                                               "PENTA"sv,     "WHOLE"sv, "HARM MIN"sv };
inline constexpr std::array clockworkMode{ "PULSE"sv, "SQUARE"sv };
inline constexpr std::array pulseOrchestraRate{ "/16"sv, "/8"sv, "/4"sv, "/2"sv, "x1"sv, "x2"sv,
                                                "x3"sv,  "x4"sv, "x6"sv, "x8"sv, "x16"sv };
inline constexpr std::array pulseOrchestraShape{ "GATE"sv, "RAMP"sv, "TRI"sv, "SINE"sv, "RANDOM"sv };
inline constexpr std::array pulseOrchestraClockMode{ "INTERNAL"sv, "HOST"sv };
inline constexpr std::array arcWeaverMode{ "AD"sv, "CYCLE"sv, "SLEW"sv, "FOLLOW"sv };
inline constexpr std::array impactVoiceModel{ "KICK"sv, "SNARE"sv, "CLAP"sv, "HAT"sv, "METAL"sv, "TOM"sv };
inline constexpr std::array harmonyGridDirection{ "NEAREST"sv, "DOWN"sv, "UP"sv };
inline constexpr std::array pathfinderDirection{ "FORWARD"sv, "REVERSE"sv, "PENDULUM"sv, "RANDOM"sv };
inline constexpr std::array memoryGatesMode{ "TOGGLE"sv, "SR LATCH"sv, "D CLOCK"sv };
inline constexpr std::array ratio{ "/8"sv, "/6"sv, "/4"sv, "/3"sv, "/2"sv, "x1"sv,
                                   "x2"sv, "x3"sv, "x4"sv, "x6"sv, "x8"sv };
inline constexpr std::array waypointFunctionMode{ "ONE"sv, "LOOP"sv, "GATE"sv };
inline constexpr std::array stateRiverDirection{ "FORWARD"sv, "REVERSE"sv };
inline constexpr std::array midiPulseBridgeSource{ "MIDI"sv, "HOST"sv };
inline constexpr std::array voltageCarouselDirection{ "FORWARD"sv, "REVERSE"sv, "PENDULUM"sv, "RANDOM"sv, "ADDRESS"sv };
inline constexpr std::array voltageCarouselRange{ "1 V"sv, "2 V"sv, "4 V"sv, "8 V"sv };
inline constexpr std::array voltageCarouselPolarity{ "UNIPOLAR"sv, "BIPOLAR"sv };
inline constexpr std::array phaseAtlasLinkMode{ "FREE"sv, "PHASE"sv, "DIVIDE"sv, "MULTIPLY"sv };
inline constexpr std::array phaseAtlasShape{ "SINE"sv, "TRI"sv, "RAMP"sv, "PULSE"sv, "RANDOM"sv };
inline constexpr std::array impulseTerrainMode{ "TRIGGER"sv, "LOOP"sv, "DRONE"sv };
inline constexpr std::array memoryTerraceWriteMode{ "SNAP"sv, "TRACK"sv };
inline constexpr std::array echoAtlasClockDivision{ "1/4"sv, "1/2"sv, "1"sv, "3/2"sv, "2"sv, "3"sv, "4"sv, "8"sv };
inline constexpr std::array triadFurnaceStyle{ "SOFT"sv, "FOLD"sv, "CLIP"sv };
inline constexpr std::array chromeCurrentPolarity{ "NORMAL"sv, "INVERT"sv };

// The curve-atelier contour shapes and the formant-chamber vowels.
inline constexpr std::array curveShape{
    "TRI"sv, "BELL"sv, "PLAT"sv, "TWIN"sv, "STEP"sv, "RIPPLE"sv, "NOTCH"sv, "ARCH"sv
};
inline constexpr std::array vowel{ "A"sv, "E"sv, "I"sv, "O"sv, "U"sv };
} // namespace knobNames

using NameList = std::span<const std::string_view>;

// A name list's entry for a value: rounded half away from zero, clamped to the list.
juce::String namedValueText (NameList names, double value);
// A whole name (any case) gives its index; otherwise the leading number clamped to the list.
double namedValueFromText (NameList names, const juce::String& text);

// 0.756 -> "76%".
juce::String percentText (double value);
// A number with "%" anywhere, or above the maximum, is a percentage.
double percentFromText (const juce::String& text, double minimum, double maximum);

// 0.0005 -> "0.5 ms", 0.25 -> "250 ms", 1.5 -> "1.5 s", 12 -> "12 s".
juce::String formatSeconds (double seconds);
// "250 ms" -> 0.25, "1.5" -> 1.5; clamped to the knob's range.
double secondsFromText (const juce::String& text, double minimum, double maximum);

// Hits of sixteen: "5/16". Rotation: "R 07".
juce::String hitCountText (double value);
juce::String rotationText (double value);
double rotationFromText (const juce::String& text);

// Vowel position 0..4: "A" .. "U", or between two vowels "O>U 50.0%".
juce::String formatMorphPosition (double position);
double morphPositionFromText (const juce::String& text);

// Contour shape 0..7: "PLAT+35" for 2.35, "ARCH" for 7.
juce::String curveShapeText (double value);
double curveShapeFromText (const juce::String& text);

} // namespace vemla::orvek
