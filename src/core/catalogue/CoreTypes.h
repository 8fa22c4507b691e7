/*
 * Constant tables describe the sockets and knobs of each module type, with no code that runs on
 * them here. A type is a pair of arrays that share a name stem, one for ports and one for
 * parameters; a type with nothing to set, such as multiple, has ports only. Port indexes start at
 * 0 separately for inputs and outputs and rise by one per row, so a row added in the middle shifts
 * the ones after it. Parameter rows carry no index, which leaves the id and the position to
 * identify them. Being inline constexpr, the arrays can be included in many sources and still be
 * one object each.
 */
#pragma once
// Ports and parameters of the core voices, utilities, MIDI bridges, sequencer, sample players and mixers.

#include "../ModuleCatalogue.h"

namespace vemla::orvek::catalogue
{

// 0 midi-cv
inline constexpr PortDescriptor midiCvPorts[] = {
    { "pitch", "V/OCT", PortDirection::output, PortKind::pitch, 0 },
    { "gate", "GATE", PortDirection::output, PortKind::gate, 1 },
    { "velocity", "VEL", PortDirection::output, PortKind::cv, 2 },
};
// A parameter row gives id, label, minimum, maximum, default, unit and a flag for a logarithmic
// knob. The numbers are floats even when the value is a count, as here with 1 to 16 voices and 8
// at the start, so whole numbers are not enforced by the row itself.
inline constexpr ParameterDescriptor midiCvParameters[] = {
    { "voices", "VOICES", 1.0f, 16.0f, 8.0f, "", false },
};

// 1 vco
inline constexpr PortDescriptor vcoPorts[] = {
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 0 },
    { "fm", "FM", PortDirection::input, PortKind::cv, 1 },
    { "pwm", "PWM", PortDirection::input, PortKind::cv, 2 },
    { "sync", "SYNC", PortDirection::input, PortKind::gate, 3 },
    { "sine", "SINE", PortDirection::output, PortKind::audio, 0 },
    { "saw", "SAW", PortDirection::output, PortKind::audio, 1 },
    { "pulse", "PULSE", PortDirection::output, PortKind::audio, 2 },
    { "triangle", "TRI", PortDirection::output, PortKind::audio, 3 },
};
// Coarse and fine are both in semitones, so their offsets can be added directly: 12 and -0.5 make
// 11.5 st. The coarse limits of 48 st are four octaves each way, and fine reaches one semitone.
// Pulse width stops at 0.05 and 0.95 because a pulse of width 0 or 1 would have no edges left and
// turn into a constant level.
inline constexpr ParameterDescriptor vcoParameters[] = {
    { "coarse", "COARSE", -48.0f, 48.0f, 0.0f, "st", false },
    { "fine", "FINE", -1.0f, 1.0f, 0.0f, "st", false },
    { "pulseWidth", "PULSE WIDTH", 0.05f, 0.95f, 0.5f, "", false },
    { "fmDepth", "FM DEPTH", 0.0f, 1.0f, 0.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 2 vcf
inline constexpr PortDescriptor vcfPorts[] = {
    { "audio", "IN", PortDirection::input, PortKind::audio, 0 },
    { "cutoffCv", "CUTOFF CV", PortDirection::input, PortKind::cv, 1 },
    { "resonanceCv", "RES CV", PortDirection::input, PortKind::cv, 2 },
    { "lowpass", "LP", PortDirection::output, PortKind::audio, 0 },
    { "bandpass", "BP", PortDirection::output, PortKind::audio, 1 },
    { "highpass", "HP", PortDirection::output, PortKind::audio, 2 },
};
// Cutoff is logarithmic since it spans a factor of 1000. The middle of such a scale is the
// geometric mean, sqrt(20 * 20000), about 632 Hz, where a linear one would sit at 10010 Hz and
// crowd the low octaves into a sliver. That scale needs a minimum above 0. CV depth is bipolar, so
// a negative setting reverses the direction of the control voltage.
inline constexpr ParameterDescriptor vcfParameters[] = {
    { "cutoff", "CUTOFF", 20.0f, 20000.0f, 1800.0f, "Hz", true },
    { "resonance", "RESONANCE", 0.05f, 0.98f, 0.25f, "", false },
    { "drive", "DRIVE", 0.0f, 1.0f, 0.15f, "", false },
    { "cvDepth", "CV DEPTH", -1.0f, 1.0f, 0.35f, "", false },
};

// 3 vca
inline constexpr PortDescriptor vcaPorts[] = {
    { "audio", "IN", PortDirection::input, PortKind::audio, 0 },
    { "cv", "CV", PortDirection::input, PortKind::cv, 1 },
    { "audio", "OUT", PortDirection::output, PortKind::audio, 0 },
};
// The id "gain" appears on the panel as BIAS, so search by id and not by label. It starts at 0
// while CV depth starts at 1, which leaves the control voltage as the main source of level by
// default. The port table uses the id "audio" for both the input and the output, so a port lookup
// has to take the direction into account.
inline constexpr ParameterDescriptor vcaParameters[] = {
    { "gain", "BIAS", 0.0f, 1.0f, 0.0f, "", false },
    { "cvDepth", "CV DEPTH", 0.0f, 1.0f, 1.0f, "", false },
    { "response", "RESPONSE", 0.0f, 1.0f, 0.35f, "", false },
};

// 4 lfo
inline constexpr PortDescriptor lfoPorts[] = {
    { "reset", "RESET", PortDirection::input, PortKind::gate, 0 },
    { "rateCv", "RATE CV", PortDirection::input, PortKind::cv, 1 },
    { "sine", "SINE", PortDirection::output, PortKind::cv, 0 },
    { "triangle", "TRI", PortDirection::output, PortKind::cv, 1 },
    { "square", "SQUARE", PortDirection::output, PortKind::cv, 2 },
    { "saw", "SAW", PortDirection::output, PortKind::cv, 3 },
};
// Rate runs from one cycle in 100 seconds (0.01 Hz) to 30 Hz, a factor of 3000, hence the
// logarithmic flag. Depth is given in volts and not as a fraction. The label RATE CV belongs both
// to the input port "rateCv" and to the parameter "rateDepth"; only the ids tell them apart.
inline constexpr ParameterDescriptor lfoParameters[] = {
    { "rate", "RATE", 0.01f, 30.0f, 1.0f, "Hz", true },
    { "depth", "DEPTH", 0.0f, 10.0f, 5.0f, "V", false },
    { "rateDepth", "RATE CV", -1.0f, 1.0f, 0.0f, "", false },
};

// 5 mixer
inline constexpr PortDescriptor mixerPorts[] = {
    { "in1", "IN 1", PortDirection::input, PortKind::audio, 0 },
    { "in2", "IN 2", PortDirection::input, PortKind::audio, 1 },
    { "in3", "IN 3", PortDirection::input, PortKind::audio, 2 },
    { "in4", "IN 4", PortDirection::input, PortKind::audio, 3 },
    { "mix", "MIX", PortDirection::output, PortKind::audio, 0 },
};
// Rows 0 to 3 follow the order of the four inputs, so the level for input index n is row n, and
// master comes last. The ranges end at 1, so these rows offer no boost. With the defaults, a
// channel level multiplied by the master gives 0.75 * 0.8 = 0.6.
inline constexpr ParameterDescriptor mixerParameters[] = {
    { "level1", "LEVEL 1", 0.0f, 1.0f, 0.75f, "", false },
    { "level2", "LEVEL 2", 0.0f, 1.0f, 0.75f, "", false },
    { "level3", "LEVEL 3", 0.0f, 1.0f, 0.75f, "", false },
    { "level4", "LEVEL 4", 0.0f, 1.0f, 0.75f, "", false },
    { "master", "MASTER", 0.0f, 1.0f, 0.8f, "", false },
};

// 6 adsr
inline constexpr PortDescriptor adsrPorts[] = {
    { "gate", "GATE", PortDirection::input, PortKind::gate, 0 },
    { "retrigger", "RETRIG", PortDirection::input, PortKind::gate, 1 },
    { "envelope", "ENV", PortDirection::output, PortKind::cv, 0 },
    { "inverse", "INV", PortDirection::output, PortKind::cv, 1 },
};
// The three times are logarithmic and start at 1 ms, because such a scale cannot begin at 0. For
// attack the midpoint is sqrt(0.001 * 10) = 0.1 s, compared with about 5 s on a linear knob, which
// keeps short times easy to set. Sustain is a level between 0 and 1, so it has no unit and stays
// linear. Release alone reaches 20 s.
inline constexpr ParameterDescriptor adsrParameters[] = {
    { "attack", "ATTACK", 0.001f, 10.0f, 0.02f, "s", true },
    { "decay", "DECAY", 0.001f, 10.0f, 0.2f, "s", true },
    { "sustain", "SUSTAIN", 0.0f, 1.0f, 0.72f, "", false },
    { "release", "RELEASE", 0.001f, 20.0f, 0.45f, "s", true },
    { "curve", "CURVE", -1.0f, 1.0f, 0.15f, "", false },
};

// 7 audio-output
// The two meter outputs are not listed: the engine adds them itself.
inline constexpr PortDescriptor audioOutputPorts[] = {
    { "left", "LEFT", PortDirection::input, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::input, PortKind::audio, 1 },
};
// Level goes above unity: 1.5 is about +3.5 dB, so the signal can leave this knob larger than it
// came in. The default of 0.8 is about -1.9 dB. Soft clip is a continuous amount from 0 to 1, with
// a default above zero.
inline constexpr ParameterDescriptor audioOutputParameters[] = {
    { "level", "OUTPUT", 0.0f, 1.5f, 0.8f, "", false },
    { "softClip", "SOFT CLIP", 0.0f, 1.0f, 0.2f, "", false },
};

// 8 noise
inline constexpr PortDescriptor noisePorts[] = {
    { "white", "WHITE", PortDirection::output, PortKind::audio, 0 },
    { "pink", "PINK", PortDirection::output, PortKind::audio, 1 },
    { "sample", "SLOW", PortDirection::output, PortKind::cv, 2 },
};
// Only the slow output has a matching rate, and it is the one port here of kind cv. Its id is
// "sample" although the panel says SLOW. The rate covers three decades, 0.1 to 100 Hz, so the
// logarithmic midpoint is sqrt(0.1 * 100), about 3.2 Hz.
inline constexpr ParameterDescriptor noiseParameters[] = {
    { "level", "LEVEL", 0.0f, 1.0f, 0.6f, "", false },
    { "rate", "SLOW RATE", 0.1f, 100.0f, 5.0f, "Hz", true },
};

// 9 attenuverter
inline constexpr PortDescriptor attenuverterPorts[] = {
    { "signal", "IN", PortDirection::input, PortKind::cv, 0 },
    { "offsetCv", "OFFSET CV", PortDirection::input, PortKind::cv, 1 },
    { "signal", "OUT", PortDirection::output, PortKind::cv, 0 },
};
// The defaults describe a straight pass: a factor of 1 and an offset of 0 V. An amount of -1
// inverts and 0 removes the signal, leaving the offset. For example, 4 V scaled by -0.5 and
// shifted by 3 V gives 1 V. The id "signal" names both the input and the output, so direction is
// part of a port's identity here too.
inline constexpr ParameterDescriptor attenuverterParameters[] = {
    { "amount", "AMOUNT", -1.0f, 1.0f, 1.0f, "", false },
    { "offset", "OFFSET", -10.0f, 10.0f, 0.0f, "V", false },
};

// 10 multiple
inline constexpr PortDescriptor multiplePorts[] = {
    { "signal", "IN", PortDirection::input, PortKind::cv, 0 },
    { "out1", "OUT 1", PortDirection::output, PortKind::cv, 0 },
    { "out2", "OUT 2", PortDirection::output, PortKind::cv, 1 },
    { "out3", "OUT 3", PortDirection::output, PortKind::cv, 2 },
    { "out4", "OUT 4", PortDirection::output, PortKind::cv, 3 },
};

// 18 matrix-sequencer
inline constexpr PortDescriptor matrixSequencerPorts[] = {
    { "clock", "CLK", PortDirection::input, PortKind::gate, 0 },
    { "reset", "RST", PortDirection::input, PortKind::gate, 1 },
    { "run", "RUN", PortDirection::input, PortKind::gate, 2 },
    { "transpose", "TRANS", PortDirection::input, PortKind::pitch, 3 },
    { "pitch01", "P01", PortDirection::output, PortKind::pitch, 0 },
    { "pitch02", "P02", PortDirection::output, PortKind::pitch, 1 },
    { "pitch03", "P03", PortDirection::output, PortKind::pitch, 2 },
    { "pitch04", "P04", PortDirection::output, PortKind::pitch, 3 },
    { "pitch05", "P05", PortDirection::output, PortKind::pitch, 4 },
    { "pitch06", "P06", PortDirection::output, PortKind::pitch, 5 },
    { "pitch07", "P07", PortDirection::output, PortKind::pitch, 6 },
    { "pitch08", "P08", PortDirection::output, PortKind::pitch, 7 },
    { "pitch09", "P09", PortDirection::output, PortKind::pitch, 8 },
    { "pitch10", "P10", PortDirection::output, PortKind::pitch, 9 },
    { "pitch11", "P11", PortDirection::output, PortKind::pitch, 10 },
    { "pitch12", "P12", PortDirection::output, PortKind::pitch, 11 },
    { "pitch13", "P13", PortDirection::output, PortKind::pitch, 12 },
    { "pitch14", "P14", PortDirection::output, PortKind::pitch, 13 },
    { "pitch15", "P15", PortDirection::output, PortKind::pitch, 14 },
    { "pitch16", "P16", PortDirection::output, PortKind::pitch, 15 },
    { "gate01", "G01", PortDirection::output, PortKind::gate, 16 },
    { "gate02", "G02", PortDirection::output, PortKind::gate, 17 },
    { "gate03", "G03", PortDirection::output, PortKind::gate, 18 },
    { "gate04", "G04", PortDirection::output, PortKind::gate, 19 },
    { "gate05", "G05", PortDirection::output, PortKind::gate, 20 },
    { "gate06", "G06", PortDirection::output, PortKind::gate, 21 },
    { "gate07", "G07", PortDirection::output, PortKind::gate, 22 },
    { "gate08", "G08", PortDirection::output, PortKind::gate, 23 },
    { "gate09", "G09", PortDirection::output, PortKind::gate, 24 },
    { "gate10", "G10", PortDirection::output, PortKind::gate, 25 },
    { "gate11", "G11", PortDirection::output, PortKind::gate, 26 },
    { "gate12", "G12", PortDirection::output, PortKind::gate, 27 },
    { "gate13", "G13", PortDirection::output, PortKind::gate, 28 },
    { "gate14", "G14", PortDirection::output, PortKind::gate, 29 },
    { "gate15", "G15", PortDirection::output, PortKind::gate, 30 },
    { "gate16", "G16", PortDirection::output, PortKind::gate, 31 },
    { "velocity", "VELOCITY", PortDirection::output, PortKind::cv, 32 },
    { "step", "STEP", PortDirection::output, PortKind::gate, 33 },
    { "mod1", "MOD 1", PortDirection::output, PortKind::cv, 34 },
    { "mod2", "MOD 2", PortDirection::output, PortKind::cv, 35 },
    { "mod3", "MOD 3", PortDirection::output, PortKind::cv, 36 },
    { "mod4", "MOD 4", PortDirection::output, PortKind::cv, 37 },
};
// In the ports above, the gate of a track sits 16 places after its pitch: pitch05 has index 4 and
// gate05 has index 20. Velocity, step and the mod outputs follow from 32 to 37. "run" and
// "transpose" exist both as inputs and as parameters, so an id alone does not say which table it
// belongs to. Scale, root and clock mode are choices numbered from 0, with 7, 12 and 3 values; the
// row does not state a step size.
inline constexpr ParameterDescriptor matrixSequencerParameters[] = {
    { "source", "SOURCE", 0.0f, 1.0f, 1.0f, "", false },
    { "tempo", "TEMPO", 20.0f, 300.0f, 120.0f, "BPM", false },
    { "run", "RUN", 0.0f, 1.0f, 1.0f, "", false },
    { "swing", "SWING", 0.0f, 0.75f, 0.0f, "", false },
    { "transpose", "TRANSPOSE", -24.0f, 24.0f, 0.0f, "st", false },
    { "scale", "SCALE", 0.0f, 6.0f, 0.0f, "", false },
    { "root", "ROOT", 0.0f, 11.0f, 0.0f, "", false },
    { "clockMode", "CLOCK MODE", 0.0f, 2.0f, 0.0f, "", false },
};

// 28 crossroads-matrix
inline constexpr PortDescriptor crossroadsMatrixPorts[] = {
    { "inputA", "A", PortDirection::input, PortKind::cv, 0 },
    { "inputB", "B", PortDirection::input, PortKind::cv, 1 },
    { "inputC", "C", PortDirection::input, PortKind::cv, 2 },
    { "inputD", "D", PortDirection::input, PortKind::cv, 3 },
    { "output1", "1", PortDirection::output, PortKind::cv, 0 },
    { "output2", "2", PortDirection::output, PortKind::cv, 1 },
    { "output3", "3", PortDirection::output, PortKind::cv, 2 },
    { "output4", "4", PortDirection::output, PortKind::cv, 3 },
};
// The sixteen gains are grouped by output, then by input, so the row is (output - 1) * 4 + input,
// with A as 0. For C to 3 that is 2 * 4 + 2 = 10. Defaults of 1 fall on rows 0, 5, 10 and 15,
// which connects A to 1, B to 2, C to 3 and D to 4 and leaves the other crossings at 0. Negative
// gains invert. Code that computes rows this way breaks if the grouping changes.
inline constexpr ParameterDescriptor crossroadsMatrixParameters[] = {
    { "aTo1", "A TO 1", -1.0f, 1.0f, 1.0f, "", false },
    { "bTo1", "B TO 1", -1.0f, 1.0f, 0.0f, "", false },
    { "cTo1", "C TO 1", -1.0f, 1.0f, 0.0f, "", false },
    { "dTo1", "D TO 1", -1.0f, 1.0f, 0.0f, "", false },
    { "aTo2", "A TO 2", -1.0f, 1.0f, 0.0f, "", false },
    { "bTo2", "B TO 2", -1.0f, 1.0f, 1.0f, "", false },
    { "cTo2", "C TO 2", -1.0f, 1.0f, 0.0f, "", false },
    { "dTo2", "D TO 2", -1.0f, 1.0f, 0.0f, "", false },
    { "aTo3", "A TO 3", -1.0f, 1.0f, 0.0f, "", false },
    { "bTo3", "B TO 3", -1.0f, 1.0f, 0.0f, "", false },
    { "cTo3", "C TO 3", -1.0f, 1.0f, 1.0f, "", false },
    { "dTo3", "D TO 3", -1.0f, 1.0f, 0.0f, "", false },
    { "aTo4", "A TO 4", -1.0f, 1.0f, 0.0f, "", false },
    { "bTo4", "B TO 4", -1.0f, 1.0f, 0.0f, "", false },
    { "cTo4", "C TO 4", -1.0f, 1.0f, 0.0f, "", false },
    { "dTo4", "D TO 4", -1.0f, 1.0f, 1.0f, "", false },
};

// 30 stage-mix
inline constexpr PortDescriptor stageMixPorts[] = {
    { "inputA", "A IN", PortDirection::input, PortKind::audio, 0 },
    { "inputB", "B IN", PortDirection::input, PortKind::audio, 1 },
    { "inputC", "C IN", PortDirection::input, PortKind::audio, 2 },
    { "inputD", "D IN", PortDirection::input, PortKind::audio, 3 },
    { "levelCvA", "A CV", PortDirection::input, PortKind::cv, 4 },
    { "levelCvB", "B CV", PortDirection::input, PortKind::cv, 5 },
    { "levelCvC", "C CV", PortDirection::input, PortKind::cv, 6 },
    { "levelCvD", "D CV", PortDirection::input, PortKind::cv, 7 },
    { "returnLeft", "RET L", PortDirection::input, PortKind::audio, 8 },
    { "returnRight", "RET R", PortDirection::input, PortKind::audio, 9 },
    { "mainLeft", "MAIN L", PortDirection::output, PortKind::audio, 0 },
    { "mainRight", "MAIN R", PortDirection::output, PortKind::audio, 1 },
    { "send", "SEND", PortDirection::output, PortKind::audio, 2 },
};
// Each channel takes four consecutive rows in the order level, pan, send, mute, so the send of
// channel C is row 2 * 4 + 2 = 10. Return and master levels follow at rows 16 and 17. Among the
// inputs, a channel's level CV lies four places after its audio: B is 1 and its CV is 5. Pan is
// bipolar with 0 in the centre. Mute is a 0 to 1 float that starts at 0.
inline constexpr ParameterDescriptor stageMixParameters[] = {
    { "levelA", "A LEVEL", 0.0f, 1.5f, 0.8f, "", false },
    { "panA", "A PAN", -1.0f, 1.0f, 0.0f, "", false },
    { "sendA", "A SEND", 0.0f, 1.0f, 0.0f, "", false },
    { "muteA", "A MUTE", 0.0f, 1.0f, 0.0f, "", false },
    { "levelB", "B LEVEL", 0.0f, 1.5f, 0.8f, "", false },
    { "panB", "B PAN", -1.0f, 1.0f, 0.0f, "", false },
    { "sendB", "B SEND", 0.0f, 1.0f, 0.0f, "", false },
    { "muteB", "B MUTE", 0.0f, 1.0f, 0.0f, "", false },
    { "levelC", "C LEVEL", 0.0f, 1.5f, 0.8f, "", false },
    { "panC", "C PAN", -1.0f, 1.0f, 0.0f, "", false },
    { "sendC", "C SEND", 0.0f, 1.0f, 0.0f, "", false },
    { "muteC", "C MUTE", 0.0f, 1.0f, 0.0f, "", false },
    { "levelD", "D LEVEL", 0.0f, 1.5f, 0.8f, "", false },
    { "panD", "D PAN", -1.0f, 1.0f, 0.0f, "", false },
    { "sendD", "D SEND", 0.0f, 1.0f, 0.0f, "", false },
    { "muteD", "D MUTE", 0.0f, 1.0f, 0.0f, "", false },
    { "returnLevel", "RETURN", 0.0f, 1.5f, 0.8f, "", false },
    { "masterLevel", "MASTER", 0.0f, 1.5f, 0.8f, "", false },
};

// 31 pathfinder
inline constexpr PortDescriptor pathfinderPorts[] = {
    { "commonInput", "COMMON", PortDirection::input, PortKind::audio, 0 },
    { "inputA", "A", PortDirection::input, PortKind::audio, 1 },
    { "inputB", "B", PortDirection::input, PortKind::audio, 2 },
    { "inputC", "C", PortDirection::input, PortKind::audio, 3 },
    { "inputD", "D", PortDirection::input, PortKind::audio, 4 },
    { "clock", "CLOCK", PortDirection::input, PortKind::gate, 5 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 6 },
    { "address", "ADDRESS", PortDirection::input, PortKind::cv, 7 },
    { "commonOutput", "COMMON", PortDirection::output, PortKind::audio, 0 },
    { "outputA", "A", PortDirection::output, PortKind::audio, 1 },
    { "outputB", "B", PortDirection::output, PortKind::audio, 2 },
    { "outputC", "C", PortDirection::output, PortKind::audio, 3 },
    { "outputD", "D", PortDirection::output, PortKind::audio, 4 },
};
// Length counts from 1 to 4, matching the four lettered ports, and starts at the full four. Flow
// and direction are choices that begin at 0, direction having four values. The ports mirror each
// other, with common at index 0 and A to D at 1 to 4 on both sides. Their labels repeat as well,
// so "A" on the panel can be either inputA or outputA.
inline constexpr ParameterDescriptor pathfinderParameters[] = {
    { "flow", "FLOW", 0.0f, 1.0f, 0.0f, "", false },
    { "length", "LENGTH", 1.0f, 4.0f, 4.0f, "", false },
    { "direction", "DIRECTION", 0.0f, 3.0f, 0.0f, "", false },
};

// 33 clip-cell
inline constexpr PortDescriptor clipCellPorts[] = {
    { "trigger", "TRIGGER", PortDirection::input, PortKind::gate, 0 },
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 1 },
    { "startCv", "START CV", PortDirection::input, PortKind::cv, 2 },
    { "endCv", "END CV", PortDirection::input, PortKind::cv, 3 },
    { "levelCv", "LEVEL CV", PortDirection::input, PortKind::cv, 4 },
    { "direction", "DIRECTION", PortDirection::input, PortKind::gate, 5 },
    { "left", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::output, PortKind::audio, 1 },
    { "endGate", "END", PortDirection::output, PortKind::gate, 2 },
};
// Start and end are fractions from 0 to 1, not seconds, so they keep their meaning for a clip of
// another length. Start cannot reach 1 and end cannot reach 0, but the two ranges overlap: the
// table itself allows start 0.8 with end 0.2. Tune covers two octaves each way. Reverse is a
// parameter, while the gate input for the same idea is called "direction".
inline constexpr ParameterDescriptor clipCellParameters[] = {
    { "start", "START", 0.0f, 0.99f, 0.0f, "", false },
    { "end", "END", 0.01f, 1.0f, 1.0f, "", false },
    { "tune", "TUNE", -24.0f, 24.0f, 0.0f, "st", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
    { "loop", "LOOP", 0.0f, 1.0f, 0.0f, "", false },
    { "reverse", "REVERSE", 0.0f, 1.0f, 0.0f, "", false },
};

// 42 slice-harbor
inline constexpr PortDescriptor sliceHarborPorts[] = {
    { "trigger", "TRIGGER", PortDirection::input, PortKind::gate, 0 },
    { "indexCv", "INDEX CV", PortDirection::input, PortKind::cv, 1 },
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 2 },
    { "startCv", "START CV", PortDirection::input, PortKind::cv, 3 },
    { "endCv", "END CV", PortDirection::input, PortKind::cv, 4 },
    { "levelCv", "LEVEL CV", PortDirection::input, PortKind::cv, 5 },
    { "direction", "DIRECTION", PortDirection::input, PortKind::gate, 6 },
    { "left", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::output, PortKind::audio, 1 },
    { "end", "END", PortDirection::output, PortKind::gate, 2 },
    { "sliceCv", "SLICE CV", PortDirection::output, PortKind::cv, 3 },
};
// Slice is numbered from 0 to 7, while the direction rows are named from 1 to 8, so the two differ
// by one: direction1 is row 7 and direction8 is row 14. Each trim ends at 0.45, and together they
// reach at most 0.9, which stays below 1 and leaves a tenth even with both at maximum. Fade is in
// seconds and linear, because it must be able to reach 0; its default is 5 ms.
inline constexpr ParameterDescriptor sliceHarborParameters[] = {
    { "slice", "SLICE", 0.0f, 7.0f, 0.0f, "", false },
    { "startTrim", "START TRIM", 0.0f, 0.45f, 0.0f, "", false },
    { "endTrim", "END TRIM", 0.0f, 0.45f, 0.0f, "", false },
    { "tune", "TUNE", -24.0f, 24.0f, 0.0f, "st", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
    { "loop", "LOOP", 0.0f, 1.0f, 0.0f, "", false },
    { "fade", "FADE", 0.0f, 0.1f, 0.005f, "s", false },
    { "direction1", "1 DIRECTION", 0.0f, 1.0f, 0.0f, "", false },
    { "direction2", "2 DIRECTION", 0.0f, 1.0f, 0.0f, "", false },
    { "direction3", "3 DIRECTION", 0.0f, 1.0f, 0.0f, "", false },
    { "direction4", "4 DIRECTION", 0.0f, 1.0f, 0.0f, "", false },
    { "direction5", "5 DIRECTION", 0.0f, 1.0f, 0.0f, "", false },
    { "direction6", "6 DIRECTION", 0.0f, 1.0f, 0.0f, "", false },
    { "direction7", "7 DIRECTION", 0.0f, 1.0f, 0.0f, "", false },
    { "direction8", "8 DIRECTION", 0.0f, 1.0f, 0.0f, "", false },
};

// 45 blend-array
inline constexpr PortDescriptor blendArrayPorts[] = {
    { "a", "A", PortDirection::input, PortKind::audio, 0 },
    { "b", "B", PortDirection::input, PortKind::audio, 1 },
    { "positionCvA", "A POS CV", PortDirection::input, PortKind::cv, 2 },
    { "positionCvB", "B POS CV", PortDirection::input, PortKind::cv, 3 },
    { "positionCvC", "C POS CV", PortDirection::input, PortKind::cv, 4 },
    { "positionCvD", "D POS CV", PortDirection::input, PortKind::cv, 5 },
    { "xA", "A X", PortDirection::output, PortKind::audio, 0 },
    { "yA", "A Y", PortDirection::output, PortKind::audio, 1 },
    { "xB", "B X", PortDirection::output, PortKind::audio, 2 },
    { "yB", "B Y", PortDirection::output, PortKind::audio, 3 },
    { "xC", "C X", PortDirection::output, PortKind::audio, 4 },
    { "yC", "C Y", PortDirection::output, PortKind::audio, 5 },
    { "xD", "D X", PortDirection::output, PortKind::audio, 6 },
    { "yD", "D Y", PortDirection::output, PortKind::audio, 7 },
};
// The defaults place the four positions at about equal thirds from one end to the other: 0, 0.33,
// 0.67 and 1. Curve is a single row shared by all four. For channel n, counted from 0, the
// position CV is input 2 + n and the X and Y outputs are 2n and 2n + 1, so C has input 4 and
// outputs 4 and 5.
inline constexpr ParameterDescriptor blendArrayParameters[] = {
    { "positionA", "A POSITION", 0.0f, 1.0f, 0.0f, "", false },
    { "positionB", "B POSITION", 0.0f, 1.0f, 0.33f, "", false },
    { "positionC", "C POSITION", 0.0f, 1.0f, 0.67f, "", false },
    { "positionD", "D POSITION", 0.0f, 1.0f, 1.0f, "", false },
    { "curve", "CURVE", 0.0f, 1.0f, 0.0f, "", false },
};

// 49 hit-constellation
inline constexpr PortDescriptor hitConstellationPorts[] = {
    { "trigger1", "TRIG 1", PortDirection::input, PortKind::gate, 0 },
    { "trigger2", "TRIG 2", PortDirection::input, PortKind::gate, 1 },
    { "trigger3", "TRIG 3", PortDirection::input, PortKind::gate, 2 },
    { "trigger4", "TRIG 4", PortDirection::input, PortKind::gate, 3 },
    { "trigger5", "TRIG 5", PortDirection::input, PortKind::gate, 4 },
    { "trigger6", "TRIG 6", PortDirection::input, PortKind::gate, 5 },
    { "trigger7", "TRIG 7", PortDirection::input, PortKind::gate, 6 },
    { "trigger8", "TRIG 8", PortDirection::input, PortKind::gate, 7 },
    { "left", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::output, PortKind::audio, 1 },
    { "end1", "END 1", PortDirection::output, PortKind::gate, 2 },
    { "end2", "END 2", PortDirection::output, PortKind::gate, 3 },
    { "end3", "END 3", PortDirection::output, PortKind::gate, 4 },
    { "end4", "END 4", PortDirection::output, PortKind::gate, 5 },
    { "end5", "END 5", PortDirection::output, PortKind::gate, 6 },
    { "end6", "END 6", PortDirection::output, PortKind::gate, 7 },
    { "end7", "END 7", PortDirection::output, PortKind::gate, 8 },
    { "end8", "END 8", PortDirection::output, PortKind::gate, 9 },
};
// The selection runs from 0 to 7, but ids and labels count from 1, so an offset of one lies
// between them. Tune and master have no number and occur once; the level for cell k is row k + 2,
// which puts level1 at 3 and level8 at 10. On the port side, trigger k has input index k - 1 and
// end k has output index k + 1, because left and right come first.
inline constexpr ParameterDescriptor hitConstellationParameters[] = {
    { "selectedCell", "SELECT", 0.0f, 7.0f, 0.0f, "", false },
    { "tune", "TUNE", -24.0f, 24.0f, 0.0f, "st", false },
    { "master", "MASTER", 0.0f, 1.0f, 0.85f, "", false },
    { "level1", "1 LEVEL", 0.0f, 1.0f, 0.9f, "", false },
    { "level2", "2 LEVEL", 0.0f, 1.0f, 0.9f, "", false },
    { "level3", "3 LEVEL", 0.0f, 1.0f, 0.9f, "", false },
    { "level4", "4 LEVEL", 0.0f, 1.0f, 0.9f, "", false },
    { "level5", "5 LEVEL", 0.0f, 1.0f, 0.9f, "", false },
    { "level6", "6 LEVEL", 0.0f, 1.0f, 0.9f, "", false },
    { "level7", "7 LEVEL", 0.0f, 1.0f, 0.9f, "", false },
    { "level8", "8 LEVEL", 0.0f, 1.0f, 0.9f, "", false },
};

// 53 stereo-lathe
inline constexpr PortDescriptor stereoLathePorts[] = {
    { "leftInput", "LEFT IN", PortDirection::input, PortKind::audio, 0 },
    { "rightInput", "RIGHT IN", PortDirection::input, PortKind::audio, 1 },
    { "widthCv", "WIDTH CV", PortDirection::input, PortKind::cv, 2 },
    { "balanceCv", "BAL CV", PortDirection::input, PortKind::cv, 3 },
    { "leftOutput", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "rightOutput", "RIGHT", PortDirection::output, PortKind::audio, 1 },
    { "midOutput", "MID", PortDirection::output, PortKind::audio, 2 },
    { "sideOutput", "SIDE", PortDirection::output, PortKind::audio, 3 },
};
// Width is a factor, marked by the unit x, and 1 in the middle of the range is its neutral value.
// Balance is bipolar with 0 as the centre. Level stops at 1 and starts at 0.85, about -1.4 dB. The
// mid and side outputs come after left and right, so the main pair keeps indexes 0 and 1.
inline constexpr ParameterDescriptor stereoLatheParameters[] = {
    { "width", "WIDTH", 0.0f, 2.0f, 1.0f, "x", false },
    { "balance", "BALANCE", -1.0f, 1.0f, 0.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.85f, "", false },
};

// 62 vector-plane
inline constexpr PortDescriptor vectorPlanePorts[] = {
    { "a", "A IN", PortDirection::input, PortKind::audio, 0 },
    { "b", "B IN", PortDirection::input, PortKind::audio, 1 },
    { "c", "C IN", PortDirection::input, PortKind::audio, 2 },
    { "d", "D IN", PortDirection::input, PortKind::audio, 3 },
    { "xCv", "X CV", PortDirection::input, PortKind::cv, 4 },
    { "yCv", "Y CV", PortDirection::input, PortKind::cv, 5 },
    { "mix", "MIX", PortDirection::output, PortKind::audio, 0 },
    { "mirror", "MIRROR", PortDirection::output, PortKind::audio, 1 },
};
// Both axes run from -1 to 1 with the centre at 0, which puts the default point midway between the
// extremes. The CV depths start at 1, unlike the rate depth of the lfo, which starts at 0. A depth
// of -1 mirrors the movement on that axis. Curve is bipolar here, while the curve of blend-array
// only goes from 0 to 1.
inline constexpr ParameterDescriptor vectorPlaneParameters[] = {
    { "x", "X POSITION", -1.0f, 1.0f, 0.0f, "", false },
    { "y", "Y POSITION", -1.0f, 1.0f, 0.0f, "", false },
    { "xDepth", "X CV DEPTH", -1.0f, 1.0f, 1.0f, "", false },
    { "yDepth", "Y CV DEPTH", -1.0f, 1.0f, 1.0f, "", false },
    { "curve", "CURVE", -1.0f, 1.0f, 0.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 64 keybed-bridge
inline constexpr PortDescriptor keybedBridgePorts[] = {
    { "polyPitch", "POLY PITCH", PortDirection::output, PortKind::pitch, 0 },
    { "polyGate", "POLY GATE", PortDirection::output, PortKind::gate, 1 },
    { "polyVelocity", "POLY VEL", PortDirection::output, PortKind::cv, 2 },
    { "pitchA", "A PITCH", PortDirection::output, PortKind::pitch, 3 },
    { "gateA", "A GATE", PortDirection::output, PortKind::gate, 4 },
    { "pitchB", "B PITCH", PortDirection::output, PortKind::pitch, 5 },
    { "gateB", "B GATE", PortDirection::output, PortKind::gate, 6 },
    { "pitchC", "C PITCH", PortDirection::output, PortKind::pitch, 7 },
    { "gateC", "C GATE", PortDirection::output, PortKind::gate, 8 },
    { "pitchD", "D PITCH", PortDirection::output, PortKind::pitch, 9 },
    { "gateD", "D GATE", PortDirection::output, PortKind::gate, 10 },
};
// Voices ends at 4, in line with the four lettered pitch and gate pairs. With A as 0, the pitch of
// pair n is output 3 + 2n and its gate 4 + 2n, so D uses 9 and 10. Velocity exists only as the
// poly output. The velocity curve is logarithmic although it has no unit: 0.25 and 4 are
// reciprocals, which puts the neutral value 1 exactly at the midpoint, sqrt(0.25 * 4).
inline constexpr ParameterDescriptor keybedBridgeParameters[] = {
    { "voices", "VOICES", 1.0f, 4.0f, 4.0f, "", false },
    { "transpose", "TRANSPOSE", -24.0f, 24.0f, 0.0f, "st", false },
    { "gateLevel", "GATE LEVEL", 1.0f, 10.0f, 10.0f, "V", false },
    { "velocityCurve", "VEL CURVE", 0.25f, 4.0f, 1.0f, "", true },
};

// 67 host-inlet
inline constexpr PortDescriptor hostInletPorts[] = {
    { "left", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::output, PortKind::audio, 1 },
    { "mid", "MID", PortDirection::output, PortKind::audio, 2 },
    { "side", "SIDE", PortDirection::output, PortKind::audio, 3 },
};
// The level is a factor with unity as its default, so 1 leaves the size of the input alone. The
// maximum of 2 is about +6 dB, and 0 silences it. The factor is linear, so half of the knob's
// travel lies above unity.
inline constexpr ParameterDescriptor hostInletParameters[] = {
    { "level", "INPUT LEVEL", 0.0f, 2.0f, 1.0f, "x", false },
};

// 68 midi-pulse-bridge
inline constexpr PortDescriptor midiPulseBridgePorts[] = {
    { "clock", "CLOCK", PortDirection::output, PortKind::gate, 0 },
    { "step", "STEP", PortDirection::output, PortKind::gate, 1 },
    { "run", "RUN", PortDirection::output, PortKind::gate, 2 },
    { "start", "START", PortDirection::output, PortKind::gate, 3 },
    { "stop", "STOP", PortDirection::output, PortKind::gate, 4 },
    { "phase", "PHASE", PortDirection::output, PortKind::cv, 5 },
};
// MIDI timing clock sends 24 pulses per quarter note, and that is the upper limit of the division;
// six such pulses make a sixteenth note. Pulse width is in seconds and does not scale with tempo.
// At 120 BPM one clock pulse lasts 60 / 120 / 24, about 20.8 ms, so the default of 5 ms fits
// inside it while the maximum of 50 ms spans more than two.
inline constexpr ParameterDescriptor midiPulseBridgeParameters[] = {
    { "division", "STEP DIVISION", 1.0f, 24.0f, 6.0f, "ppqn", false },
    { "pulseWidth", "PULSE WIDTH", 0.001f, 0.05f, 0.005f, "s", true },
    { "source", "CLOCK SOURCE", 0.0f, 1.0f, 0.0f, "", false },
};

// 69 midi-expression-bridge
// Smoothing 0 s is "off", so this logarithmic knob starts at 0 and converts linearly.
inline constexpr PortDescriptor midiExpressionBridgePorts[] = {
    { "bend", "BEND", PortDirection::output, PortKind::pitch, 0 },
    { "mod", "MOD", PortDirection::output, PortKind::cv, 1 },
    { "pressure", "PRESSURE", PortDirection::output, PortKind::cv, 2 },
    { "sustain", "SUSTAIN", PortDirection::output, PortKind::gate, 3 },
    { "expression", "EXPRESSION", PortDirection::output, PortKind::cv, 4 },
    { "breath", "BREATH", PortDirection::output, PortKind::cv, 5 },
};
// Bend range is in semitones, and the bend output is of kind pitch, so at one volt per octave the
// default of 2 st is 2 / 12, about 0.167 V, and 24 st is 2 V. For smoothing, a true logarithmic
// scale would need the ratio of maximum to minimum, and 0.5 / 0 has none.
inline constexpr ParameterDescriptor midiExpressionBridgeParameters[] = {
    { "bendRange", "BEND RANGE", 1.0f, 24.0f, 2.0f, "st", false },
    { "smoothing", "CV SMOOTH", 0.0f, 0.5f, 0.015f, "s", true },
};

// 74 midi-control-bank
// Smoothing 0 s is "off", so this logarithmic knob starts at 0 and converts linearly.
inline constexpr PortDescriptor midiControlBankPorts[] = {
    { "cvA", "A CV", PortDirection::output, PortKind::cv, 0 },
    { "cvB", "B CV", PortDirection::output, PortKind::cv, 1 },
    { "cvC", "C CV", PortDirection::output, PortKind::cv, 2 },
    { "cvD", "D CV", PortDirection::output, PortKind::cv, 3 },
    { "cvE", "E CV", PortDirection::output, PortKind::cv, 4 },
    { "cvF", "F CV", PortDirection::output, PortKind::cv, 5 },
    { "cvG", "G CV", PortDirection::output, PortKind::cv, 6 },
    { "cvH", "H CV", PortDirection::output, PortKind::cv, 7 },
};
// Rows 0 to 7 hold controller numbers, not controller values; 0 to 127 is the full range of a MIDI
// data byte. Row n belongs to output n. Among the defaults, 1 is the modulation wheel, 7 the
// channel volume and 64 the sustain pedal. The ranges do not stop two rows from naming the same
// controller. One smoothing time at row 8 serves the whole bank.
inline constexpr ParameterDescriptor midiControlBankParameters[] = {
    { "ccA", "CC A", 0.0f, 127.0f, 1.0f, "", false },
    { "ccB", "CC B", 0.0f, 127.0f, 2.0f, "", false },
    { "ccC", "CC C", 0.0f, 127.0f, 7.0f, "", false },
    { "ccD", "CC D", 0.0f, 127.0f, 10.0f, "", false },
    { "ccE", "CC E", 0.0f, 127.0f, 11.0f, "", false },
    { "ccF", "CC F", 0.0f, 127.0f, 64.0f, "", false },
    { "ccG", "CC G", 0.0f, 127.0f, 71.0f, "", false },
    { "ccH", "CC H", 0.0f, 127.0f, 74.0f, "", false },
    { "smoothing", "CV SMOOTH", 0.0f, 0.5f, 0.015f, "s", true },
};

// 75 midi-trigger-grid
inline constexpr PortDescriptor midiTriggerGridPorts[] = {
    { "gateA", "A GATE", PortDirection::output, PortKind::gate, 0 },
    { "gateB", "B GATE", PortDirection::output, PortKind::gate, 1 },
    { "gateC", "C GATE", PortDirection::output, PortKind::gate, 2 },
    { "gateD", "D GATE", PortDirection::output, PortKind::gate, 3 },
    { "gateE", "E GATE", PortDirection::output, PortKind::gate, 4 },
    { "gateF", "F GATE", PortDirection::output, PortKind::gate, 5 },
    { "gateG", "G GATE", PortDirection::output, PortKind::gate, 6 },
    { "gateH", "H GATE", PortDirection::output, PortKind::gate, 7 },
    { "velocityA", "A VEL", PortDirection::output, PortKind::cv, 8 },
    { "velocityB", "B VEL", PortDirection::output, PortKind::cv, 9 },
    { "velocityC", "C VEL", PortDirection::output, PortKind::cv, 10 },
    { "velocityD", "D VEL", PortDirection::output, PortKind::cv, 11 },
    { "velocityE", "E VEL", PortDirection::output, PortKind::cv, 12 },
    { "velocityF", "F VEL", PortDirection::output, PortKind::cv, 13 },
    { "velocityG", "G VEL", PortDirection::output, PortKind::cv, 14 },
    { "velocityH", "H VEL", PortDirection::output, PortKind::cv, 15 },
};
// Rows 0 to 7 hold one note number per letter, and the velocity output of a letter lies eight
// places after its gate: C has gate 2 and velocity 10. The default notes are not in rising order,
// since D is 46 and E is 41, so a search must not assume sorted values. Gate level and velocity
// curve come after them as single rows for the whole grid, and gate level cannot go below 1 V.
inline constexpr ParameterDescriptor midiTriggerGridParameters[] = {
    { "noteA", "NOTE A", 0.0f, 127.0f, 36.0f, "", false },
    { "noteB", "NOTE B", 0.0f, 127.0f, 38.0f, "", false },
    { "noteC", "NOTE C", 0.0f, 127.0f, 42.0f, "", false },
    { "noteD", "NOTE D", 0.0f, 127.0f, 46.0f, "", false },
    { "noteE", "NOTE E", 0.0f, 127.0f, 41.0f, "", false },
    { "noteF", "NOTE F", 0.0f, 127.0f, 43.0f, "", false },
    { "noteG", "NOTE G", 0.0f, 127.0f, 49.0f, "", false },
    { "noteH", "NOTE H", 0.0f, 127.0f, 51.0f, "", false },
    { "gateLevel", "GATE LEVEL", 1.0f, 10.0f, 10.0f, "V", false },
    { "velocityCurve", "VEL CURVE", 0.25f, 4.0f, 1.0f, "", true },
};

} // namespace vemla::orvek::catalogue
