/*
 * Holds constant tables in pairs, one of ports and one of parameters for each module, with no
 * logic of its own. Rows are filled by position, so the order of values in a row carries the
 * meaning: a parameter gives id, label, minimum, maximum, starting value, unit and a flag. Port
 * indexes start again at 0 for outputs, so an index means nothing without its direction. Array
 * sizes come from the rows, and inline constexpr lets several source files include the tables
 * without clashing definitions. Changing an id, index or range here changes what code reading the
 * tables sees.
 */
#pragma once
// Ports and parameters of the oscillators, percussion voices, filters, functions, envelopes and inline
// effects that the engine processes itself.

#include "../ModuleCatalogue.h"

namespace vemla::orvek::catalogue
{

// 24 arc-weaver (the inputs are listed out of index order: ports are found by direction and index)
inline constexpr PortDescriptor arcWeaverPorts[] = {
    { "triggerA", "A TRIG", PortDirection::input, PortKind::gate, 0 },
    { "signalA", "A IN", PortDirection::input, PortKind::cv, 1 },
    { "timeCvA", "A TIME", PortDirection::input, PortKind::cv, 4 },
    { "triggerB", "B TRIG", PortDirection::input, PortKind::gate, 2 },
    { "signalB", "B IN", PortDirection::input, PortKind::cv, 3 },
    { "timeCvB", "B TIME", PortDirection::input, PortKind::cv, 5 },
    { "functionA", "A", PortDirection::output, PortKind::cv, 0 },
    { "endA", "A END", PortDirection::output, PortKind::gate, 1 },
    { "functionB", "B", PortDirection::output, PortKind::cv, 2 },
    { "endB", "B END", PortDirection::output, PortKind::gate, 3 },
    { "sum", "SUM", PortDirection::output, PortKind::cv, 4 },
    { "logic", "LOGIC", PortDirection::output, PortKind::cv, 5 },
    { "minimum", "MIN", PortDirection::output, PortKind::cv, 6 },
    { "maximum", "MAX", PortDirection::output, PortKind::cv, 7 },
};

// Rows run through side A, then side B, then the shared mixing rows, with the two time CV depths
// at the end. The sides start out different: A rises in 0.05 s and falls in 0.25 s, 0.30 s in all,
// while B takes 0.12 plus 0.4, 0.52 s. The ids timeCvA, timeCvB and logic also name ports, so an
// id has to be looked up in the right table. The modes run from 0 to 3 as floats, and nothing in
// the row marks them as whole steps.
inline constexpr ParameterDescriptor arcWeaverParameters[] = {
    { "riseA", "A RISE", 0.001f, 10.0f, 0.05f, "s", true },
    { "fallA", "A FALL", 0.001f, 10.0f, 0.25f, "s", true },
    { "curveA", "A CURVE", -1.0f, 1.0f, 0.0f, "", false },
    { "modeA", "A MODE", 0.0f, 3.0f, 0.0f, "", false },
    { "levelA", "A LEVEL", -1.0f, 1.0f, 1.0f, "", false },
    { "riseB", "B RISE", 0.001f, 10.0f, 0.12f, "s", true },
    { "fallB", "B FALL", 0.001f, 10.0f, 0.4f, "s", true },
    { "curveB", "B CURVE", -1.0f, 1.0f, -0.2f, "", false },
    { "modeB", "B MODE", 0.0f, 3.0f, 1.0f, "", false },
    { "levelB", "B LEVEL", -1.0f, 1.0f, 1.0f, "", false },
    { "mixA", "A MIX", -1.0f, 1.0f, 0.5f, "", false },
    { "mixB", "B MIX", -1.0f, 1.0f, 0.5f, "", false },
    { "logic", "LOGIC", -1.0f, 1.0f, 0.0f, "", false },
    { "offset", "OFFSET", -5.0f, 5.0f, 0.0f, "V", false },
    { "timeCvA", "A TIME CV", -1.0f, 1.0f, 0.0f, "", false },
    { "timeCvB", "B TIME CV", -1.0f, 1.0f, 0.0f, "", false },
};

// 25 prism-table
inline constexpr PortDescriptor prismTablePorts[] = {
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 0 },
    { "fm", "FM", PortDirection::input, PortKind::cv, 1 },
    { "xCv", "X CV", PortDirection::input, PortKind::cv, 2 },
    { "yCv", "Y CV", PortDirection::input, PortKind::cv, 3 },
    { "warpCv", "WARP CV", PortDirection::input, PortKind::cv, 4 },
    { "sync", "SYNC", PortDirection::input, PortKind::gate, 5 },
    { "main", "MAIN", PortDirection::output, PortKind::audio, 0 },
    { "quadrature", "QUAD", PortDirection::output, PortKind::audio, 1 },
    { "sub", "SUB", PortDirection::output, PortKind::audio, 2 },
};

// Coarse and fine are both in semitones, so they can be added directly: the ends reach 48 + 1 = 49
// semitones, just over four octaves either way. FM depth is signed and starts at zero, so both
// polarities are reachable from the middle of the range. Warp stops at 0.9 on each side, which
// keeps plus and minus 1 out of reach; keep that margin if the range is changed, since a formula
// that divides by 1 minus its size would fail at the ends.
inline constexpr ParameterDescriptor prismTableParameters[] = {
    { "coarse", "COARSE", -48.0f, 48.0f, 0.0f, "st", false },
    { "fine", "FINE", -1.0f, 1.0f, 0.0f, "st", false },
    { "x", "TERRAIN X", 0.0f, 1.0f, 0.25f, "", false },
    { "y", "TERRAIN Y", 0.0f, 1.0f, 0.35f, "", false },
    { "warp", "WARP", -0.9f, 0.9f, 0.0f, "", false },
    { "edge", "EDGE", 0.0f, 1.0f, 0.15f, "", false },
    { "fmDepth", "FM DEPTH", -1.0f, 1.0f, 0.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
    { "subLevel", "SUB LEVEL", 0.0f, 1.0f, 0.35f, "", false },
};

// 26 impact-voice
inline constexpr PortDescriptor impactVoicePorts[] = {
    { "trigger", "TRIG", PortDirection::input, PortKind::gate, 0 },
    { "accent", "ACCENT", PortDirection::input, PortKind::cv, 1 },
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 2 },
    { "toneCv", "TONE CV", PortDirection::input, PortKind::cv, 3 },
    { "decayCv", "DECAY CV", PortDirection::input, PortKind::cv, 4 },
    { "choke", "CHOKE", PortDirection::input, PortKind::gate, 5 },
    { "main", "MAIN", PortDirection::output, PortKind::audio, 0 },
    { "body", "BODY", PortDirection::output, PortKind::audio, 1 },
    { "noise", "NOISE", PortDirection::output, PortKind::audio, 2 },
};

