/*
 * Constant data states which ports and knobs each module type in the hosted pools has; nothing
 * here computes or holds state. Types come in pairs of arrays, ports first and parameters second,
 * joined only by the common name stem. Input and output indexes each start at 0 and follow row
 * order, while a parameter is known by its id or its place in the array. Ids and labels may
 * differ, and labels may repeat within a type, so the id is the dependable key. Every logarithmic
 * row here has a minimum above 0, which that scale requires.
 */
#pragma once
// Ports and parameters of the module types processed in the hosted pools.

#include "../ModuleCatalogue.h"

namespace vemla::orvek::catalogue
{

// 11 spectrum-voice
inline constexpr PortDescriptor spectrumVoicePorts[] = {
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 0 },
    { "engineCv", "ENGINE", PortDirection::input, PortKind::cv, 1 },
    { "frequencyCv", "FM", PortDirection::input, PortKind::cv, 2 },
    { "harmonicsCv", "HARM", PortDirection::input, PortKind::cv, 3 },
    { "timbreCv", "TIMBRE", PortDirection::input, PortKind::cv, 4 },
    { "morphCv", "MORPH", PortDirection::input, PortKind::cv, 5 },
    { "trigger", "TRIG", PortDirection::input, PortKind::gate, 6 },
    { "levelCv", "LEVEL", PortDirection::input, PortKind::cv, 7 },
    { "main", "MAIN", PortDirection::output, PortKind::audio, 0 },
    { "aux", "AUX", PortDirection::output, PortKind::audio, 1 },
};

