/*
 * Looks up a fixed text by module type number. The table's order is its only link to the types, so
 * an entry inserted or dropped in the middle would shift the text of every type after it. The
 * array is sized by numModuleTypes, and surplus entries therefore fail to compile.
 */
#include "editor/ModuleFunctionText.h"

#include <array>

namespace vemla::orvek
{
namespace
{
// Indexed by type number, four per line.
constexpr std::array<const char*, numModuleTypes> functionTexts{
    "", "", "", "", // 0
    "", "", "ADSR", "", // 4
    "", "Attenuverter", "", "Macro Oscillator", // 8
    "Modal Resonator", "Granular FX", "Slope Generator", "Random / Gates", // 12
    "Cross Modulator", "Granular / Spectral", "", "S&H / Slew", // 16
    "Logic / Comparator", "Quantizer", "Clock Divider", "Clock / Modulation", // 20
    "Dual Function", "Wavetable VCO", "Percussion Synth", "Quad Quantizer", // 24
    "CV / Audio Matrix", "Attenuvert / Offset", "", "Sequential Switch", // 28
    "Polarity / Gain", "Sample Player", "Logic Memory", "Trigger / Burst", // 32
    "PM Oscillator", "Threshold Logic", "Window Comparator", "Quad VCO", // 36
    "Membrane Percussion", "Clock Mult / Div", "Sample Slicer", "Rhythm Sequencer", // 40
    "Additive Synth", "CV Crossfader", "Noise / Random", "Formant Synth", // 44
    "Dual LPG", "Drum Sampler", "4-Stage Function", "Buffered Multiple", // 48
    "Gate Edge Detector", "Mid / Side Utility", "Wavefolder", "CV Arithmetic", // 52
    "Envelope Follower", "Quad AD / VCA", "Gate Probability", "Gate Shift Register", // 56
    "Unison Oscillator", "Harmonic Shaper", "Vector Mixer", "Bit / Rate Crusher", // 60
    "MIDI to CV", "Random / Noise", "Quad ADSR", "Stereo Audio Input", // 64
    "Clock / Transport", "", "Resonant Noise Synth", "Chaotic Modulation", // 68
    "Pitch CV / Harmony", "Resonant VCF", "CC to CV", "Note to Gate", // 72
    "Metal Percussion", "Subharmonic Divider", "Stereo Phaser", "Stereo Tilt EQ", // 76
    "", "", "", "Formant VCF", // 80
    "Analog Sequencer", "Quad LFO", "Quad Function", "Spectral Synth", // 84
    "Frequency Shifter", "CV Recorder", "Granular / Spectral", "Stereo Delay", // 88
    "Stereo Reverb", "Multiband Drive", "Stereo Flanger", "Stereo Chorus", // 92
    "Vibrato / Ensemble", // 96
};
} // namespace

// Type 6 finds "ADSR" and type 24 "Dual Function". Types without a name of their own hold an empty
// entry that keeps the later ones in place.
juce::String moduleFunctionTextFor (ModuleType type)
{
    // As the index is unsigned, one comparison covers both ends: a negative number would wrap to a
    // huge one and give the empty text too.
    const auto index = (size_t) type;
    return index < functionTexts.size() ? juce::String (functionTexts[index]) : juce::String();
}

} // namespace vemla::orvek