// Model is a choice held as a float, with six whole values from 0 to 5. Tune is a signed offset of
// up to two octaves, a factor of 4 up or down, not a frequency. Decay spans 0.02 to 2.5 s, a ratio
// of 125, and carries the true flag; in this header that flag appears only on rows whose minimum
// is above zero, so a row that must reach zero should not copy it. The id body names both a level
// here and an output port.
inline constexpr ParameterDescriptor impactVoiceParameters[] = {
    { "model", "MODEL", 0.0f, 5.0f, 0.0f, "", false },
    { "tune", "TUNE", -24.0f, 24.0f, 0.0f, "st", false },
    { "decay", "DECAY", 0.02f, 2.5f, 0.45f, "s", true },
    { "tone", "TONE", 0.0f, 1.0f, 0.55f, "", false },
    { "snap", "SNAP", 0.0f, 1.0f, 0.4f, "", false },
    { "body", "BODY", 0.0f, 1.0f, 0.75f, "", false },
    { "drive", "DRIVE", 0.0f, 1.0f, 0.15f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 36 phase-alloy
inline constexpr PortDescriptor phaseAlloyPorts[] = {
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 0 },
    { "sync", "SYNC", PortDirection::input, PortKind::gate, 1 },
    { "fm", "FM", PortDirection::input, PortKind::cv, 2 },
    { "indexCv", "INDEX CV", PortDirection::input, PortKind::cv, 3 },
    { "ratioCv", "RATIO CV", PortDirection::input, PortKind::cv, 4 },
    { "foldCv", "FOLD CV", PortDirection::input, PortKind::cv, 5 },
    { "levelCv", "LEVEL CV", PortDirection::input, PortKind::cv, 6 },
    { "main", "MAIN", PortDirection::output, PortKind::audio, 0 },
    { "carrier", "CARRIER", PortDirection::output, PortKind::audio, 1 },
    { "modulator", "MOD", PortDirection::output, PortKind::audio, 2 },
    { "sub", "SUB", PortDirection::output, PortKind::audio, 3 },
};

// Ratio runs from 0.125 to 16, three octaves below unity and four above, so its midpoint by ratio
// is about 1.41 and not 1; it starts at 2, an octave up. Index is in radians and may be zero.
// Feedback ends at 0.95, short of unity. There is an FM input but no depth row for it here, unlike
// prism-table and tetra-foundry, so code shared between these oscillators can't assume that an
// fmDepth id exists.
inline constexpr ParameterDescriptor phaseAlloyParameters[] = {
    { "coarse", "COARSE", -48.0f, 48.0f, 0.0f, "st", false },
    { "fine", "FINE", -1.0f, 1.0f, 0.0f, "st", false },
    { "ratio", "RATIO", 0.125f, 16.0f, 2.0f, "x", true },
    { "index", "INDEX", 0.0f, 10.0f, 2.0f, "rad", false },
    { "fold", "FOLD", 0.0f, 1.0f, 0.2f, "", false },
    { "feedback", "FEEDBACK", 0.0f, 0.95f, 0.08f, "", false },
    { "shape", "MOD SHAPE", 0.0f, 1.0f, 0.2f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 39 tetra-foundry
inline constexpr PortDescriptor tetraFoundryPorts[] = {
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 0 },
    { "sync", "SYNC", PortDirection::input, PortKind::gate, 1 },
    { "fm", "FM", PortDirection::input, PortKind::cv, 2 },
    { "spanCv", "SPAN CV", PortDirection::input, PortKind::cv, 3 },
    { "shapeCv", "SHAPE CV", PortDirection::input, PortKind::cv, 4 },
    { "foldCv", "FOLD CV", PortDirection::input, PortKind::cv, 5 },
    { "rotateCv", "ROTATE CV", PortDirection::input, PortKind::cv, 6 },
    { "levelCv", "LEVEL CV", PortDirection::input, PortKind::cv, 7 },
    { "scan", "SCAN", PortDirection::output, PortKind::audio, 0 },
    { "sum", "SUM", PortDirection::output, PortKind::audio, 1 },
    { "coreA", "A", PortDirection::output, PortKind::audio, 2 },
    { "coreB", "B", PortDirection::output, PortKind::audio, 3 },
    { "coreC", "C", PortDirection::output, PortKind::audio, 4 },
    { "coreD", "D", PortDirection::output, PortKind::audio, 5 },
};

// Span is an interval in semitones, from 0, where there is no interval, to 36, three octaves; the
// starting 12 is one octave. Curve is signed with zero in the middle, while shape, fold and rotate
// run from 0 to 1. FM depth also starts at zero but runs only upwards, so unlike the prism-table
// row of the same id it can't invert the modulation. A value carried over from that module may
// therefore lie outside this range.
inline constexpr ParameterDescriptor tetraFoundryParameters[] = {
    { "coarse", "COARSE", -48.0f, 48.0f, 0.0f, "st", false },
    { "fine", "FINE", -1.0f, 1.0f, 0.0f, "st", false },
    { "span", "SPAN", 0.0f, 36.0f, 12.0f, "st", false },
    { "curve", "CURVE", -1.0f, 1.0f, 0.0f, "", false },
    { "shape", "SHAPE", 0.0f, 1.0f, 0.35f, "", false },
    { "fold", "FOLD", 0.0f, 1.0f, 0.15f, "", false },
    { "rotate", "ROTATE", 0.0f, 1.0f, 0.0f, "", false },
    { "fmDepth", "FM DEPTH", 0.0f, 1.0f, 0.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 40 kinetic-skin
inline constexpr PortDescriptor kineticSkinPorts[] = {
    { "trigger", "TRIGGER", PortDirection::input, PortKind::gate, 0 },
    { "accent", "ACCENT", PortDirection::input, PortKind::cv, 1 },
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 2 },
    { "tensionCv", "TENSION CV", PortDirection::input, PortKind::cv, 3 },
    { "materialCv", "MATERIAL CV", PortDirection::input, PortKind::cv, 4 },
    { "strikeCv", "STRIKE CV", PortDirection::input, PortKind::cv, 5 },
    { "coupleCv", "COUPLE CV", PortDirection::input, PortKind::cv, 6 },
    { "decayCv", "DECAY CV", PortDirection::input, PortKind::cv, 7 },
    { "choke", "CHOKE", PortDirection::input, PortKind::gate, 8 },
    { "main", "MAIN", PortDirection::output, PortKind::audio, 0 },
    { "skinA", "SKIN A", PortDirection::output, PortKind::audio, 1 },
    { "skinB", "SKIN B", PortDirection::output, PortKind::audio, 2 },
    { "exciter", "EXCITER", PortDirection::output, PortKind::audio, 3 },
    { "end", "END", PortDirection::output, PortKind::gate, 4 },
};

// Pitch is an absolute frequency in hertz, unlike the semitone tuning of impact-voice, and its id
// is also that of the V/OCT input. Bend is lopsided, from two octaves down to four up. Its
// starting 18 semitones is a factor of 2 to the power 1.5, about 2.83, which measured from 72 Hz
// is an interval reaching about 204 Hz. Decay can't go below 0.03 s, so a rate worked out as one
// over the time stays finite.
inline constexpr ParameterDescriptor kineticSkinParameters[] = {
    { "pitch", "PITCH", 30.0f, 300.0f, 72.0f, "Hz", true },
    { "tension", "TENSION", 0.0f, 1.0f, 0.45f, "", false },
    { "material", "MATERIAL", 0.0f, 1.0f, 0.35f, "", false },
    { "strike", "STRIKE", 0.0f, 1.0f, 0.4f, "", false },
    { "couple", "COUPLE", 0.0f, 1.0f, 0.5f, "", false },
    { "decay", "DECAY", 0.03f, 5.0f, 1.2f, "s", true },
    { "bend", "BEND", -24.0f, 48.0f, 18.0f, "st", false },
    { "drive", "DRIVE", 0.0f, 1.0f, 0.15f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 44 harmonic-basin
inline constexpr PortDescriptor harmonicBasinPorts[] = {
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 0 },
    { "fm", "FM", PortDirection::input, PortKind::cv, 1 },
    { "partialsCv", "PARTIALS CV", PortDirection::input, PortKind::cv, 2 },
    { "tiltCv", "TILT CV", PortDirection::input, PortKind::cv, 3 },
    { "focusCv", "FOCUS CV", PortDirection::input, PortKind::cv, 4 },
    { "stretchCv", "STRETCH CV", PortDirection::input, PortKind::cv, 5 },
    { "sync", "SYNC", PortDirection::input, PortKind::gate, 6 },
    { "main", "MAIN", PortDirection::output, PortKind::audio, 0 },
    { "odd", "ODD", PortDirection::output, PortKind::audio, 1 },
    { "even", "EVEN", PortDirection::output, PortKind::audio, 2 },
    { "sub", "SUB", PortDirection::output, PortKind::audio, 3 },
};

// Partials counts from 1, so the smallest setting still leaves one partial, and the starting 12
// lies below the ceiling of 16. Raising that ceiling also asks more of any fixed storage sized for
// 16. Width stops at 0.05 and never closes to zero, which matters if it is used as a divisor.
// Stretch is signed and centred on zero, within 0.2 either way. Partials and width have positive
// minimums yet carry a false flag, so the flag can't be worked out from the minimum.
inline constexpr ParameterDescriptor harmonicBasinParameters[] = {
    { "coarse", "COARSE", -48.0f, 48.0f, 0.0f, "st", false },
    { "fine", "FINE", -1.0f, 1.0f, 0.0f, "st", false },
    { "partials", "PARTIALS", 1.0f, 16.0f, 12.0f, "", false },
    { "tilt", "TILT", 0.0f, 1.0f, 0.45f, "", false },
    { "focus", "FOCUS", 0.0f, 1.0f, 0.35f, "", false },
    { "width", "WIDTH", 0.05f, 1.0f, 0.55f, "", false },
    { "stretch", "STRETCH", -0.2f, 0.2f, 0.0f, "", false },
    { "fold", "FOLD", 0.0f, 1.0f, 0.12f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 47 formant-ridge
inline constexpr PortDescriptor formantRidgePorts[] = {
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 0 },
    { "fm", "FM", PortDirection::input, PortKind::cv, 1 },
    { "terrainCv", "TERRAIN CV", PortDirection::input, PortKind::cv, 2 },
    { "shiftCv", "SHIFT CV", PortDirection::input, PortKind::cv, 3 },
    { "sync", "SYNC", PortDirection::input, PortKind::gate, 4 },
    { "main", "MAIN", PortDirection::output, PortKind::audio, 0 },
    { "raw", "RAW", PortDirection::output, PortKind::audio, 1 },
    { "body", "BODY", PortDirection::output, PortKind::audio, 2 },
    { "sub", "SUB", PortDirection::output, PortKind::audio, 3 },
};

// Coarse reaches three octaves each way, a factor of 8, where the other semitone-tuned oscillators
// above allow four. Shift is in octaves, so minus 1 halves and plus 1 doubles a frequency, and 0
// leaves it where it is. It must not be added to coarse without conversion: half an octave of
// shift equals 6 semitones. Terrain and shift have CV inputs, whereas source, focus, body and
// drive are panel values only.
inline constexpr ParameterDescriptor formantRidgeParameters[] = {
    { "coarse", "COARSE", -36.0f, 36.0f, 0.0f, "st", false },
    { "fine", "FINE", -1.0f, 1.0f, 0.0f, "st", false },
    { "source", "SOURCE", 0.0f, 1.0f, 0.45f, "", false },
    { "terrain", "TERRAIN", 0.0f, 1.0f, 0.35f, "", false },
    { "shift", "SHIFT", -1.0f, 1.0f, 0.0f, "oct", false },
    { "focus", "FOCUS", 0.0f, 1.0f, 0.55f, "", false },
    { "body", "BODY", 0.0f, 1.0f, 0.7f, "", false },
    { "drive", "DRIVE", 0.0f, 1.0f, 0.2f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 48 ember-gate (both sides share the parameter ids; the labels tell them apart)
inline constexpr PortDescriptor emberGatePorts[] = {
    { "inputA", "IN A", PortDirection::input, PortKind::audio, 0 },
    { "cvA", "CV A", PortDirection::input, PortKind::cv, 1 },
    { "strikeA", "STRIKE A", PortDirection::input, PortKind::gate, 2 },
    { "inputB", "IN B", PortDirection::input, PortKind::audio, 3 },
    { "cvB", "CV B", PortDirection::input, PortKind::cv, 4 },
    { "strikeB", "STRIKE B", PortDirection::input, PortKind::gate, 5 },
    { "outputA", "OUT A", PortDirection::output, PortKind::audio, 0 },
    { "envelopeA", "ENV A", PortDirection::output, PortKind::cv, 1 },
    { "outputB", "OUT B", PortDirection::output, PortKind::audio, 2 },
    { "envelopeB", "ENV B", PortDirection::output, PortKind::cv, 3 },
};

// The first four rows belong to side A and the next four repeat the same ids for side B, so a
// search by id alone stops at the A row. The B row sits four places after its A partner: decay is
// at 1 for A and at 5 for B. Adding or moving a row on one side alone breaks that offset, so
// change both sides together. The starting values differ on purpose of sound only, 900 Hz against
// 1400 Hz for tone.
inline constexpr ParameterDescriptor emberGateParameters[] = {
    { "tone", "A TONE", 40.0f, 12000.0f, 900.0f, "Hz", true },
    { "decay", "A DECAY", 0.005f, 3.0f, 0.22f, "s", true },
    { "contour", "A CONTOUR", 0.0f, 1.0f, 0.46f, "", false },
    { "level", "A LEVEL", 0.0f, 1.0f, 0.85f, "", false },
    { "tone", "B TONE", 40.0f, 12000.0f, 1400.0f, "Hz", true },
    { "decay", "B DECAY", 0.005f, 3.0f, 0.48f, "s", true },
    { "contour", "B CONTOUR", 0.0f, 1.0f, 0.62f, "", false },
    { "level", "B LEVEL", 0.0f, 1.0f, 0.85f, "", false },
};

// 50 waypoint-function
inline constexpr PortDescriptor waypointFunctionPorts[] = {
    { "trigger", "TRIG", PortDirection::input, PortKind::gate, 0 },
    { "gate", "GATE", PortDirection::input, PortKind::gate, 1 },
    { "timeCv", "TIME CV", PortDirection::input, PortKind::cv, 2 },
    { "levelCv", "LEVEL CV", PortDirection::input, PortKind::cv, 3 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 4 },
    { "output", "OUT", PortDirection::output, PortKind::cv, 0 },
    { "negative", "NEG", PortDirection::output, PortKind::cv, 1 },
    { "stage1", "STAGE 1", PortDirection::output, PortKind::gate, 2 },
    { "stage2", "STAGE 2", PortDirection::output, PortKind::gate, 3 },
    { "stage3", "STAGE 3", PortDirection::output, PortKind::gate, 4 },
    { "stage4", "STAGE 4", PortDirection::output, PortKind::gate, 5 },
    { "end", "END", PortDirection::output, PortKind::gate, 6 },
};

// Three shared rows come first, then time and level alternate for each stage, so stage n has its
// time at 3 + 2(n - 1) and its level one place later; stage 4 is at 9 and 10. The starting times
// add up to 0.08 + 0.18 + 0.32 + 0.42 = 1 s. Global is a multiplier with equal reach around 1, a
// quarter to four times, so that second spans 0.25 to 4 s when scaled. The last level starts at 0
// V, which ends the default contour at rest.
inline constexpr ParameterDescriptor waypointFunctionParameters[] = {
    { "globalTime", "GLOBAL", 0.25f, 4.0f, 1.0f, "x", true },
    { "curve", "CURVE", -1.0f, 1.0f, 0.0f, "", false },
    { "mode", "MODE", 0.0f, 2.0f, 0.0f, "", false },
    { "time1", "TIME 1", 0.005f, 10.0f, 0.08f, "s", true },
    { "level1", "LEVEL 1", -10.0f, 10.0f, 8.0f, "V", false },
    { "time2", "TIME 2", 0.005f, 10.0f, 0.18f, "s", true },
    { "level2", "LEVEL 2", -10.0f, 10.0f, 3.0f, "V", false },
    { "time3", "TIME 3", 0.005f, 10.0f, 0.32f, "s", true },
    { "level3", "LEVEL 3", -10.0f, 10.0f, 6.0f, "V", false },
    { "time4", "TIME 4", 0.005f, 10.0f, 0.42f, "s", true },
    { "level4", "LEVEL 4", -10.0f, 10.0f, 0.0f, "V", false },
};

// 54 fold-chamber
inline constexpr PortDescriptor foldChamberPorts[] = {
    { "signal", "SIGNAL", PortDirection::input, PortKind::audio, 0 },
    { "foldCv", "FOLD CV", PortDirection::input, PortKind::cv, 1 },
    { "biasCv", "BIAS CV", PortDirection::input, PortKind::cv, 2 },
    { "symmetryCv", "SYM CV", PortDirection::input, PortKind::cv, 3 },
    { "main", "MAIN", PortDirection::output, PortKind::audio, 0 },
    { "residue", "RESIDUE", PortDirection::output, PortKind::audio, 1 },
};

// Drive is a gain factor with equal reach by ratio around 1: a quarter is two halvings and 4 is
// two doublings, so unity falls in the middle of a ratio scale. Bias is in volts and symmetry is a
// plain signed amount; both rest at zero. Mix starts at the top of its range while level starts at
// 0.8, so the two are not interchangeable as output trims. Drive, mix and level have no CV input
// among the ports.
inline constexpr ParameterDescriptor foldChamberParameters[] = {
    { "drive", "DRIVE", 0.25f, 4.0f, 1.0f, "x", true },
    { "fold", "FOLD", 0.0f, 1.0f, 0.35f, "", false },
    { "bias", "BIAS", -5.0f, 5.0f, 0.0f, "V", false },
    { "symmetry", "SYMMETRY", -1.0f, 1.0f, 0.0f, "", false },
    { "mix", "MIX", 0.0f, 1.0f, 1.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 56 dynamic-trace
inline constexpr PortDescriptor dynamicTracePorts[] = {
    { "signal", "SIGNAL", PortDirection::input, PortKind::audio, 0 },
    { "thresholdCv", "THRESH CV", PortDirection::input, PortKind::cv, 1 },
    { "envelope", "ENV", PortDirection::output, PortKind::cv, 0 },
    { "gate", "GATE", PortDirection::output, PortKind::gate, 1 },
    { "inverse", "INV ENV", PortDirection::output, PortKind::cv, 2 },
};

// Attack and release both cover a ratio of 1000, but release is placed five times higher, and the
// starting 0.18 s is 15 times the starting attack of 0.012 s. Neither can be zero, so a smoothing
// coefficient that divides by the time stays defined. Gain starts at unity, which is not the
// middle of 0.1 to 4. The threshold is a level from 0 to 10 V and has no negative side, unlike the
// signed threshold of undertone-array.
inline constexpr ParameterDescriptor dynamicTraceParameters[] = {
    { "attack", "ATTACK", 0.001f, 1.0f, 0.012f, "s", true },
    { "release", "RELEASE", 0.005f, 5.0f, 0.18f, "s", true },
    { "gain", "GAIN", 0.1f, 4.0f, 1.0f, "x", true },
    { "threshold", "THRESHOLD", 0.0f, 10.0f, 2.0f, "V", false },
};

// 57 transient-quartet
inline constexpr PortDescriptor transientQuartetPorts[] = {
    { "triggerA", "A TRIG", PortDirection::input, PortKind::gate, 0 },
    { "signalA", "A IN", PortDirection::input, PortKind::audio, 1 },
    { "decayCvA", "A DEC CV", PortDirection::input, PortKind::cv, 2 },
    { "triggerB", "B TRIG", PortDirection::input, PortKind::gate, 3 },
    { "signalB", "B IN", PortDirection::input, PortKind::audio, 4 },
    { "decayCvB", "B DEC CV", PortDirection::input, PortKind::cv, 5 },
    { "triggerC", "C TRIG", PortDirection::input, PortKind::gate, 6 },
    { "signalC", "C IN", PortDirection::input, PortKind::audio, 7 },
    { "decayCvC", "C DEC CV", PortDirection::input, PortKind::cv, 8 },
    { "triggerD", "D TRIG", PortDirection::input, PortKind::gate, 9 },
    { "signalD", "D IN", PortDirection::input, PortKind::audio, 10 },
    { "decayCvD", "D DEC CV", PortDirection::input, PortKind::cv, 11 },
    { "envelopeA", "A ENV", PortDirection::output, PortKind::cv, 0 },
    { "outputA", "A OUT", PortDirection::output, PortKind::audio, 1 },
    { "envelopeB", "B ENV", PortDirection::output, PortKind::cv, 2 },
    { "outputB", "B OUT", PortDirection::output, PortKind::audio, 3 },
    { "envelopeC", "C ENV", PortDirection::output, PortKind::cv, 4 },
    { "outputC", "C OUT", PortDirection::output, PortKind::audio, 5 },
    { "envelopeD", "D ENV", PortDirection::output, PortKind::cv, 6 },
    { "outputD", "D OUT", PortDirection::output, PortKind::audio, 7 },
};

// Four rows per channel in the same order, so a row is found at 4 times the channel number plus
// the field: decay of C is 4 x 2 + 1 = 9. The ports use other strides, three inputs and two
// outputs per channel, which puts the trigger of D at input 9 and its audio at output 7. Ranges
// match across channels, and only the starting values differ, getting slower from A at 0.005 s
// attack to D at 0.05 s.
inline constexpr ParameterDescriptor transientQuartetParameters[] = {
    { "attackA", "A ATTACK", 0.001f, 2.0f, 0.005f, "s", true },
    { "decayA", "A DECAY", 0.005f, 8.0f, 0.25f, "s", true },
    { "shapeA", "A SHAPE", -1.0f, 1.0f, 0.0f, "", false },
    { "levelA", "A LEVEL", 0.0f, 1.0f, 1.0f, "", false },
    { "attackB", "B ATTACK", 0.001f, 2.0f, 0.012f, "s", true },
    { "decayB", "B DECAY", 0.005f, 8.0f, 0.4f, "s", true },
    { "shapeB", "B SHAPE", -1.0f, 1.0f, 0.15f, "", false },
    { "levelB", "B LEVEL", 0.0f, 1.0f, 1.0f, "", false },
    { "attackC", "C ATTACK", 0.001f, 2.0f, 0.025f, "s", true },
    { "decayC", "C DECAY", 0.005f, 8.0f, 0.7f, "s", true },
    { "shapeC", "C SHAPE", -1.0f, 1.0f, -0.15f, "", false },
    { "levelC", "C LEVEL", 0.0f, 1.0f, 1.0f, "", false },
    { "attackD", "D ATTACK", 0.001f, 2.0f, 0.05f, "s", true },
    { "decayD", "D DECAY", 0.005f, 8.0f, 1.2f, "s", true },
    { "shapeD", "D SHAPE", -1.0f, 1.0f, 0.3f, "", false },
    { "levelD", "D LEVEL", 0.0f, 1.0f, 1.0f, "", false },
};

// 60 swarm-helix
inline constexpr PortDescriptor swarmHelixPorts[] = {
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 0 },
    { "fm", "FM", PortDirection::input, PortKind::cv, 1 },
    { "detuneCv", "DETUNE CV", PortDirection::input, PortKind::cv, 2 },
    { "spreadCv", "SPREAD CV", PortDirection::input, PortKind::cv, 3 },
    { "sync", "SYNC", PortDirection::input, PortKind::gate, 4 },
    { "left", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::output, PortKind::audio, 1 },
    { "mono", "MONO", PortDirection::output, PortKind::audio, 2 },
    { "sub", "SUB", PortDirection::output, PortKind::audio, 3 },
};

// Fine is in cents here, so its 100 covers the same span as the 1 semitone used by the oscillators
// above; a value copied without dividing by 100 would be far off. Detune is in cents too, and the
// starting 12 is a ratio of 2 to the power 0.01, about 1.007. Voices runs from 1 to 7, so it can't
// silence the sound by reaching zero. Pulse width is kept between 0.08 and 0.92, the same distance
// from both ends, so that the pulse doesn't collapse into a constant level.
inline constexpr ParameterDescriptor swarmHelixParameters[] = {
    { "coarse", "COARSE", -36.0f, 36.0f, 0.0f, "st", false },
    { "fine", "FINE", -100.0f, 100.0f, 0.0f, "ct", false },
    { "voices", "VOICES", 1.0f, 7.0f, 5.0f, "", false },
    { "detune", "DETUNE", 0.0f, 50.0f, 12.0f, "ct", false },
    { "spread", "SPREAD", 0.0f, 1.0f, 0.72f, "", false },
    { "colour", "COLOUR", 0.0f, 1.0f, 0.28f, "", false },
    { "width", "PULSE WIDTH", 0.08f, 0.92f, 0.5f, "", false },
    { "fmDepth", "FM DEPTH", -1.0f, 1.0f, 0.15f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 61 harmonic-press
inline constexpr PortDescriptor harmonicPressPorts[] = {
    { "signal", "SIGNAL", PortDirection::input, PortKind::audio, 0 },
    { "driveCv", "DRIVE CV", PortDirection::input, PortKind::cv, 1 },
    { "symmetryCv", "SYM CV", PortDirection::input, PortKind::cv, 2 },
    { "main", "MAIN", PortDirection::output, PortKind::audio, 0 },
    { "odd", "ODD", PortDirection::output, PortKind::audio, 1 },
    { "even", "EVEN", PortDirection::output, PortKind::audio, 2 },
    { "residue", "RESIDUE", PortDirection::output, PortKind::audio, 3 },
};

// Drive is a multiplier that reaches further up than down: 0.25 is two halvings from unity and 8
// is three doublings. The odd and even levels are set apart, starting at 1 and 0.35, so the even
// part begins at about a third of the odd part. Both may be zero at once, which code that divides
// by their sum has to allow for. Mix and level come after them as separate amounts.
inline constexpr ParameterDescriptor harmonicPressParameters[] = {
    { "drive", "DRIVE", 0.25f, 8.0f, 1.0f, "x", true },
    { "symmetry", "SYMMETRY", -1.0f, 1.0f, 0.0f, "", false },
    { "oddLevel", "ODD LEVEL", 0.0f, 1.0f, 1.0f, "", false },
    { "evenLevel", "EVEN LEVEL", 0.0f, 1.0f, 0.35f, "", false },
    { "mix", "MIX", 0.0f, 1.0f, 1.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 63 raster-mill
inline constexpr PortDescriptor rasterMillPorts[] = {
    { "signal", "SIGNAL", PortDirection::input, PortKind::audio, 0 },
    { "rateCv", "RATE CV", PortDirection::input, PortKind::cv, 1 },
    { "bitsCv", "BITS CV", PortDirection::input, PortKind::cv, 2 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 3 },
    { "main", "MAIN", PortDirection::output, PortKind::audio, 0 },
    { "residue", "RESIDUE", PortDirection::output, PortKind::audio, 1 },
    { "tick", "TICK", PortDirection::output, PortKind::gate, 2 },
};

// Bits starts at 12, which in ordinary quantising means 4096 steps, and stops at 2, meaning 4
// steps, so the count never falls to a single step. Division is a factor from 1, no reduction, to
// 64. The two CV depths start at full positive depth, unlike the FM depths above that start at
// zero, so patching a CV can act at once; negative values reverse it. The ids bitsDepth and
// rateDepth leave out the Cv found in the port ids.
inline constexpr ParameterDescriptor rasterMillParameters[] = {
    { "bits", "BITS", 2.0f, 16.0f, 12.0f, "bit", false },
    { "division", "DIVISION", 1.0f, 64.0f, 4.0f, "x", true },
    { "bitsDepth", "BITS CV DEPTH", -1.0f, 1.0f, 1.0f, "", false },
    { "rateDepth", "RATE CV DEPTH", -1.0f, 1.0f, 1.0f, "", false },
    { "mix", "MIX", 0.0f, 1.0f, 1.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 66 contour-bank
inline constexpr PortDescriptor contourBankPorts[] = {
    { "gateA", "A GATE", PortDirection::input, PortKind::gate, 0 },
    { "retriggerA", "A RETRIG", PortDirection::input, PortKind::gate, 1 },
    { "gateB", "B GATE", PortDirection::input, PortKind::gate, 2 },
    { "retriggerB", "B RETRIG", PortDirection::input, PortKind::gate, 3 },
    { "gateC", "C GATE", PortDirection::input, PortKind::gate, 4 },
    { "retriggerC", "C RETRIG", PortDirection::input, PortKind::gate, 5 },
    { "gateD", "D GATE", PortDirection::input, PortKind::gate, 6 },
    { "retriggerD", "D RETRIG", PortDirection::input, PortKind::gate, 7 },
    { "envelopeA", "A ENV", PortDirection::output, PortKind::cv, 0 },
    { "inverseA", "A INV", PortDirection::output, PortKind::cv, 1 },
    { "envelopeB", "B ENV", PortDirection::output, PortKind::cv, 2 },
    { "inverseB", "B INV", PortDirection::output, PortKind::cv, 3 },
    { "envelopeC", "C ENV", PortDirection::output, PortKind::cv, 4 },
    { "inverseC", "C INV", PortDirection::output, PortKind::cv, 5 },
    { "envelopeD", "D ENV", PortDirection::output, PortKind::cv, 6 },
    { "inverseD", "D INV", PortDirection::output, PortKind::cv, 7 },
};

// Five rows per envelope, found at 5 times the envelope number plus the field: the release of D is
// 5 x 3 + 3 = 18. Sustain is a level from 0 to 1 and the other stages are times, so it has no unit
// and a false flag. Release may last 20 s, twice the limit for attack and decay, and needs its own
// clamp. The times bottom out at 0.001 s and not zero. Outputs alternate envelope and inverse, so
// envelope C is at output 4.
inline constexpr ParameterDescriptor contourBankParameters[] = {
    { "attackA", "A ATTACK", 0.001f, 10.0f, 0.02f, "s", true },
    { "decayA", "A DECAY", 0.001f, 10.0f, 0.2f, "s", true },
    { "sustainA", "A SUSTAIN", 0.0f, 1.0f, 0.72f, "", false },
    { "releaseA", "A RELEASE", 0.001f, 20.0f, 0.45f, "s", true },
    { "curveA", "A CURVE", -1.0f, 1.0f, 0.0f, "", false },
    { "attackB", "B ATTACK", 0.001f, 10.0f, 0.04f, "s", true },
    { "decayB", "B DECAY", 0.001f, 10.0f, 0.3f, "s", true },
    { "sustainB", "B SUSTAIN", 0.0f, 1.0f, 0.62f, "", false },
    { "releaseB", "B RELEASE", 0.001f, 20.0f, 0.65f, "s", true },
    { "curveB", "B CURVE", -1.0f, 1.0f, 0.1f, "", false },
    { "attackC", "C ATTACK", 0.001f, 10.0f, 0.08f, "s", true },
    { "decayC", "C DECAY", 0.001f, 10.0f, 0.45f, "s", true },
    { "sustainC", "C SUSTAIN", 0.0f, 1.0f, 0.52f, "", false },
    { "releaseC", "C RELEASE", 0.001f, 20.0f, 0.9f, "s", true },
    { "curveC", "C CURVE", -1.0f, 1.0f, -0.1f, "", false },
    { "attackD", "D ATTACK", 0.001f, 10.0f, 0.15f, "s", true },
    { "decayD", "D DECAY", 0.001f, 10.0f, 0.7f, "s", true },
    { "sustainD", "D SUSTAIN", 0.0f, 1.0f, 0.42f, "", false },
    { "releaseD", "D RELEASE", 0.001f, 20.0f, 1.2f, "s", true },
    { "curveD", "D CURVE", -1.0f, 1.0f, 0.2f, "", false },
};

// 73 spectral-delta
inline constexpr PortDescriptor spectralDeltaPorts[] = {
    { "signal", "IN", PortDirection::input, PortKind::audio, 0 },
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 1 },
    { "cutoffCv", "CUTOFF CV", PortDirection::input, PortKind::cv, 2 },
    { "spreadCv", "SPREAD CV", PortDirection::input, PortKind::cv, 3 },
    { "resonanceCv", "RES CV", PortDirection::input, PortKind::cv, 4 },
    { "ridgeA", "RIDGE A", PortDirection::output, PortKind::audio, 0 },
    { "ridgeB", "RIDGE B", PortDirection::output, PortKind::audio, 1 },
    { "ridgeC", "RIDGE C", PortDirection::output, PortKind::audio, 2 },
    { "mix", "MIX", PortDirection::output, PortKind::audio, 3 },
};

// The first id is cutoff although its label reads CENTRE, so look it up by id. Spread is a
// distance in octaves and may be zero, where there is no separation. The starting 0.72 octave is a
// factor of about 1.65, which measured up from 820 Hz comes to about 1350 Hz. Resonance excludes
// both ends, stopping at 0.05 and 0.98, while the ladder and diode filters below allow 0 to 1, so
// settings do not carry over unchanged at the extremes.
inline constexpr ParameterDescriptor spectralDeltaParameters[] = {
    { "cutoff", "CENTRE", 20.0f, 12000.0f, 820.0f, "Hz", true },
    { "spread", "SPREAD", 0.0f, 3.0f, 0.72f, "oct", false },
    { "resonance", "RESONANCE", 0.05f, 0.98f, 0.58f, "", false },
    { "tilt", "SPECTRAL TILT", -1.0f, 1.0f, 0.0f, "", false },
    { "drive", "DRIVE", 0.0f, 1.0f, 0.18f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.82f, "", false },
};

// 76 alloy-swarm
inline constexpr PortDescriptor alloySwarmPorts[] = {
    { "trigger", "TRIGGER", PortDirection::input, PortKind::gate, 0 },
    { "accent", "ACCENT", PortDirection::input, PortKind::cv, 1 },
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 2 },
    { "spreadCv", "SPREAD CV", PortDirection::input, PortKind::cv, 3 },
    { "decayCv", "DECAY CV", PortDirection::input, PortKind::cv, 4 },
    { "choke", "CHOKE", PortDirection::input, PortKind::gate, 5 },
    { "main", "MAIN", PortDirection::output, PortKind::audio, 0 },
    { "metal", "METAL", PortDirection::output, PortKind::audio, 1 },
    { "noise", "NOISE", PortDirection::output, PortKind::audio, 2 },
    { "end", "END", PortDirection::output, PortKind::gate, 3 },
};

// Pitch is in hertz over a ratio of 30, and its id is shared with the V/OCT input; noise is
// likewise both a parameter and an output. The id inharmonicity is shown under the label ALLOY.
// Spread is a bare amount from 0 to 1, so it must not be read as the octaves of spectral-delta.
// Decay is a time and damping is an amount with no unit, two separate rows, of which only decay
// has a CV input.
inline constexpr ParameterDescriptor alloySwarmParameters[] = {
    { "pitch", "PITCH", 80.0f, 2400.0f, 420.0f, "Hz", true },
    { "spread", "SPREAD", 0.0f, 1.0f, 0.43f, "", false },
    { "inharmonicity", "ALLOY", 0.0f, 1.0f, 0.58f, "", false },
    { "strike", "STRIKE", 0.0f, 1.0f, 0.46f, "", false },
    { "decay", "DECAY", 0.015f, 6.0f, 0.72f, "s", true },
    { "damping", "DAMPING", 0.0f, 1.0f, 0.38f, "", false },
    { "noise", "NOISE", 0.0f, 1.0f, 0.24f, "", false },
    { "drive", "DRIVE", 0.0f, 1.0f, 0.12f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 77 undertone-array
inline constexpr PortDescriptor undertoneArrayPorts[] = {
    { "signal", "SIGNAL", PortDirection::input, PortKind::audio, 0 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 1 },
    { "thresholdCv", "THRESH CV", PortDirection::input, PortKind::cv, 2 },
    { "divide2", "/2", PortDirection::output, PortKind::audio, 0 },
    { "divide3", "/3", PortDirection::output, PortKind::audio, 1 },
    { "divide4", "/4", PortDirection::output, PortKind::audio, 2 },
    { "divide5", "/5", PortDirection::output, PortKind::audio, 3 },
    { "mix", "MIX", PortDirection::output, PortKind::audio, 4 },
    { "edge", "EDGE", PortDirection::output, PortKind::gate, 5 },
};

// Hysteresis can't be set to zero: at least 0.01 V remains, so a signal hovering at the threshold
// still has a gap to cross between switching states. The level ids carry the divisor, which is
// also their row number, so level3 is row 3, while the matching output is two lower, divide3 at
// output 1. At the start the weights add up to 0.8 + 0.55 + 0.35 + 0.2 + 0.15 = 2.05, and 0.75 of
// that is still about 1.54, so a plain sum can exceed one full-scale input.
inline constexpr ParameterDescriptor undertoneArrayParameters[] = {
    { "threshold", "THRESHOLD", -5.0f, 5.0f, 0.0f, "V", false },
    { "hysteresis", "HYSTERESIS", 0.01f, 2.0f, 0.12f, "V", true },
    { "level2", "/2 LEVEL", 0.0f, 1.0f, 0.8f, "", false },
    { "level3", "/3 LEVEL", 0.0f, 1.0f, 0.55f, "", false },
    { "level4", "/4 LEVEL", 0.0f, 1.0f, 0.35f, "", false },
    { "level5", "/5 LEVEL", 0.0f, 1.0f, 0.2f, "", false },
    { "dry", "DRY", 0.0f, 1.0f, 0.15f, "", false },
    { "level", "MIX LEVEL", 0.0f, 1.0f, 0.75f, "", false },
};

// 78 phase-canopy
inline constexpr PortDescriptor phaseCanopyPorts[] = {
    { "left", "LEFT", PortDirection::input, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::input, PortKind::audio, 1 },
    { "rateCv", "RATE CV", PortDirection::input, PortKind::cv, 2 },
    { "depthCv", "DEPTH CV", PortDirection::input, PortKind::cv, 3 },
    { "feedbackCv", "FDBK CV", PortDirection::input, PortKind::cv, 4 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 5 },
    { "leftOut", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "rightOut", "RIGHT", PortDirection::output, PortKind::audio, 1 },
    { "wet", "WET", PortDirection::output, PortKind::audio, 2 },
};

inline constexpr ParameterDescriptor phaseCanopyParameters[] = {
    { "rate", "RATE", 0.01f, 20.0f, 0.32f, "Hz", true },
    { "depth", "DEPTH", 0.0f, 1.0f, 0.72f, "", false },
    { "centre", "CENTRE", 80.0f, 4000.0f, 720.0f, "Hz", true },
    { "span", "SPAN", 0.0f, 4.0f, 2.2f, "oct", false },
    { "feedback", "FEEDBACK", -0.95f, 0.95f, 0.28f, "", false },
    { "mix", "MIX", 0.0f, 1.0f, 0.5f, "", false },
    { "stereo", "STEREO", 0.0f, 1.0f, 0.42f, "", false },
    { "stages", "STAGES", 1.0f, 6.0f, 6.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.85f, "", false },
};

// 79 tone-horizon
inline constexpr PortDescriptor toneHorizonPorts[] = {
    { "left", "LEFT", PortDirection::input, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::input, PortKind::audio, 1 },
    { "tiltCv", "TILT CV", PortDirection::input, PortKind::cv, 2 },
    { "pivotCv", "PIVOT CV", PortDirection::input, PortKind::cv, 3 },
    { "driveCv", "DRIVE CV", PortDirection::input, PortKind::cv, 4 },
    { "leftOut", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "rightOut", "RIGHT", PortDirection::output, PortKind::audio, 1 },
    { "low", "LOW", PortDirection::output, PortKind::audio, 2 },
    { "high", "HIGH", PortDirection::output, PortKind::audio, 3 },
};

// Tilt is in decibels, already a logarithmic measure, and needs negative values, hence the false
// flag; 12 dB is an amplitude factor of about 4, and 0 dB is flat. Pivot spans two decades with
// 800 Hz as the midpoint by ratio, so the starting 1000 Hz lies a little above it. Stereo tilt is
// a plain signed amount and not decibels, so it has to be scaled before it is combined with tilt.
// It has no CV input, unlike tilt, pivot and drive.
inline constexpr ParameterDescriptor toneHorizonParameters[] = {
    { "pivot", "PIVOT", 80.0f, 8000.0f, 1000.0f, "Hz", true },
    { "tilt", "TILT", -12.0f, 12.0f, 0.0f, "dB", false },
    { "stereoTilt", "STEREO TILT", -1.0f, 1.0f, 0.0f, "", false },
    { "drive", "DRIVE", 0.0f, 1.0f, 0.1f, "", false },
    { "mix", "MIX", 0.0f, 1.0f, 1.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.85f, "", false },
};

// 80 ladder-orvek
inline constexpr PortDescriptor ladderOrvekPorts[] = {
    { "audio", "IN", PortDirection::input, PortKind::audio, 0 },
    { "cutoffCv", "CUTOFF CV", PortDirection::input, PortKind::cv, 1 },
    { "resonanceCv", "RES CV", PortDirection::input, PortKind::cv, 2 },
    { "driveCv", "DRIVE CV", PortDirection::input, PortKind::cv, 3 },
    { "twoPole", "LP 2", PortDirection::output, PortKind::audio, 0 },
    { "fourPole", "LP 4", PortDirection::output, PortKind::audio, 1 },
    { "saturated", "SAT", PortDirection::output, PortKind::audio, 2 },
};

// Cutoff covers three decades, close to ten octaves, with the same limits as the two filters that
// follow. CV depth is signed and in octaves: one octave up from 1200 Hz is 2400 Hz, two is 4800,
// and a negative depth turns the movement round. Near the top such movement leaves the range,
// since 20000 Hz plus an octave is 40000, so the limits here bound the panel value and not the
// modulated one. No V/OCT port exists, leaving the cutoff CV as the frequency input.
inline constexpr ParameterDescriptor ladderOrvekParameters[] = {
    { "cutoff", "CUTOFF", 20.0f, 20000.0f, 1200.0f, "Hz", true },
    { "resonance", "RESONANCE", 0.0f, 1.0f, 0.35f, "", false },
    { "drive", "DRIVE", 0.0f, 1.0f, 0.2f, "", false },
    { "cvDepth", "CV DEPTH", -2.0f, 2.0f, 1.0f, "oct", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.85f, "", false },
};

// 81 diode-ridge
inline constexpr PortDescriptor diodeRidgePorts[] = {
    { "audio", "IN", PortDirection::input, PortKind::audio, 0 },
    { "cutoffCv", "CUTOFF CV", PortDirection::input, PortKind::cv, 1 },
    { "resonanceCv", "RES CV", PortDirection::input, PortKind::cv, 2 },
    { "characterCv", "CHAR CV", PortDirection::input, PortKind::cv, 3 },
    { "lowpass", "LP", PortDirection::output, PortKind::audio, 0 },
    { "bandpass", "BP", PortDirection::output, PortKind::audio, 1 },
    { "highpass", "HP", PortDirection::output, PortKind::audio, 2 },
};

// Character is signed and starts slightly positive at 0.15, so zero is the middle of the range but
// not the starting state. It has its own CV input, whereas drive, which has one on ladder-orvek,
// has none here. The cutoff limits, resonance range and CV depth are the same as in that filter,
// so a cutoff of 900 Hz moved by the starting depth of one octave is 1800 Hz.
inline constexpr ParameterDescriptor diodeRidgeParameters[] = {
    { "cutoff", "CUTOFF", 20.0f, 20000.0f, 900.0f, "Hz", true },
    { "resonance", "RESONANCE", 0.0f, 1.0f, 0.3f, "", false },
    { "drive", "DRIVE", 0.0f, 1.0f, 0.3f, "", false },
    { "character", "CHARACTER", -1.0f, 1.0f, 0.15f, "", false },
    { "cvDepth", "CV DEPTH", -2.0f, 2.0f, 1.0f, "oct", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.85f, "", false },
};

// 82 twin-morph
inline constexpr PortDescriptor twinMorphPorts[] = {
    { "audio", "IN", PortDirection::input, PortKind::audio, 0 },
    { "cutoffCv", "CUTOFF CV", PortDirection::input, PortKind::cv, 1 },
    { "morphCv", "MORPH CV", PortDirection::input, PortKind::cv, 2 },
    { "spreadCv", "SPREAD CV", PortDirection::input, PortKind::cv, 3 },
    { "left", "A", PortDirection::output, PortKind::audio, 0 },
    { "right", "B", PortDirection::output, PortKind::audio, 1 },
    { "mix", "MIX", PortDirection::output, PortKind::audio, 2 },
};

// Morph runs between two ends at 0 and 1, starting a quarter of the way along. Spread is in
// octaves and never negative, so it gives a distance without a direction; the starting 0.6 is a
// factor of about 1.52, which from 1500 Hz reaches about 2274 Hz. CV depth is also in octaves, so
// the two can be added before converting to a ratio. The outputs have the ids left and right
// although their labels are A and B.
inline constexpr ParameterDescriptor twinMorphParameters[] = {
    { "cutoff", "CUTOFF", 20.0f, 20000.0f, 1500.0f, "Hz", true },
    { "resonance", "RESONANCE", 0.0f, 1.0f, 0.3f, "", false },
    { "morph", "MORPH", 0.0f, 1.0f, 0.25f, "", false },
    { "spread", "SPREAD", 0.0f, 3.0f, 0.6f, "oct", false },
    { "drive", "DRIVE", 0.0f, 1.0f, 0.1f, "", false },
    { "cvDepth", "CV DEPTH", -2.0f, 2.0f, 1.0f, "oct", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.85f, "", false },
};

// 83 formant-chamber
inline constexpr PortDescriptor formantChamberPorts[] = {
    { "audio", "IN", PortDirection::input, PortKind::audio, 0 },
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 1 },
    { "vowelCv", "VOWEL CV", PortDirection::input, PortKind::cv, 2 },
    { "focusCv", "FOCUS CV", PortDirection::input, PortKind::cv, 3 },
    { "formant", "FORMANT", PortDirection::output, PortKind::audio, 0 },
    { "odd", "ODD", PortDirection::output, PortKind::audio, 1 },
    { "even", "EVEN", PortDirection::output, PortKind::audio, 2 },
};

// Root spans exactly three octaves, 55 to 440 Hz, and starts one octave above the bottom. Vowel
// has five whole positions from 0 to 4, the last of which has no position above it, so blending
// with the next one needs a guard at 4. Spread is a factor reaching 0.45 either side of 1, not an
// octave distance as in twin-morph, so 1 is its neutral value and not 0. Pitch depth is signed,
// and at zero the V/OCT input has nothing to scale.
inline constexpr ParameterDescriptor formantChamberParameters[] = {
    { "root", "ROOT", 55.0f, 440.0f, 110.0f, "Hz", true },
    { "vowel", "VOWEL", 0.0f, 4.0f, 0.0f, "", false },
    { "focus", "FOCUS", 0.05f, 0.98f, 0.72f, "", false },
    { "spread", "SPREAD", 0.55f, 1.45f, 1.0f, "", false },
    { "drive", "DRIVE", 0.0f, 1.0f, 0.15f, "", false },
    { "pitchDepth", "PITCH DEPTH", -2.0f, 2.0f, 1.0f, "oct", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.85f, "", false },
};

// 86 curve-atelier
inline constexpr PortDescriptor curveAtelierPorts[] = {
    { "reset", "RESET", PortDirection::input, PortKind::gate, 0 },
    { "triggerA", "A TRIG", PortDirection::input, PortKind::gate, 1 },
    { "timeA", "A TIME CV", PortDirection::input, PortKind::cv, 2 },
    { "warpA", "A WARP CV", PortDirection::input, PortKind::cv, 3 },
    { "triggerB", "B TRIG", PortDirection::input, PortKind::gate, 4 },
    { "timeB", "B TIME CV", PortDirection::input, PortKind::cv, 5 },
    { "warpB", "B WARP CV", PortDirection::input, PortKind::cv, 6 },
    { "triggerC", "C TRIG", PortDirection::input, PortKind::gate, 7 },
    { "timeC", "C TIME CV", PortDirection::input, PortKind::cv, 8 },
    { "warpC", "C WARP CV", PortDirection::input, PortKind::cv, 9 },
    { "triggerD", "D TRIG", PortDirection::input, PortKind::gate, 10 },
    { "timeD", "D TIME CV", PortDirection::input, PortKind::cv, 11 },
    { "warpD", "D WARP CV", PortDirection::input, PortKind::cv, 12 },
    { "envA", "A ENV", PortDirection::output, PortKind::cv, 0 },
    { "envB", "B ENV", PortDirection::output, PortKind::cv, 1 },
    { "envC", "C ENV", PortDirection::output, PortKind::cv, 2 },
    { "envD", "D ENV", PortDirection::output, PortKind::cv, 3 },
    { "inverseA", "A INV", PortDirection::output, PortKind::cv, 4 },
    { "inverseB", "B INV", PortDirection::output, PortKind::cv, 5 },
    { "inverseC", "C INV", PortDirection::output, PortKind::cv, 6 },
    { "inverseD", "D INV", PortDirection::output, PortKind::cv, 7 },
    { "endA", "A END", PortDirection::output, PortKind::gate, 8 },
    { "endB", "B END", PortDirection::output, PortKind::gate, 9 },
    { "endC", "C END", PortDirection::output, PortKind::gate, 10 },
    { "endD", "D END", PortDirection::output, PortKind::gate, 11 },
};

// Six rows per lane, found at 6 times the lane number plus the field: the level of D is 6 x 3 + 4
// = 22. Inputs start with a shared reset and then take three per lane, while outputs are grouped
// by function, so C has its envelope at 2, inverse at 6 and end at 10. Time covers a ratio of
// 60000, which a linear control could hardly resolve at the short end. Shapes are eight whole
// values, with lanes starting on 0 to 3, and cycle is off at 0. The ids timeA and warpA also name
// ports.
inline constexpr ParameterDescriptor curveAtelierParameters[] = {
    { "timeA", "A TIME", 0.002f, 120.0f, 1.0f, "s", true },
    { "shapeA", "A SHAPE", 0.0f, 7.0f, 0.0f, "", false },
    { "warpA", "A WARP", -1.0f, 1.0f, 0.0f, "", false },
    { "bendA", "A BEND", -1.0f, 1.0f, 0.0f, "", false },
    { "levelA", "A LEVEL", 0.0f, 10.0f, 10.0f, "V", false },
    { "cycleA", "A CYCLE", 0.0f, 1.0f, 0.0f, "", false },
    { "timeB", "B TIME", 0.002f, 120.0f, 1.5f, "s", true },
    { "shapeB", "B SHAPE", 0.0f, 7.0f, 1.0f, "", false },
    { "warpB", "B WARP", -1.0f, 1.0f, 0.0f, "", false },
    { "bendB", "B BEND", -1.0f, 1.0f, 0.0f, "", false },
    { "levelB", "B LEVEL", 0.0f, 10.0f, 10.0f, "V", false },
    { "cycleB", "B CYCLE", 0.0f, 1.0f, 0.0f, "", false },
    { "timeC", "C TIME", 0.002f, 120.0f, 2.0f, "s", true },
    { "shapeC", "C SHAPE", 0.0f, 7.0f, 2.0f, "", false },
    { "warpC", "C WARP", -1.0f, 1.0f, 0.0f, "", false },
    { "bendC", "C BEND", -1.0f, 1.0f, 0.0f, "", false },
    { "levelC", "C LEVEL", 0.0f, 10.0f, 10.0f, "V", false },
    { "cycleC", "C CYCLE", 0.0f, 1.0f, 0.0f, "", false },
    { "timeD", "D TIME", 0.002f, 120.0f, 0.5f, "s", true },
    { "shapeD", "D SHAPE", 0.0f, 7.0f, 3.0f, "", false },
    { "warpD", "D WARP", -1.0f, 1.0f, 0.0f, "", false },
    { "bendD", "D BEND", -1.0f, 1.0f, 0.0f, "", false },
    { "levelD", "D LEVEL", 0.0f, 10.0f, 10.0f, "V", false },
    { "cycleD", "D CYCLE", 0.0f, 1.0f, 0.0f, "", false },
};

// 87 impulse-terrain
inline constexpr PortDescriptor impulseTerrainPorts[] = {
    { "trigger", "TRIGGER", PortDirection::input, PortKind::gate, 0 },
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 1 },
    { "accent", "ACCENT", PortDirection::input, PortKind::cv, 2 },
    { "choke", "CHOKE", PortDirection::input, PortKind::gate, 3 },
    { "xCv", "X CV", PortDirection::input, PortKind::cv, 4 },
    { "yCv", "Y CV", PortDirection::input, PortKind::cv, 5 },
    { "ampTimeCv", "AMP TIME CV", PortDirection::input, PortKind::cv, 6 },
    { "toneTimeCv", "TONE TIME CV", PortDirection::input, PortKind::cv, 7 },
    { "motionCv", "MOTION CV", PortDirection::input, PortKind::cv, 8 },
    { "left", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::output, PortKind::audio, 1 },
    { "raw", "RAW", PortDirection::output, PortKind::audio, 2 },
    { "amp", "AMP ENV", PortDirection::output, PortKind::cv, 3 },
    { "tone", "TONE ENV", PortDirection::output, PortKind::cv, 4 },
    { "end", "END", PortDirection::output, PortKind::gate, 5 },
};

// The units here are spelled cent and semi, where earlier tables use ct and st, so code that
// compares unit text has to accept both. Amp rise has no unit and ends at 0.6, so it is not a time
// in seconds like amp time. Sweep starts at 4 semitones, a factor of about 1.26, an interval that
// takes 110 Hz to about 139 Hz. The depths are signed and start with opposite signs. Mode comes
// last, after level, and holds three whole values from 0 to 2.
inline constexpr ParameterDescriptor impulseTerrainParameters[] = {
    { "frequency", "FREQUENCY", 20.0f, 4000.0f, 110.0f, "Hz", true },
    { "fine", "FINE", -100.0f, 100.0f, 0.0f, "cent", false },
    { "x", "TERRAIN X", 0.0f, 1.0f, 0.32f, "", false },
    { "y", "TERRAIN Y", 0.0f, 1.0f, 0.46f, "", false },
    { "ampTime", "AMP TIME", 0.003f, 12.0f, 0.35f, "s", true },
    { "ampRise", "AMP RISE", 0.01f, 0.6f, 0.08f, "", false },
    { "ampCurve", "AMP CURVE", -1.0f, 1.0f, 0.15f, "", false },
    { "toneTime", "TONE TIME", 0.003f, 20.0f, 0.72f, "s", true },
    { "toneCurve", "TONE CURVE", -1.0f, 1.0f, -0.15f, "", false },
    { "motion", "MOTION", -1.0f, 1.0f, 0.4f, "", false },
    { "xDepth", "X DEPTH", -1.0f, 1.0f, 0.55f, "", false },
    { "yDepth", "Y DEPTH", -1.0f, 1.0f, -0.35f, "", false },
    { "travel", "PHASE TRAVEL", 0.0f, 1.0f, 0.6f, "", false },
    { "width", "WIDTH", 0.0f, 1.0f, 0.75f, "", false },
    { "sweep", "PITCH SWEEP", -24.0f, 24.0f, 4.0f, "semi", false },
    { "accent", "ACCENT", 0.0f, 1.0f, 0.7f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
    { "mode", "MODE", 0.0f, 2.0f, 0.0f, "", false },
};

// 88 sideband-weave
inline constexpr PortDescriptor sidebandWeavePorts[] = {
    { "left", "LEFT", PortDirection::input, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::input, PortKind::audio, 1 },
    { "shiftCv", "SHIFT CV", PortDirection::input, PortKind::cv, 2 },
    { "spreadCv", "SPREAD CV", PortDirection::input, PortKind::cv, 3 },
    { "regenCv", "REGEN CV", PortDirection::input, PortKind::cv, 4 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 5 },
    { "leftPlus", "PLUS L", PortDirection::output, PortKind::audio, 0 },
    { "rightPlus", "PLUS R", PortDirection::output, PortKind::audio, 1 },
    { "leftMinus", "MINUS L", PortDirection::output, PortKind::audio, 2 },
    { "rightMinus", "MINUS R", PortDirection::output, PortKind::audio, 3 },
};

// Shift, fine and spread are in hertz and are added, not multiplied, so they cross zero and carry
// a false flag; only damping, which stays positive, has a true one. CV depth is in hertz per volt:
// at the starting 100, an input of 5 V adds 500 Hz, and with the 30 Hz shift that gives 530. At
// full depth the same 5 V adds 2000 Hz, so the total can pass the limit of the shift row.
// Regeneration is signed and stays within 0.85, under unity.
inline constexpr ParameterDescriptor sidebandWeaveParameters[] = {
    { "shift", "SHIFT", -2000.0f, 2000.0f, 30.0f, "Hz", false },
    { "fine", "FINE", -10.0f, 10.0f, 0.0f, "Hz", false },
    { "spread", "SPREAD", -250.0f, 250.0f, 2.0f, "Hz", false },
    { "shiftCvDepth", "SHIFT CV", -400.0f, 400.0f, 100.0f, "Hz/V", false },
    { "regeneration", "REGEN", -0.85f, 0.85f, 0.0f, "", false },
    { "damping", "DAMP", 200.0f, 16000.0f, 8000.0f, "Hz", true },
    { "mix", "MIX", 0.0f, 1.0f, 1.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 89 memory-terrace
inline constexpr PortDescriptor memoryTerracePorts[] = {
    { "signal", "SIGNAL", PortDirection::input, PortKind::cv, 0 },
    { "clock", "WRITE", PortDirection::input, PortKind::gate, 1 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 2 },
    { "readCv", "READ CV", PortDirection::input, PortKind::cv, 3 },
    { "freeze", "FREEZE", PortDirection::input, PortKind::gate, 4 },
    { "clear", "CLEAR", PortDirection::input, PortKind::gate, 5 },
    { "cellA", "CELL A", PortDirection::output, PortKind::cv, 0 },
    { "cellB", "CELL B", PortDirection::output, PortKind::cv, 1 },
    { "cellC", "CELL C", PortDirection::output, PortKind::cv, 2 },
    { "cellD", "CELL D", PortDirection::output, PortKind::cv, 3 },
    { "cellE", "CELL E", PortDirection::output, PortKind::cv, 4 },
    { "cellF", "CELL F", PortDirection::output, PortKind::cv, 5 },
    { "cellG", "CELL G", PortDirection::output, PortKind::cv, 6 },
    { "cellH", "CELL H", PortDirection::output, PortKind::cv, 7 },
    { "read", "READ", PortDirection::output, PortKind::cv, 8 },
    { "wrap", "WRAP", PortDirection::output, PortKind::gate, 9 },
};

// Cells are numbered from 1 to 8 while the cell outputs start at index 0, so cell n is at output n
// - 1. First and length are limited separately, so together they can pass the end: first 6 with
// length 5 counts up to 10. Read CV depth is in cells per volt, so at 1 a 3 V input moves from
// cell 1 to cell 4. Glide is a time per 10 V: at 0.5 s, a 2 V change takes 0.1 s, and zero means
// no glide. Gain is applied in either polarity.
inline constexpr ParameterDescriptor memoryTerraceParameters[] = {
    { "readPosition", "READ CELL", 1.0f, 8.0f, 1.0f, "", false },
    { "writeFirst", "WRITE FIRST", 1.0f, 8.0f, 1.0f, "", false },
    { "writeLength", "WRITE LENGTH", 1.0f, 8.0f, 8.0f, "", false },
    { "writeMode", "WRITE MODE", 0.0f, 1.0f, 0.0f, "", false },
    { "readCvDepth", "READ CV", -2.0f, 2.0f, 1.0f, "cell/V", false },
    { "glide", "GLIDE /10V", 0.0f, 2.0f, 0.0f, "s", false },
    { "readGain", "READ GAIN", -2.0f, 2.0f, 1.0f, "", false },
    { "readOffset", "READ OFFSET", -5.0f, 5.0f, 0.0f, "V", false },
};

} // namespace vemla::orvek::catalogue