// Engine is a choice numbered from 0, so 0 to 23 makes 24 values, held in a float. The three
// amount rows are bipolar and start at 0; they pair with the inputs "frequencyCv" (labelled FM),
// "timbreCv" and "morphCv". The inputs for engine, harmonics and level have no amount row of their
// own. Coarse and fine are both in semitones and add up to at most 49 st either way. The tone row
// is spelled "colour", and a lookup by id must use that spelling.
inline constexpr ParameterDescriptor spectrumVoiceParameters[] = {
    { "engine", "ENGINE", 0.0f, 23.0f, 0.0f, "", false },
    { "coarse", "COARSE", -48.0f, 48.0f, 0.0f, "st", false },
    { "fine", "FINE", -1.0f, 1.0f, 0.0f, "st", false },
    { "harmonics", "HARMONICS", 0.0f, 1.0f, 0.5f, "", false },
    { "timbre", "TIMBRE", 0.0f, 1.0f, 0.5f, "", false },
    { "morph", "MORPH", 0.0f, 1.0f, 0.5f, "", false },
    { "fmAmount", "FM AMOUNT", -1.0f, 1.0f, 0.0f, "", false },
    { "timbreAmount", "TIMBRE MOD", -1.0f, 1.0f, 0.0f, "", false },
    { "morphAmount", "MORPH MOD", -1.0f, 1.0f, 0.0f, "", false },
    { "decay", "DECAY", 0.0f, 1.0f, 0.5f, "", false },
    { "colour", "COLOUR", 0.0f, 1.0f, 0.5f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 12 resonant-body
inline constexpr PortDescriptor resonantBodyPorts[] = {
    { "audio", "IN", PortDirection::input, PortKind::audio, 0 },
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 1 },
    { "fm", "FM", PortDirection::input, PortKind::cv, 2 },
    { "strum", "STRUM", PortDirection::input, PortKind::gate, 3 },
    { "structureCv", "STRUCT", PortDirection::input, PortKind::cv, 4 },
    { "brightnessCv", "BRIGHT", PortDirection::input, PortKind::cv, 5 },
    { "dampingCv", "DAMP", PortDirection::input, PortKind::cv, 6 },
    { "positionCv", "POSITION", PortDirection::input, PortKind::cv, 7 },
    { "main", "ODD", PortDirection::output, PortKind::audio, 0 },
    { "aux", "EVEN", PortDirection::output, PortKind::audio, 1 },
};

// Model is numbered from 0 and has six values, while polyphony is a count and therefore starts at
// 1. Only the FM input has an amount row; structure, brightness, damping and position each have a
// CV input but no depth to go with it. The exciter starts at 1, the upper end of its range, unlike
// most 0 to 1 switches in these tables. The outputs keep the ids "main" and "aux" although the
// panel calls them ODD and EVEN, so code that looks for the labels will not find those ids.
inline constexpr ParameterDescriptor resonantBodyParameters[] = {
    { "model", "MODEL", 0.0f, 5.0f, 0.0f, "", false },
    { "polyphony", "POLYPHONY", 1.0f, 4.0f, 1.0f, "", false },
    { "coarse", "COARSE", -48.0f, 48.0f, 0.0f, "st", false },
    { "fine", "FINE", -1.0f, 1.0f, 0.0f, "st", false },
    { "structure", "STRUCTURE", 0.0f, 1.0f, 0.35f, "", false },
    { "brightness", "BRIGHTNESS", 0.0f, 1.0f, 0.55f, "", false },
    { "damping", "DAMPING", 0.0f, 1.0f, 0.65f, "", false },
    { "position", "POSITION", 0.0f, 1.0f, 0.5f, "", false },
    { "fmAmount", "FM AMOUNT", -1.0f, 1.0f, 0.0f, "", false },
    { "internalExciter", "EXCITER", 0.0f, 1.0f, 1.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 13 particle-loom
inline constexpr PortDescriptor particleLoomPorts[] = {
    { "left", "IN L", PortDirection::input, PortKind::audio, 0 },
    { "right", "IN R", PortDirection::input, PortKind::audio, 1 },
    { "timeCv", "TIME", PortDirection::input, PortKind::cv, 2 },
    { "sizeCv", "SIZE", PortDirection::input, PortKind::cv, 3 },
    { "shapeCv", "SHAPE", PortDirection::input, PortKind::cv, 4 },
    { "pitchCv", "PITCH", PortDirection::input, PortKind::cv, 5 },
    { "densityCv", "DENSITY", PortDirection::input, PortKind::cv, 6 },
    { "freeze", "FREEZE", PortDirection::input, PortKind::gate, 7 },
    { "left", "OUT L", PortDirection::output, PortKind::audio, 0 },
    { "right", "OUT R", PortDirection::output, PortKind::audio, 1 },
};

// Media starts at 3, the last of its four values, so a reset to 0 is not the same as a reset to
// the default. Two ids differ from their labels: "mix" is shown as DRY / WET and "reverb" as
// SPACE. The spreads are bipolar and rest at 0. Freeze exists only as a gate input, with no row
// here. The ports reuse "left" and "right" for inputs and outputs, both at indexes 0 and 1, so
// neither id nor index identifies a port without its direction.
inline constexpr ParameterDescriptor particleLoomParameters[] = {
    { "media", "MEDIA", 0.0f, 3.0f, 3.0f, "", false },
    { "time", "TIME", 0.0f, 1.0f, 0.18f, "", false },
    { "size", "SIZE", 0.0f, 1.0f, 0.62f, "", false },
    { "shape", "SHAPE", 0.0f, 1.0f, 0.35f, "", false },
    { "pitch", "PITCH", -48.0f, 48.0f, 0.0f, "st", false },
    { "density", "DENSITY", 0.0f, 1.0f, 0.58f, "", false },
    { "feedback", "FEEDBACK", 0.0f, 1.0f, 0.12f, "", false },
    { "mix", "DRY / WET", 0.0f, 1.0f, 0.9f, "", false },
    { "reverb", "SPACE", 0.0f, 1.0f, 0.12f, "", false },
    { "timeSpread", "TIME SPREAD", -1.0f, 1.0f, 0.0f, "", false },
    { "pitchSpread", "PITCH SPREAD", -1.0f, 1.0f, 0.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 14 tidal-function
inline constexpr PortDescriptor tidalFunctionPorts[] = {
    { "trigger", "TRIGGER", PortDirection::input, PortKind::gate, 0 },
    { "clock", "CLOCK", PortDirection::input, PortKind::gate, 1 },
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 2 },
    { "slopeCv", "SLOPE", PortDirection::input, PortKind::cv, 3 },
    { "shapeCv", "SHAPE", PortDirection::input, PortKind::cv, 4 },
    { "smoothCv", "SMOOTH", PortDirection::input, PortKind::cv, 5 },
    { "shiftCv", "SHIFT", PortDirection::input, PortKind::cv, 6 },
    { "levelCv", "LEVEL", PortDirection::input, PortKind::cv, 7 },
    { "out1", "OUT 1", PortDirection::output, PortKind::cv, 0 },
    { "out2", "OUT 2", PortDirection::output, PortKind::cv, 1 },
    { "out3", "OUT 3", PortDirection::output, PortKind::cv, 2 },
    { "out4", "OUT 4", PortDirection::output, PortKind::cv, 3 },
};

// Rate spans 0.01 to 12000 Hz, a factor of 1.2 million or a little over 20 octaves, which a linear
// knob could not cover usefully. On a logarithmic one the default of 1 Hz sits at ln(100) /
// ln(1200000), about 0.33 of the travel. Clock ratio is a position from 0 to 16 with the default 8
// in the middle, so it has 17 values. Pitch amount is a factor from -2 to 2: 1 leaves the V/OCT
// input as it is, 0 ignores it and -1 reverses it.
inline constexpr ParameterDescriptor tidalFunctionParameters[] = {
    { "mode", "MODE", 0.0f, 2.0f, 1.0f, "", false },
    { "outputMode", "OUTPUT MODE", 0.0f, 3.0f, 2.0f, "", false },
    { "range", "RANGE", 0.0f, 1.0f, 0.0f, "", false },
    { "rate", "RATE", 0.01f, 12000.0f, 1.0f, "Hz", true },
    { "slope", "SLOPE", 0.0f, 1.0f, 0.5f, "", false },
    { "shape", "SHAPE", 0.0f, 1.0f, 0.5f, "", false },
    { "smoothness", "SMOOTHNESS", 0.0f, 1.0f, 0.5f, "", false },
    { "shift", "SHIFT", 0.0f, 1.0f, 0.5f, "", false },
    { "pitchAmount", "V/OCT AMOUNT", -2.0f, 2.0f, 1.0f, "", false },
    { "clockRatio", "CLOCK RATIO", 0.0f, 16.0f, 8.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 15 chance-garden
inline constexpr PortDescriptor chanceGardenPorts[] = {
    { "tClock", "T CLOCK", PortDirection::input, PortKind::gate, 0 },
    { "xClock", "X CLOCK", PortDirection::input, PortKind::gate, 1 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 2 },
    { "rateCv", "RATE", PortDirection::input, PortKind::cv, 3 },
    { "biasCv", "BIAS", PortDirection::input, PortKind::cv, 4 },
    { "jitterCv", "JITTER", PortDirection::input, PortKind::cv, 5 },
    { "spreadCv", "SPREAD", PortDirection::input, PortKind::cv, 6 },
    { "stepsCv", "STEPS", PortDirection::input, PortKind::cv, 7 },
    { "t1", "T 1", PortDirection::output, PortKind::gate, 0 },
    { "t2", "T 2", PortDirection::output, PortKind::gate, 1 },
    { "t3", "T 3", PortDirection::output, PortKind::gate, 2 },
    { "x1", "X 1", PortDirection::output, PortKind::pitch, 3 },
    { "x2", "X 2", PortDirection::output, PortKind::pitch, 4 },
    { "x3", "X 3", PortDirection::output, PortKind::pitch, 5 },
    { "y", "Y", PortDirection::output, PortKind::cv, 6 },
};

// Rate is in semitones and not in hertz, so it is already a logarithmic quantity and its flag
// stays false. Twelve semitones double a rate, which makes the limits of 48 st a factor of 16 up
// or down, and 0 leaves it unchanged. Length is a count and starts at 1, whereas model, range and
// scale are choices that start at 0. The outputs mix three kinds, with gates at 0 to 2, pitches at
// 3 to 5 and a cv at 6, so a loop over them cannot assume one signal type.
inline constexpr ParameterDescriptor chanceGardenParameters[] = {
    { "model", "MODEL", 0.0f, 6.0f, 0.0f, "", false },
    { "range", "RANGE", 0.0f, 2.0f, 1.0f, "", false },
    { "rate", "RATE", -48.0f, 48.0f, 0.0f, "st", false },
    { "bias", "BIAS", 0.0f, 1.0f, 0.5f, "", false },
    { "jitter", "JITTER", 0.0f, 1.0f, 0.0f, "", false },
    { "pulseWidth", "PULSE WIDTH", 0.0f, 1.0f, 0.5f, "", false },
    { "spread", "SPREAD", 0.0f, 1.0f, 0.5f, "", false },
    { "steps", "STEPS", 0.0f, 1.0f, 0.5f, "", false },
    { "dejaVu", "DEJA VU", 0.0f, 1.0f, 0.0f, "", false },
    { "length", "LENGTH", 1.0f, 16.0f, 8.0f, "", false },
    { "scale", "SCALE", 0.0f, 5.0f, 1.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 16 vector-fold
inline constexpr PortDescriptor vectorFoldPorts[] = {
    { "carrier", "CARRIER", PortDirection::input, PortKind::audio, 0 },
    { "modulator", "MODULATOR", PortDirection::input, PortKind::audio, 1 },
    { "algorithmCv", "ALGORITHM", PortDirection::input, PortKind::cv, 2 },
    { "timbreCv", "TIMBRE", PortDirection::input, PortKind::cv, 3 },
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 4 },
    { "main", "MAIN", PortDirection::output, PortKind::audio, 0 },
    { "aux", "AUX", PortDirection::output, PortKind::audio, 1 },
};

// Algorithm has nine values from 0 to 8 and carrier shape has four; both start at 1, so the
// default is not the first choice. The two drives have the same range and the same default of
// 0.65, one for each audio input. Algorithm and timbre are the rows with a CV input, and neither
// has a depth setting. Coarse and fine accompany the V/OCT input and share its musical scale: 12
// st equals one volt there, so 6 st equals 0.5 V.
inline constexpr ParameterDescriptor vectorFoldParameters[] = {
    { "algorithm", "ALGORITHM", 0.0f, 8.0f, 1.0f, "", false },
    { "timbre", "TIMBRE", 0.0f, 1.0f, 0.5f, "", false },
    { "carrierDrive", "CARRIER DRIVE", 0.0f, 1.0f, 0.65f, "", false },
    { "modulatorDrive", "MOD DRIVE", 0.0f, 1.0f, 0.65f, "", false },
    { "carrierShape", "CARRIER SHAPE", 0.0f, 3.0f, 1.0f, "", false },
    { "coarse", "COARSE", -48.0f, 48.0f, 0.0f, "st", false },
    { "fine", "FINE", -1.0f, 1.0f, 0.0f, "st", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.8f, "", false },
};

// 17 granular-field
inline constexpr PortDescriptor granularFieldPorts[] = {
    { "left", "LEFT", PortDirection::input, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::input, PortKind::audio, 1 },
    { "trigger", "TRIGGER", PortDirection::input, PortKind::gate, 2 },
    { "freeze", "FREEZE", PortDirection::input, PortKind::gate, 3 },
    { "positionCv", "POSITION", PortDirection::input, PortKind::cv, 4 },
    { "sizeCv", "SIZE", PortDirection::input, PortKind::cv, 5 },
    { "pitchCv", "PITCH", PortDirection::input, PortKind::pitch, 6 },
    { "densityCv", "DENSITY", PortDirection::input, PortKind::cv, 7 },
    { "leftOut", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "rightOut", "RIGHT", PortDirection::output, PortKind::audio, 1 },
};

// "freeze" is both a gate input and a parameter, so the tables offer two ways to ask for the same
// thing. Here "pitchCv" is of kind pitch, while the input with that id in particle-loom is of kind
// cv; the kind must be read from the row and not assumed from the id. The wet balance is called
// "dryWet", where other types use "mix". Mode and quality each have four values and start at 0.
// The output ids end in Out, so no port id repeats across directions.
inline constexpr ParameterDescriptor granularFieldParameters[] = {
    { "mode", "MODE", 0.0f, 3.0f, 0.0f, "", false },
    { "position", "POSITION", 0.0f, 1.0f, 0.35f, "", false },
    { "size", "SIZE", 0.0f, 1.0f, 0.5f, "", false },
    { "pitch", "PITCH", -48.0f, 48.0f, 0.0f, "st", false },
    { "density", "DENSITY", 0.0f, 1.0f, 0.55f, "", false },
    { "texture", "TEXTURE", 0.0f, 1.0f, 0.45f, "", false },
    { "dryWet", "DRY/WET", 0.0f, 1.0f, 0.8f, "", false },
    { "spread", "SPREAD", 0.0f, 1.0f, 0.5f, "", false },
    { "feedback", "FEEDBACK", 0.0f, 1.0f, 0.1f, "", false },
    { "reverb", "REVERB", 0.0f, 1.0f, 0.15f, "", false },
    { "freeze", "FREEZE", 0.0f, 1.0f, 0.0f, "", false },
    { "quality", "QUALITY", 0.0f, 3.0f, 0.0f, "", false },
};

// 90 grain-citadel
inline constexpr PortDescriptor grainCitadelPorts[] = {
    { "left", "LEFT", PortDirection::input, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::input, PortKind::audio, 1 },
    { "inVca", "IN VCA", PortDirection::input, PortKind::cv, 2 },
    { "outVca", "OUT VCA", PortDirection::input, PortKind::cv, 3 },
    { "hold", "HOLD", PortDirection::input, PortKind::gate, 4 },
    { "trigger", "TRIG", PortDirection::input, PortKind::gate, 5 },
    { "vOct", "V/OCT", PortDirection::input, PortKind::pitch, 6 },
    { "aux", "AUX", PortDirection::input, PortKind::cv, 7 },
    { "posiCv", "POSI", PortDirection::input, PortKind::cv, 8 },
    { "sizeCv", "SIZE", PortDirection::input, PortKind::cv, 9 },
    { "pitchCv", "PITCH", PortDirection::input, PortKind::cv, 10 },
    { "densCv", "DENS", PortDirection::input, PortKind::cv, 11 },
    { "shapeCv", "SHAPE", PortDirection::input, PortKind::cv, 12 },
    { "fdbkCv", "FDBK", PortDirection::input, PortKind::cv, 13 },
    { "panCv", "PAN", PortDirection::input, PortKind::cv, 14 },
    { "mixCv", "MIX", PortDirection::input, PortKind::cv, 15 },
    { "spaceCv", "SPACE", PortDirection::input, PortKind::cv, 16 },
    { "leftOut", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "rightOut", "RIGHT", PortDirection::output, PortKind::audio, 1 },
};

// The nine depth rows follow the order of the nine CV inputs from "posiCv" to "spaceCv", and each
// row is the input index plus 3: "sizeCv" is input 9 and "sizeDepth" is row 12. The base values
// have no such fixed offset, because "inputGain" stands between shape and feedback. Labels repeat,
// SIZE being both "size" and "sizeDepth", so only ids are unique. Pan runs from 0 to 1 with its
// centre at 0.5, not around 0. Both gains are factors with 1 as unity and 2 as maximum.
inline constexpr ParameterDescriptor grainCitadelParameters[] = {
    { "position", "POSITION", 0.0f, 1.0f, 0.35f, "", false },
    { "size", "SIZE", 0.0f, 1.0f, 0.5f, "", false },
    { "pitch", "PITCH", -48.0f, 48.0f, 0.0f, "st", false },
    { "density", "DENSITY", 0.0f, 1.0f, 0.55f, "", false },
    { "shape", "SHAPE", 0.0f, 1.0f, 0.45f, "", false },
    { "inputGain", "IN", 0.0f, 2.0f, 1.0f, "", false },
    { "feedback", "FDBK", 0.0f, 1.0f, 0.1f, "", false },
    { "pan", "PAN", 0.0f, 1.0f, 0.5f, "", false },
    { "mix", "MIX", 0.0f, 1.0f, 0.8f, "", false },
    { "space", "SPACE", 0.0f, 1.0f, 0.15f, "", false },
    { "outputGain", "OUT", 0.0f, 2.0f, 1.0f, "", false },
    { "positionDepth", "POSI", -1.0f, 1.0f, 0.0f, "", false },
    { "sizeDepth", "SIZE", -1.0f, 1.0f, 0.0f, "", false },
    { "pitchDepth", "PITCH", -1.0f, 1.0f, 0.0f, "", false },
    { "densityDepth", "DENS", -1.0f, 1.0f, 0.0f, "", false },
    { "shapeDepth", "SHAPE", -1.0f, 1.0f, 0.0f, "", false },
    { "feedbackDepth", "FDBK", -1.0f, 1.0f, 0.0f, "", false },
    { "panDepth", "PAN", -1.0f, 1.0f, 0.0f, "", false },
    { "mixDepth", "MIX", -1.0f, 1.0f, 0.0f, "", false },
    { "spaceDepth", "SPACE", -1.0f, 1.0f, 0.0f, "", false },
    { "time", "TIME", 0.0f, 3.0f, 0.0f, "", false },
    { "mode", "MODE", 0.0f, 3.0f, 0.0f, "", false },
    { "hold", "HOLD", 0.0f, 1.0f, 0.0f, "", false },
    { "trigger", "TRIG", 0.0f, 1.0f, 0.0f, "", false },
    { "inputMute", "IN MUTE", 0.0f, 1.0f, 0.0f, "", false },
    { "outputMute", "OUT MUTE", 0.0f, 1.0f, 0.0f, "", false },
    { "bank", "BANK", 0.0f, 3.0f, 0.0f, "", false },
    { "save", "SAVE", 0.0f, 1.0f, 0.0f, "", false },
    { "reload", "RELOAD", 0.0f, 1.0f, 0.0f, "", false },
    { "randomRate", "RND RATE", 1.0f, 100.0f, 1.0f, "Hz", true },
    { "randomEnable", "RANDOM", 0.0f, 1.0f, 1.0f, "", false },
    { "saveArm", "SAVE ARM", 0.0f, 1.0f, 0.0f, "", false },
};

// 91 echo-atlas
inline constexpr PortDescriptor echoAtlasPorts[] = {
    { "left", "LEFT", PortDirection::input, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::input, PortKind::audio, 1 },
    { "timeCv", "TIME CV", PortDirection::input, PortKind::cv, 2 },
    { "feedbackCv", "FDBK CV", PortDirection::input, PortKind::cv, 3 },
    { "mixCv", "MIX CV", PortDirection::input, PortKind::cv, 4 },
    { "clock", "CLOCK", PortDirection::input, PortKind::gate, 5 },
    { "freeze", "FREEZE", PortDirection::input, PortKind::gate, 6 },
    { "clear", "CLEAR", PortDirection::input, PortKind::gate, 7 },
    { "leftOut", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "rightOut", "RIGHT", PortDirection::output, PortKind::audio, 1 },
    { "wetLeft", "WET L", PortDirection::output, PortKind::audio, 2 },
    { "wetRight", "WET R", PortDirection::output, PortKind::audio, 3 },
    { "head1", "HEAD 1", PortDirection::output, PortKind::audio, 4 },
    { "head2", "HEAD 2", PortDirection::output, PortKind::audio, 5 },
    { "head3", "HEAD 3", PortDirection::output, PortKind::audio, 6 },
    { "head4", "HEAD 4", PortDirection::output, PortKind::audio, 7 },
};

// Feedback goes past unity. A loop gain of 0.42 leaves about 0.18 after two passes, but 1.05 grows
// to about 1.63 after ten, so the top of the range builds up and does not fade. Units differ
// between rows: time is in seconds and wow in milliseconds, so 8 ms must become 0.008 before the
// two are added. Time CV depth is in seconds per volt, and its default turns 5 V into 0.1 s. The
// ids "head1" to "head4" name both level rows and audio outputs.
inline constexpr ParameterDescriptor echoAtlasParameters[] = {
    { "time", "TIME", 0.02f, 2.0f, 0.375f, "s", true },
    { "feedback", "FEEDBACK", 0.0f, 1.05f, 0.42f, "", false },
    { "tone", "TONE", 150.0f, 18000.0f, 4800.0f, "Hz", true },
    { "drive", "DRIVE", 0.0f, 1.0f, 0.15f, "", false },
    { "wow", "WOW", 0.0f, 8.0f, 0.6f, "ms", false },
    { "rate", "WOW RATE", 0.02f, 5.0f, 0.21f, "Hz", true },
    { "crossfeed", "CROSSFEED", 0.0f, 1.0f, 0.65f, "", false },
    { "mix", "DRY / WET", 0.0f, 1.0f, 0.4f, "", false },
    { "head1", "HEAD 1", 0.0f, 1.0f, 0.7f, "", false },
    { "head2", "HEAD 2", 0.0f, 1.0f, 0.4f, "", false },
    { "head3", "HEAD 3", 0.0f, 1.0f, 0.3f, "", false },
    { "head4", "HEAD 4", 0.0f, 1.0f, 0.55f, "", false },
    { "spacing", "SPACING", 0.0f, 1.0f, 0.3f, "", false },
    { "timeCvDepth", "TIME CV", -0.25f, 0.25f, 0.02f, "s/V", false },
    { "clockDivision", "CLOCK DIV", 0.0f, 7.0f, 2.0f, "", false },
    { "freeze", "FREEZE", 0.0f, 1.0f, 0.0f, "", false },
};

// 92 aether-vault
inline constexpr PortDescriptor aetherVaultPorts[] = {
    { "left", "LEFT", PortDirection::input, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::input, PortKind::audio, 1 },
    { "sizeCv", "SIZE CV", PortDirection::input, PortKind::cv, 2 },
    { "decayCv", "DECAY CV", PortDirection::input, PortKind::cv, 3 },
    { "mixCv", "MIX CV", PortDirection::input, PortKind::cv, 4 },
    { "freeze", "FREEZE", PortDirection::input, PortKind::gate, 5 },
    { "clear", "CLEAR", PortDirection::input, PortKind::gate, 6 },
    { "leftOut", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "rightOut", "RIGHT", PortDirection::output, PortKind::audio, 1 },
    { "wetLeft", "WET L", PortDirection::output, PortKind::audio, 2 },
    { "wetRight", "WET R", PortDirection::output, PortKind::audio, 3 },
};

// Predelay is in seconds and modulation depth in milliseconds, so they need different conversions;
// at a sample rate of 48 kHz the default predelay is 0.025 * 48000 = 1200 samples. Both can be 0
// and are therefore linear. Size is a plain factor around 1, not a length. The damping and low cut
// ranges overlap between 150 and 1500 Hz, so the table does not keep low cut below damping. Clear
// is a gate input with no row here, whereas freeze has both.
inline constexpr ParameterDescriptor aetherVaultParameters[] = {
    { "predelay", "PREDELAY", 0.0f, 0.2f, 0.025f, "s", false },
    { "size", "SIZE", 0.4f, 2.4f, 1.0f, "", false },
    { "decay", "DECAY", 0.2f, 30.0f, 4.5f, "s", true },
    { "damping", "DAMPING", 150.0f, 18000.0f, 6500.0f, "Hz", true },
    { "lowCut", "LOW CUT", 20.0f, 1500.0f, 120.0f, "Hz", true },
    { "modDepth", "MOD DEPTH", 0.0f, 4.0f, 0.65f, "ms", false },
    { "modRate", "MOD RATE", 0.02f, 3.0f, 0.21f, "Hz", true },
    { "diffusion", "DIFFUSION", 0.0f, 1.0f, 0.65f, "", false },
    { "mix", "DRY / WET", 0.0f, 1.0f, 0.4f, "", false },
    { "width", "WIDTH", 0.0f, 2.0f, 1.15f, "", false },
    { "level", "WET LEVEL", 0.0f, 1.5f, 0.7f, "", false },
    { "freeze", "FREEZE", 0.0f, 1.0f, 0.0f, "", false },
};

// 93 triad-furnace
inline constexpr PortDescriptor triadFurnacePorts[] = {
    { "left", "LEFT", PortDirection::input, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::input, PortKind::audio, 1 },
    { "driveCv", "DRIVE CV", PortDirection::input, PortKind::cv, 2 },
    { "tiltCv", "TILT CV", PortDirection::input, PortKind::cv, 3 },
    { "mixCv", "MIX CV", PortDirection::input, PortKind::cv, 4 },
    { "levelCv", "LEVEL CV", PortDirection::input, PortKind::cv, 5 },
    { "leftOut", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "rightOut", "RIGHT", PortDirection::output, PortKind::audio, 1 },
    { "lowEnv", "LOW ENV", PortDirection::output, PortKind::cv, 2 },
    { "midEnv", "MID ENV", PortDirection::output, PortKind::cv, 3 },
    { "highEnv", "HIGH ENV", PortDirection::output, PortKind::cv, 4 },
};

// The levels are in decibels, which are already logarithmic, so their flag is false: -18 dB is a
// factor of about 0.126 and 12 dB about 3.98. The default output of -3 dB is about 0.71. The split
// ranges cannot meet, since the low one ends at 1000 Hz and the high one begins at 1500 Hz;
// widening either range could let the bands cross. Drives take rows 0 to 2 and levels 3 to 5, both
// in the order low, mid, high, so a band's level is its drive row plus 3.
inline constexpr ParameterDescriptor triadFurnaceParameters[] = {
    { "lowDrive", "LOW DRIVE", 0.0f, 1.0f, 0.15f, "", false },
    { "midDrive", "MID DRIVE", 0.0f, 1.0f, 0.35f, "", false },
    { "highDrive", "HIGH DRIVE", 0.0f, 1.0f, 0.2f, "", false },
    { "lowLevel", "LOW LEVEL", -18.0f, 12.0f, 0.0f, "dB", false },
    { "midLevel", "MID LEVEL", -18.0f, 12.0f, 0.0f, "dB", false },
    { "highLevel", "HIGH LEVEL", -18.0f, 12.0f, 0.0f, "dB", false },
    { "lowSplit", "LOW SPLIT", 80.0f, 1000.0f, 250.0f, "Hz", true },
    { "highSplit", "HIGH SPLIT", 1500.0f, 12000.0f, 3500.0f, "Hz", true },
    { "bias", "ASYMMETRY", -0.5f, 0.5f, 0.0f, "", false },
    { "width", "WIDTH", 0.0f, 2.0f, 1.0f, "", false },
    { "mix", "DRY / WET", 0.0f, 1.0f, 0.65f, "", false },
    { "output", "OUTPUT", -18.0f, 6.0f, -3.0f, "dB", false },
    { "style", "STYLE", 0.0f, 2.0f, 0.0f, "", false },
};

// 94 chrome-current
inline constexpr PortDescriptor chromeCurrentPorts[] = {
    { "left", "LEFT", PortDirection::input, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::input, PortKind::audio, 1 },
    { "rateCv", "RATE CV", PortDirection::input, PortKind::cv, 2 },
    { "depthCv", "DELAY CV", PortDirection::input, PortKind::cv, 3 },
    { "characterCv", "FDBK CV", PortDirection::input, PortKind::cv, 4 },
    { "mixCv", "MIX CV", PortDirection::input, PortKind::cv, 5 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 6 },
    { "leftOut", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "rightOut", "RIGHT", PortDirection::output, PortKind::audio, 1 },
    { "wetLeft", "WET L", PortDirection::output, PortKind::audio, 2 },
    { "wetRight", "WET R", PortDirection::output, PortKind::audio, 3 },
    { "motion", "MOTION", PortDirection::output, PortKind::cv, 4 },
};

// The ports above have the same ids, kinds and indexes as those of velvet-choir and
// drift-ensemble, but the labels change: here "depthCv" reads DELAY CV and "characterCv" reads
// FDBK CV. A change to one of the three port tables ends that match. Feedback is bipolar and its
// magnitude stays below 1, so repeated passes shrink: 0.92 squared is about 0.85. Depth is a
// fraction without a unit, while delay is in milliseconds. Stereo is an angle, and its default of
// 90 degrees is a quarter of a cycle.
inline constexpr ParameterDescriptor chromeCurrentParameters[] = {
    { "rate", "RATE", 0.01f, 10.0f, 0.18f, "Hz", true },
    { "delay", "DELAY", 0.25f, 8.0f, 1.5f, "ms", true },
    { "depth", "DEPTH", 0.0f, 1.0f, 0.7f, "", false },
    { "feedback", "FEEDBACK", -0.92f, 0.92f, 0.45f, "", false },
    { "tone", "COLOUR", 300.0f, 18000.0f, 6500.0f, "Hz", true },
    { "stereo", "STEREO", 0.0f, 180.0f, 90.0f, "deg", false },
    { "mix", "DRY / WET", 0.0f, 1.0f, 0.5f, "", false },
    { "lowCut", "LOW CUT", 20.0f, 1000.0f, 60.0f, "Hz", true },
    { "shape", "LFO SHAPE", 0.0f, 1.0f, 0.0f, "", false },
    { "polarity", "POLARITY", 0.0f, 1.0f, 0.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.5f, 1.0f, "", false },
};

// 95 velvet-choir
inline constexpr PortDescriptor velvetChoirPorts[] = {
    { "left", "LEFT", PortDirection::input, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::input, PortKind::audio, 1 },
    { "rateCv", "RATE CV", PortDirection::input, PortKind::cv, 2 },
    { "depthCv", "DEPTH CV", PortDirection::input, PortKind::cv, 3 },
    { "characterCv", "FDBK CV", PortDirection::input, PortKind::cv, 4 },
    { "mixCv", "MIX CV", PortDirection::input, PortKind::cv, 5 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 6 },
    { "leftOut", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "rightOut", "RIGHT", PortDirection::output, PortKind::audio, 1 },
    { "wetLeft", "WET L", PortDirection::output, PortKind::audio, 2 },
    { "wetRight", "WET R", PortDirection::output, PortKind::audio, 3 },
    { "motion", "MOTION", PortDirection::output, PortKind::cv, 4 },
};

// Depth is in milliseconds here, not a fraction as in chrome-current, so code shared between the
// two must not treat the rows alike. Delay and depth together reach at most 35 + 8 = 43 ms, which
// at 48 kHz is 2064 samples. Depth may be 0 and is linear; delay starts at 2 ms and is
// logarithmic. Voices is a whole count kept in a float, with the default at its maximum. Feedback
// stops at 0.6 and has no negative side.
inline constexpr ParameterDescriptor velvetChoirParameters[] = {
    { "rate", "RATE", 0.02f, 8.0f, 0.32f, "Hz", true },
    { "delay", "DELAY", 2.0f, 35.0f, 12.0f, "ms", true },
    { "depth", "DEPTH", 0.0f, 8.0f, 2.5f, "ms", false },
    { "voices", "VOICES", 1.0f, 4.0f, 4.0f, "", false },
    { "spread", "SPREAD", 0.0f, 1.0f, 0.75f, "", false },
    { "tone", "TONE", 500.0f, 18000.0f, 12000.0f, "Hz", true },
    { "feedback", "FEEDBACK", 0.0f, 0.6f, 0.08f, "", false },
    { "mix", "DRY / WET", 0.0f, 1.0f, 0.45f, "", false },
    { "width", "WIDTH", 0.0f, 2.0f, 1.2f, "", false },
    { "level", "LEVEL", 0.0f, 1.5f, 1.0f, "", false },
    { "wander", "WANDER", 0.0f, 1.0f, 0.2f, "", false },
};

// 96 drift-ensemble
inline constexpr PortDescriptor driftEnsemblePorts[] = {
    { "left", "LEFT", PortDirection::input, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::input, PortKind::audio, 1 },
    { "rateCv", "RATE CV", PortDirection::input, PortKind::cv, 2 },
    { "depthCv", "DEPTH CV", PortDirection::input, PortKind::cv, 3 },
    { "characterCv", "BLEND CV", PortDirection::input, PortKind::cv, 4 },
    { "mixCv", "MIX CV", PortDirection::input, PortKind::cv, 5 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 6 },
    { "leftOut", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "rightOut", "RIGHT", PortDirection::output, PortKind::audio, 1 },
    { "wetLeft", "WET L", PortDirection::output, PortKind::audio, 2 },
    { "wetRight", "WET R", PortDirection::output, PortKind::audio, 3 },
    { "motion", "MOTION", PortDirection::output, PortKind::cv, 4 },
};

// Depth comes before delay in this table, at rows 1 and 2, while velvet-choir has them the other
// way round, so a row number cannot be carried from one type to the other. "wander" also moves,
// from row 10 there to row 4 here. Delay and depth add up to at most 25 + 12 = 37 ms. Mix starts
// at 1, the fully wet end, where the related types start near the middle. There is no feedback
// row, and the input "characterCv" is labelled BLEND CV instead.
inline constexpr ParameterDescriptor driftEnsembleParameters[] = {
    { "rate", "RATE", 0.02f, 8.0f, 0.65f, "Hz", true },
    { "depth", "DEPTH", 0.0f, 12.0f, 3.0f, "ms", false },
    { "delay", "DELAY", 1.0f, 25.0f, 8.0f, "ms", true },
    { "ensemble", "ENSEMBLE", 0.0f, 1.0f, 0.65f, "", false },
    { "wander", "WANDER", 0.0f, 1.0f, 0.35f, "", false },
    { "stereo", "STEREO", 0.0f, 180.0f, 120.0f, "deg", false },
    { "shape", "LFO SHAPE", 0.0f, 1.0f, 0.2f, "", false },
    { "mix", "DRY / WET", 0.0f, 1.0f, 1.0f, "", false },
    { "level", "LEVEL", 0.0f, 1.5f, 1.0f, "", false },
    { "tone", "TONE", 500.0f, 18000.0f, 14000.0f, "Hz", true },
};

} // namespace vemla::orvek::catalogue
