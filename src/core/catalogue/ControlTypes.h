/*
 * Declares constant tables that describe module types as data: a port table for each type, then a
 * parameter table, which bus-branch lacks because C++ has no array of length zero. Port numbers
 * start again at 0 for the outputs, so a port is identified by direction and number together. A
 * parameter row holds its lowest value, highest value and default, followed by a unit. recallScene
 * writes stored values by parameter number, after a check against the descriptor's list, so the
 * order of the rows matters as much as their contents. Array lengths follow from the rows; the
 * counts in the comments are kept by hand.
 */
#pragma once
// Ports and parameters of the clock, logic, sequencing, random and voltage-utility module types.

#include "../ModuleCatalogue.h"

namespace vemla::orvek::catalogue
{

// 19 sample-slew: 2 inputs, 2 outputs, 4 parameters
inline constexpr PortDescriptor sampleSlewPorts[] = {
    { "signal", "SIGNAL", PortDirection::input, PortKind::cv, 0 },
    { "trigger", "TRIGGER", PortDirection::input, PortKind::gate, 1 },
    { "sampleHold", "S&H", PortDirection::output, PortKind::cv, 0 },
    { "slew", "SLEW", PortDirection::output, PortKind::cv, 1 },
};
// The position of a row is its parameter number: amount is 0, offset 1, rise 2 and fall 3. If a
// row were put in front of rise, a scene that had stored its time under number 2 would write those
// seconds into another control. rise and fall begin at 0.001 s instead of 0, so a rate found by
// dividing by either one stays finite. The default amount of 1 is also its highest value, while
// offset starts in the middle of its range.
inline constexpr ParameterDescriptor sampleSlewParameters[] = {
    { "amount", "AMOUNT", -1.0f, 1.0f, 1.0f, "", false },
    { "offset", "OFFSET", -10.0f, 10.0f, 0.0f, "V", false },
    { "rise", "RISE", 0.001f, 10.0f, 0.08f, "s", true },
    { "fall", "FALL", 0.001f, 10.0f, 0.18f, "s", true },
};

// 20 logic-array: 3 inputs, 4 outputs, 2 parameters
inline constexpr PortDescriptor logicArrayPorts[] = {
    { "a", "A", PortDirection::input, PortKind::cv, 0 },
    { "b", "B", PortDirection::input, PortKind::cv, 1 },
    { "thresholdCv", "THRESH CV", PortDirection::input, PortKind::cv, 2 },
    { "and", "AND", PortDirection::output, PortKind::gate, 0 },
    { "or", "OR", PortDirection::output, PortKind::gate, 1 },
    { "xor", "XOR", PortDirection::output, PortKind::gate, 2 },
    { "notA", "NOT A", PortDirection::output, PortKind::gate, 3 },
};
// Both rows are in volts, so they can be added or subtracted without conversion; by default the
// hysteresis is a tenth of the threshold, 0.2 V against 2 V. The threshold may go down to -10 V
// here, while gate-jury's begins at 0.1 V, so the two rows are not interchangeable although their
// ids and defaults agree. The thresholdCv input has no row for its depth, so the table offers no
// control over how strongly it acts.
inline constexpr ParameterDescriptor logicArrayParameters[] = {
    { "threshold", "THRESHOLD", -10.0f, 10.0f, 2.0f, "V", false },
    { "hysteresis", "HYSTERESIS", 0.0f, 2.0f, 0.2f, "V", false },
};

// 21 pitch-compass: 2 inputs, 2 outputs, 4 parameters
inline constexpr PortDescriptor pitchCompassPorts[] = {
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 0 },
    { "transposeCv", "TRANS CV", PortDirection::input, PortKind::cv, 1 },
    { "pitch", "V/OCT", PortDirection::output, PortKind::pitch, 0 },
    { "change", "CHANGE", PortDirection::output, PortKind::gate, 1 },
};
// root ends at 11 because a twelfth semitone would be the octave, the same note name as 0.
// transpose is in semitones while the pitch ports are in volts per octave, so a value is divided
// by 12 on the way: 24 st is 2 V and 7 st about 0.583 V. The shortest gate, 0.001 s, is 48 samples
// at 48 kHz. The id "pitch" names both an input and an output of this type, so a search by id
// needs the direction as well.
inline constexpr ParameterDescriptor pitchCompassParameters[] = {
    { "root", "ROOT", 0.0f, 11.0f, 0.0f, "", false },
    { "scale", "SCALE", 0.0f, 6.0f, 1.0f, "", false },
    { "transpose", "TRANSPOSE", -24.0f, 24.0f, 0.0f, "st", false },
    { "gateLength", "GATE LENGTH", 0.001f, 0.1f, 0.01f, "s", true },
};

// 22 clockwork: 3 inputs, 4 outputs, 2 parameters
inline constexpr PortDescriptor clockworkPorts[] = {
    { "clock", "CLOCK", PortDirection::input, PortKind::gate, 0 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 1 },
    { "run", "RUN", PortDirection::input, PortKind::gate, 2 },
    { "divide2", "/2", PortDirection::output, PortKind::gate, 0 },
    { "divide4", "/4", PortDirection::output, PortKind::gate, 1 },
    { "divide8", "/8", PortDirection::output, PortKind::gate, 2 },
    { "divide16", "/16", PortDirection::output, PortKind::gate, 3 },
};
// phase has the 16 whole values 0 to 15, one for each step of the longest division. As 16 is a
// multiple of 2, 4 and 8 too, all four divisions line up again after 16 steps, and a larger phase
// would only repeat an earlier one. mode has just the ends 0 and 1 as whole values and starts at
// 0. Both are floats like any other parameter, and nothing in their rows marks them as whole
// numbers.
inline constexpr ParameterDescriptor clockworkParameters[] = {
    { "phase", "PHASE", 0.0f, 15.0f, 0.0f, "step", false },
    { "mode", "MODE", 0.0f, 1.0f, 0.0f, "", false },
};

// 23 pulse-orchestra: 3 inputs, 4 outputs, 27 parameters
inline constexpr PortDescriptor pulseOrchestraPorts[] = {
    { "clock", "CLOCK", PortDirection::input, PortKind::gate, 0 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 1 },
    { "run", "RUN", PortDirection::input, PortKind::gate, 2 },
    { "a", "A", PortDirection::output, PortKind::cv, 0 },
    { "b", "B", PortDirection::output, PortKind::cv, 1 },
    { "c", "C", PortDirection::output, PortKind::cv, 2 },
    { "d", "D", PortDirection::output, PortKind::cv, 3 },
};
// The rows of one lane lie in two places. Counting lanes from 0, rate, phase, shape and chance
// start at 2 + 4 * lane, and hits and rotate at 19 + 2 * lane, after clockMode at 18: for lane C
// that is 10 to 13, then 23 and 24. The later pairs must stay behind clockMode, or the numbers
// before them would shift. The default phases are a quarter apart, and hits starts at its maximum
// of 16. rotate ends at 15 because 16 would be a full turn. At 120 BPM a beat lasts 0.5 s; the
// limits give 3 s and 0.2 s.
inline constexpr ParameterDescriptor pulseOrchestraParameters[] = {
    { "tempo", "TEMPO", 20.0f, 300.0f, 120.0f, "BPM", false },
    { "swing", "SWING", 0.0f, 0.75f, 0.0f, "", false },
    { "rateA", "A RATE", 0.0f, 10.0f, 4.0f, "", false },
    { "phaseA", "A PHASE", 0.0f, 1.0f, 0.0f, "", false },
    { "shapeA", "A SHAPE", 0.0f, 4.0f, 0.0f, "", false },
    { "chanceA", "A CHANCE", 0.0f, 1.0f, 1.0f, "", false },
    { "rateB", "B RATE", 0.0f, 10.0f, 5.0f, "", false },
    { "phaseB", "B PHASE", 0.0f, 1.0f, 0.25f, "", false },
    { "shapeB", "B SHAPE", 0.0f, 4.0f, 2.0f, "", false },
    { "chanceB", "B CHANCE", 0.0f, 1.0f, 1.0f, "", false },
    { "rateC", "C RATE", 0.0f, 10.0f, 3.0f, "", false },
    { "phaseC", "C PHASE", 0.0f, 1.0f, 0.5f, "", false },
    { "shapeC", "C SHAPE", 0.0f, 4.0f, 3.0f, "", false },
    { "chanceC", "C CHANCE", 0.0f, 1.0f, 1.0f, "", false },
    { "rateD", "D RATE", 0.0f, 10.0f, 2.0f, "", false },
    { "phaseD", "D PHASE", 0.0f, 1.0f, 0.75f, "", false },
    { "shapeD", "D SHAPE", 0.0f, 4.0f, 4.0f, "", false },
    { "chanceD", "D CHANCE", 0.0f, 1.0f, 0.75f, "", false },
    { "clockMode", "CLOCK MODE", 0.0f, 1.0f, 0.0f, "", false },
    { "hitsA", "A HITS", 0.0f, 16.0f, 16.0f, "", false },
    { "rotateA", "A ROTATE", 0.0f, 15.0f, 0.0f, "step", false },
    { "hitsB", "B HITS", 0.0f, 16.0f, 16.0f, "", false },
    { "rotateB", "B ROTATE", 0.0f, 15.0f, 0.0f, "step", false },
    { "hitsC", "C HITS", 0.0f, 16.0f, 16.0f, "", false },
    { "rotateC", "C ROTATE", 0.0f, 15.0f, 0.0f, "step", false },
    { "hitsD", "D HITS", 0.0f, 16.0f, 16.0f, "", false },
    { "rotateD", "D ROTATE", 0.0f, 15.0f, 0.0f, "step", false },
};

// 27 harmony-grid: 6 inputs, 9 outputs, 18 parameters
inline constexpr PortDescriptor harmonyGridPorts[] = {
    { "pitchA", "A IN", PortDirection::input, PortKind::pitch, 0 },
    { "pitchB", "B IN", PortDirection::input, PortKind::pitch, 1 },
    { "pitchC", "C IN", PortDirection::input, PortKind::pitch, 2 },
    { "pitchD", "D IN", PortDirection::input, PortKind::pitch, 3 },
    { "sample", "SAMPLE", PortDirection::input, PortKind::gate, 4 },
    { "transposeCv", "TRANS CV", PortDirection::input, PortKind::cv, 5 },
    { "quantizedA", "A Q", PortDirection::output, PortKind::pitch, 0 },
    { "quantizedB", "B Q", PortDirection::output, PortKind::pitch, 1 },
    { "quantizedC", "C Q", PortDirection::output, PortKind::pitch, 2 },
    { "quantizedD", "D Q", PortDirection::output, PortKind::pitch, 3 },
    { "changeA", "A G", PortDirection::output, PortKind::gate, 4 },
    { "changeB", "B G", PortDirection::output, PortKind::gate, 5 },
    { "changeC", "C G", PortDirection::output, PortKind::gate, 6 },
    { "changeD", "D G", PortDirection::output, PortKind::gate, 7 },
    { "chord", "CHORD", PortDirection::output, PortKind::pitch, 8 },
};
// After six general rows come twelve switches in semitone order, so the switch for semitone s is
// parameter 6 + s: the fifth, 7 semitones up, is number 13. The ones that start at 1 are semitones
// 0, 2, 4, 5, 7, 9 and 11, a major scale. Each switch has its own range, so all twelve at 0, a
// scale without notes, is a valid setting. A semitone is about 0.083 V, so the default hysteresis
// of 0.015 V is 18 cents and the largest, 0.2 V, is 2.4 semitones.
inline constexpr ParameterDescriptor harmonyGridParameters[] = {
    { "root", "ROOT", 0.0f, 11.0f, 0.0f, "", false },
    { "transpose", "TRANSPOSE", -24.0f, 24.0f, 0.0f, "st", false },
    { "mode", "DIRECTION", 0.0f, 2.0f, 0.0f, "", false },
    { "glide", "GLIDE", 0.0f, 2.0f, 0.0f, "s", false },
    { "hysteresis", "HYSTERESIS", 0.0f, 0.2f, 0.015f, "V", false },
    { "gateLength", "GATE LENGTH", 0.001f, 0.1f, 0.01f, "s", true },
    { "degree1", "1", 0.0f, 1.0f, 1.0f, "", false },
    { "degreeFlat2", "b2", 0.0f, 1.0f, 0.0f, "", false },
    { "degree2", "2", 0.0f, 1.0f, 1.0f, "", false },
    { "degreeFlat3", "b3", 0.0f, 1.0f, 0.0f, "", false },
    { "degree3", "3", 0.0f, 1.0f, 1.0f, "", false },
    { "degree4", "4", 0.0f, 1.0f, 1.0f, "", false },
    { "degreeSharp4", "#4", 0.0f, 1.0f, 0.0f, "", false },
    { "degree5", "5", 0.0f, 1.0f, 1.0f, "", false },
    { "degreeFlat6", "b6", 0.0f, 1.0f, 0.0f, "", false },
    { "degree6", "6", 0.0f, 1.0f, 1.0f, "", false },
    { "degreeFlat7", "b7", 0.0f, 1.0f, 0.0f, "", false },
    { "degree7", "7", 0.0f, 1.0f, 1.0f, "", false },
};

// 29 voltage-palette: 4 inputs, 7 outputs, 8 parameters
inline constexpr PortDescriptor voltagePalettePorts[] = {
    { "inputA", "A IN", PortDirection::input, PortKind::cv, 0 },
    { "inputB", "B IN", PortDirection::input, PortKind::cv, 1 },
    { "inputC", "C IN", PortDirection::input, PortKind::cv, 2 },
    { "inputD", "D IN", PortDirection::input, PortKind::cv, 3 },
    { "outputA", "A", PortDirection::output, PortKind::cv, 0 },
    { "outputB", "B", PortDirection::output, PortKind::cv, 1 },
    { "outputC", "C", PortDirection::output, PortKind::cv, 2 },
    { "outputD", "D", PortDirection::output, PortKind::cv, 3 },
    { "sum", "SUM", PortDirection::output, PortKind::cv, 4 },
    { "minimum", "MIN", PortDirection::output, PortKind::cv, 5 },
    { "maximum", "MAX", PortDirection::output, PortKind::cv, 6 },
};
// The rows come in pairs, amount at 2 * channel and offset at 2 * channel + 1 with channels
// counted from 0, so D's offset is number 7. The defaults 1 and 0 are the neutral values for
// multiplying and adding. An amount reaches from -1 to 1, so it can turn a voltage round or reduce
// it but not enlarge it; mirror-lab's gain goes to 2 either way. sum, minimum and maximum have no
// rows of their own.
inline constexpr ParameterDescriptor voltagePaletteParameters[] = {
    { "amountA", "A AMOUNT", -1.0f, 1.0f, 1.0f, "", false },
    { "offsetA", "A OFFSET", -10.0f, 10.0f, 0.0f, "V", false },
    { "amountB", "B AMOUNT", -1.0f, 1.0f, 1.0f, "", false },
    { "offsetB", "B OFFSET", -10.0f, 10.0f, 0.0f, "V", false },
    { "amountC", "C AMOUNT", -1.0f, 1.0f, 1.0f, "", false },
    { "offsetC", "C OFFSET", -10.0f, 10.0f, 0.0f, "V", false },
    { "amountD", "D AMOUNT", -1.0f, 1.0f, 1.0f, "", false },
    { "offsetD", "D OFFSET", -10.0f, 10.0f, 0.0f, "V", false },
};

// 32 mirror-lab: 4 inputs, 16 outputs, 8 parameters
inline constexpr PortDescriptor mirrorLabPorts[] = {
    { "inputA", "A IN", PortDirection::input, PortKind::cv, 0 },
    { "inputB", "B IN", PortDirection::input, PortKind::cv, 1 },
    { "inputC", "C IN", PortDirection::input, PortKind::cv, 2 },
    { "inputD", "D IN", PortDirection::input, PortKind::cv, 3 },
    { "positiveA", "A POS", PortDirection::output, PortKind::cv, 0 },
    { "negativeA", "A NEG", PortDirection::output, PortKind::cv, 1 },
    { "positiveB", "B POS", PortDirection::output, PortKind::cv, 2 },
    { "negativeB", "B NEG", PortDirection::output, PortKind::cv, 3 },
    { "positiveC", "C POS", PortDirection::output, PortKind::cv, 4 },
    { "negativeC", "C NEG", PortDirection::output, PortKind::cv, 5 },
    { "positiveD", "D POS", PortDirection::output, PortKind::cv, 6 },
    { "negativeD", "D NEG", PortDirection::output, PortKind::cv, 7 },
    { "absoluteA", "A ABS", PortDirection::output, PortKind::cv, 8 },
    { "signA", "A SIGN", PortDirection::output, PortKind::gate, 9 },
    { "absoluteB", "B ABS", PortDirection::output, PortKind::cv, 10 },
    { "signB", "B SIGN", PortDirection::output, PortKind::gate, 11 },
    { "absoluteC", "C ABS", PortDirection::output, PortKind::cv, 12 },
    { "signC", "C SIGN", PortDirection::output, PortKind::gate, 13 },
    { "absoluteD", "D ABS", PortDirection::output, PortKind::cv, 14 },
    { "signD", "D SIGN", PortDirection::output, PortKind::gate, 15 },
};
// Gain and bias alternate, at 2 * channel and 2 * channel + 1. The outputs are grouped in two
// blocks instead: positive and negative at the same two numbers, absolute and sign at 8 + 2 *
// channel and 9 + 2 * channel. For channel C, counted as 2, that gives parameters 4 and 5, then
// outputs 4, 5, 12 and 13. The sign outputs are gates between cv neighbours, so a loop over the
// second block meets two kinds of port in turn.
inline constexpr ParameterDescriptor mirrorLabParameters[] = {
    { "gainA", "A GAIN", -2.0f, 2.0f, 1.0f, "", false },
    { "biasA", "A BIAS", -10.0f, 10.0f, 0.0f, "V", false },
    { "gainB", "B GAIN", -2.0f, 2.0f, 1.0f, "", false },
    { "biasB", "B BIAS", -10.0f, 10.0f, 0.0f, "V", false },
    { "gainC", "C GAIN", -2.0f, 2.0f, 1.0f, "", false },
    { "biasC", "C BIAS", -10.0f, 10.0f, 0.0f, "V", false },
    { "gainD", "D GAIN", -2.0f, 2.0f, 1.0f, "", false },
    { "biasD", "D BIAS", -10.0f, 10.0f, 0.0f, "V", false },
};

// 34 memory-gates: 6 inputs, 6 outputs, 4 parameters
inline constexpr PortDescriptor memoryGatesPorts[] = {
    { "clockA", "A CLOCK", PortDirection::input, PortKind::gate, 0 },
    { "dataA", "A DATA/SET", PortDirection::input, PortKind::gate, 1 },
    { "resetA", "A RESET", PortDirection::input, PortKind::gate, 2 },
    { "clockB", "B CLOCK", PortDirection::input, PortKind::gate, 3 },
    { "dataB", "B DATA/SET", PortDirection::input, PortKind::gate, 4 },
    { "resetB", "B RESET", PortDirection::input, PortKind::gate, 5 },
    { "qA", "A Q", PortDirection::output, PortKind::gate, 0 },
    { "notA", "A NOT Q", PortDirection::output, PortKind::gate, 1 },
    { "changeA", "A CHANGE", PortDirection::output, PortKind::gate, 2 },
    { "qB", "B Q", PortDirection::output, PortKind::gate, 3 },
    { "notB", "B NOT Q", PortDirection::output, PortKind::gate, 4 },
    { "changeB", "B CHANGE", PortDirection::output, PortKind::gate, 5 },
};
// The two halves have the same ranges but not the same defaults: modeA starts at 0 and modeB at 1,
// so a new module has its halves in different modes. Copying one half's rows over the other would
// lose that. Each half has one threshold and three gate inputs, with no row for a single input's
// level. The lowest threshold is 0.1 V, so an input resting at 0 V lies below it at any setting.
// Ports go in threes: B's inputs and outputs both begin at 3.
inline constexpr ParameterDescriptor memoryGatesParameters[] = {
    { "modeA", "A MODE", 0.0f, 2.0f, 0.0f, "", false },
    { "thresholdA", "A THRESHOLD", 0.1f, 10.0f, 1.0f, "V", false },
    { "modeB", "B MODE", 0.0f, 2.0f, 1.0f, "", false },
    { "thresholdB", "B THRESHOLD", 0.1f, 10.0f, 1.0f, "V", false },
};

// 35 event-orvek: 6 inputs, 4 outputs, 10 parameters
inline constexpr PortDescriptor eventOrvekPorts[] = {
    { "triggerA", "A TRIGGER", PortDirection::input, PortKind::gate, 0 },
    { "resetA", "A RESET", PortDirection::input, PortKind::gate, 1 },
    { "timeCvA", "A TIME CV", PortDirection::input, PortKind::cv, 2 },
    { "triggerB", "B TRIGGER", PortDirection::input, PortKind::gate, 3 },
    { "resetB", "B RESET", PortDirection::input, PortKind::gate, 4 },
    { "timeCvB", "B TIME CV", PortDirection::input, PortKind::cv, 5 },
    { "gateA", "A GATE", PortDirection::output, PortKind::gate, 0 },
    { "endA", "A END", PortDirection::output, PortKind::gate, 1 },
    { "gateB", "B GATE", PortDirection::output, PortKind::gate, 2 },
    { "endB", "B END", PortDirection::output, PortKind::gate, 3 },
};
// Each side has five rows, so a B parameter's number is its A partner's plus 5: widthA is 1 and
// widthB 6. delay may be 0, but width and spacing begin at 0.001 s, so neither can be given as no
// time at all. repeats begins at 1, which makes a single event the least it can ask for. By
// default the width of 0.08 s is shorter than the spacing of 0.12 s, but the ranges are
// independent: a width of 2 s with a spacing of 0.001 s is also a valid pair.
inline constexpr ParameterDescriptor eventOrvekParameters[] = {
    { "delayA", "A DELAY", 0.0f, 2.0f, 0.0f, "s", false },
    { "widthA", "A WIDTH", 0.001f, 2.0f, 0.08f, "s", true },
    { "repeatsA", "A REPEATS", 1.0f, 8.0f, 1.0f, "", false },
    { "spacingA", "A SPACING", 0.001f, 2.0f, 0.12f, "s", true },
    { "chanceA", "A CHANCE", 0.0f, 1.0f, 1.0f, "", false },
    { "delayB", "B DELAY", 0.0f, 2.0f, 0.0f, "s", false },
    { "widthB", "B WIDTH", 0.001f, 2.0f, 0.08f, "s", true },
    { "repeatsB", "B REPEATS", 1.0f, 8.0f, 1.0f, "", false },
    { "spacingB", "B SPACING", 0.001f, 2.0f, 0.12f, "s", true },
    { "chanceB", "B CHANCE", 0.0f, 1.0f, 1.0f, "", false },
};

// 37 gate-jury: 5 inputs, 6 outputs, 2 parameters
inline constexpr PortDescriptor gateJuryPorts[] = {
    { "inputA", "A", PortDirection::input, PortKind::gate, 0 },
    { "inputB", "B", PortDirection::input, PortKind::gate, 1 },
    { "inputC", "C", PortDirection::input, PortKind::gate, 2 },
    { "inputD", "D", PortDirection::input, PortKind::gate, 3 },
    { "thresholdCv", "THRESH CV", PortDirection::input, PortKind::cv, 4 },
    { "count", "COUNT", PortDirection::output, PortKind::cv, 0 },
    { "any", "ANY", PortDirection::output, PortKind::gate, 1 },
    { "two", "TWO+", PortDirection::output, PortKind::gate, 2 },
    { "three", "THREE+", PortDirection::output, PortKind::gate, 3 },
    { "all", "ALL", PortDirection::output, PortKind::gate, 4 },
    { "odd", "ODD", PortDirection::output, PortKind::gate, 5 },
};
// One threshold and one hysteresis stand for all four gate inputs; there are no rows per input.
// Their order matches logic-array's, but the lowest threshold here is 0.1 V, so a stored -3 V that
// fits there is out of range here. The counts behind the two, three and all outputs are not
// parameters either: nothing in this table can change them. As in logic-array, thresholdCv comes
// without a depth row.
inline constexpr ParameterDescriptor gateJuryParameters[] = {
    { "threshold", "THRESHOLD", 0.1f, 10.0f, 2.0f, "V", false },
    { "hysteresis", "HYSTERESIS", 0.0f, 2.0f, 0.2f, "V", false },
};

// 38 window-scout: 4 inputs, 6 outputs, 3 parameters
inline constexpr PortDescriptor windowScoutPorts[] = {
    { "signal", "SIGNAL", PortDirection::input, PortKind::cv, 0 },
    { "sample", "SAMPLE", PortDirection::input, PortKind::gate, 1 },
    { "lowCv", "LOW CV", PortDirection::input, PortKind::cv, 2 },
    { "highCv", "HIGH CV", PortDirection::input, PortKind::cv, 3 },
    { "below", "BELOW", PortDirection::output, PortKind::gate, 0 },
    { "inside", "INSIDE", PortDirection::output, PortKind::gate, 1 },
    { "above", "ABOVE", PortDirection::output, PortKind::gate, 2 },
    { "enter", "ENTER", PortDirection::output, PortKind::gate, 3 },
    { "exit", "EXIT", PortDirection::output, PortKind::gate, 4 },
    { "position", "POSITION", PortDirection::output, PortKind::cv, 5 },
};
// low and high share the range -10 to 10 V and nothing in the table ties them together, so low 3
// with high -3 is within range and code that reads them cannot take their order for granted. The
// defaults of -1 and 1 give a window 2 V wide. The default hysteresis of 0.1 V is a twentieth of
// that, while the largest, 2 V, is as wide as the whole default window. lowCv and highCv have no
// depth rows.
inline constexpr ParameterDescriptor windowScoutParameters[] = {
    { "low", "LOW", -10.0f, 10.0f, -1.0f, "V", false },
    { "high", "HIGH", -10.0f, 10.0f, 1.0f, "V", false },
    { "hysteresis", "HYSTERESIS", 0.0f, 2.0f, 0.1f, "V", false },
};

// 41 ratio-mesh: 7 inputs, 6 outputs, 12 parameters
inline constexpr PortDescriptor ratioMeshPorts[] = {
    { "clock", "CLOCK", PortDirection::input, PortKind::gate, 0 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 1 },
    { "run", "RUN", PortDirection::input, PortKind::gate, 2 },
    { "ratioCvA", "A RATIO CV", PortDirection::input, PortKind::cv, 3 },
    { "ratioCvB", "B RATIO CV", PortDirection::input, PortKind::cv, 4 },
    { "ratioCvC", "C RATIO CV", PortDirection::input, PortKind::cv, 5 },
    { "ratioCvD", "D RATIO CV", PortDirection::input, PortKind::cv, 6 },
    { "laneA", "A", PortDirection::output, PortKind::gate, 0 },
    { "laneB", "B", PortDirection::output, PortKind::gate, 1 },
    { "laneC", "C", PortDirection::output, PortKind::gate, 2 },
    { "laneD", "D", PortDirection::output, PortKind::gate, 3 },
    { "lock", "LOCK", PortDirection::output, PortKind::gate, 4 },
    { "cycle", "CYCLE", PortDirection::output, PortKind::gate, 5 },
};
// Each lane has three rows, ratio, phase and width, from 3 * lane on with lanes counted from 0,
// while its ratio CV is input 3 + lane: lane C has parameters 6 to 8 and input 5. A width stays
// between 0.01 and 0.99, so a cycle always keeps both a high part and a low part, and the gate
// still has edges at either limit. All phases start at 0, unlike those of pulse-orchestra and
// phase-atlas, which are spread over the cycle. The ratio defaults differ from lane to lane: 5, 6,
// 7 and 3.
inline constexpr ParameterDescriptor ratioMeshParameters[] = {
    { "ratioA", "A RATIO", 0.0f, 10.0f, 5.0f, "", false },
    { "phaseA", "A PHASE", 0.0f, 1.0f, 0.0f, "", false },
    { "widthA", "A WIDTH", 0.01f, 0.99f, 0.5f, "", false },
    { "ratioB", "B RATIO", 0.0f, 10.0f, 6.0f, "", false },
    { "phaseB", "B PHASE", 0.0f, 1.0f, 0.0f, "", false },
    { "widthB", "B WIDTH", 0.01f, 0.99f, 0.5f, "", false },
    { "ratioC", "C RATIO", 0.0f, 10.0f, 7.0f, "", false },
    { "phaseC", "C PHASE", 0.0f, 1.0f, 0.0f, "", false },
    { "widthC", "C WIDTH", 0.01f, 0.99f, 0.5f, "", false },
    { "ratioD", "D RATIO", 0.0f, 10.0f, 3.0f, "", false },
    { "phaseD", "D PHASE", 0.0f, 1.0f, 0.0f, "", false },
    { "widthD", "D WIDTH", 0.01f, 0.99f, 0.5f, "", false },
};

// 43 rhythm-lattice: 11 inputs, 8 outputs, 16 parameters
inline constexpr PortDescriptor rhythmLatticePorts[] = {
    { "clock", "CLOCK", PortDirection::input, PortKind::gate, 0 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 1 },
    { "run", "RUN", PortDirection::input, PortKind::gate, 2 },
    { "fillCvA", "A FILL CV", PortDirection::input, PortKind::cv, 3 },
    { "fillCvB", "B FILL CV", PortDirection::input, PortKind::cv, 4 },
    { "fillCvC", "C FILL CV", PortDirection::input, PortKind::cv, 5 },
    { "fillCvD", "D FILL CV", PortDirection::input, PortKind::cv, 6 },
    { "rotateCvA", "A ROT CV", PortDirection::input, PortKind::cv, 7 },
    { "rotateCvB", "B ROT CV", PortDirection::input, PortKind::cv, 8 },
    { "rotateCvC", "C ROT CV", PortDirection::input, PortKind::cv, 9 },
    { "rotateCvD", "D ROT CV", PortDirection::input, PortKind::cv, 10 },
    { "gateA", "A GATE", PortDirection::output, PortKind::gate, 0 },
    { "gateB", "B GATE", PortDirection::output, PortKind::gate, 1 },
    { "gateC", "C GATE", PortDirection::output, PortKind::gate, 2 },
    { "gateD", "D GATE", PortDirection::output, PortKind::gate, 3 },
    { "cycleA", "A CYCLE", PortDirection::output, PortKind::gate, 4 },
    { "cycleB", "B CYCLE", PortDirection::output, PortKind::gate, 5 },
    { "cycleC", "C CYCLE", PortDirection::output, PortKind::gate, 6 },
    { "cycleD", "D CYCLE", PortDirection::output, PortKind::gate, 7 },
};
// Each lane has four rows starting at 4 * lane, counted from 0; its fill CV is input 3 + lane and
// its rotate CV input 7 + lane, so lane C has parameters 8 to 11 and inputs 5 and 9. The default
// lengths 16, 12, 9 and 7 meet again only after 1008 steps. steps begins at 1, so it can serve as
// a divisor. fills and rotate keep their full ranges however short the lane is: with 7 steps, 16
// fills is still a valid value, and a rotation of 9 equals one of 2 when taken modulo 7.
inline constexpr ParameterDescriptor rhythmLatticeParameters[] = {
    { "stepsA", "A STEPS", 1.0f, 16.0f, 16.0f, "", false },
    { "fillsA", "A FILLS", 0.0f, 16.0f, 4.0f, "", false },
    { "rotateA", "A ROTATE", 0.0f, 15.0f, 0.0f, "", false },
    { "chanceA", "A CHANCE", 0.0f, 1.0f, 1.0f, "", false },
    { "stepsB", "B STEPS", 1.0f, 16.0f, 12.0f, "", false },
    { "fillsB", "B FILLS", 0.0f, 16.0f, 5.0f, "", false },
    { "rotateB", "B ROTATE", 0.0f, 15.0f, 0.0f, "", false },
    { "chanceB", "B CHANCE", 0.0f, 1.0f, 1.0f, "", false },
    { "stepsC", "C STEPS", 1.0f, 16.0f, 9.0f, "", false },
    { "fillsC", "C FILLS", 0.0f, 16.0f, 4.0f, "", false },
    { "rotateC", "C ROTATE", 0.0f, 15.0f, 0.0f, "", false },
    { "chanceC", "C CHANCE", 0.0f, 1.0f, 1.0f, "", false },
    { "stepsD", "D STEPS", 1.0f, 16.0f, 7.0f, "", false },
    { "fillsD", "D FILLS", 0.0f, 16.0f, 3.0f, "", false },
    { "rotateD", "D ROTATE", 0.0f, 15.0f, 0.0f, "", false },
    { "chanceD", "D CHANCE", 0.0f, 1.0f, 1.0f, "", false },
};

// 46 static-ecology: 4 inputs, 5 outputs, 5 parameters
inline constexpr PortDescriptor staticEcologyPorts[] = {
    { "colorCv", "COLOR CV", PortDirection::input, PortKind::cv, 0 },
    { "densityCv", "DENSITY CV", PortDirection::input, PortKind::cv, 1 },
    { "clock", "CLOCK", PortDirection::input, PortKind::gate, 2 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 3 },
    { "texture", "TEXTURE", PortDirection::output, PortKind::audio, 0 },
    { "dust", "DUST", PortDirection::output, PortKind::audio, 1 },
    { "drift", "DRIFT", PortDirection::output, PortKind::cv, 2 },
    { "hold", "HOLD", PortDirection::output, PortKind::cv, 3 },
    { "event", "EVENT", PortDirection::output, PortKind::gate, 4 },
};
inline constexpr ParameterDescriptor staticEcologyParameters[] = {
    { "color", "COLOR", -1.0f, 1.0f, 0.0f, "", false },
    { "density", "DENSITY", 0.0f, 1.0f, 0.35f, "", false },
    { "decay", "DECAY", 0.002f, 1.0f, 0.08f, "s", true },
    { "drift", "DRIFT", 0.01f, 20.0f, 0.5f, "Hz", true },
    { "level", "LEVEL", 0.0f, 1.0f, 0.75f, "", false },
};

// 51 bus-branch: 4 inputs, 12 outputs, 0 parameters
inline constexpr PortDescriptor busBranchPorts[] = {
    { "inputA", "IN A", PortDirection::input, PortKind::cv, 0 },
    { "inputB", "IN B", PortDirection::input, PortKind::cv, 1 },
    { "inputC", "IN C", PortDirection::input, PortKind::cv, 2 },
    { "inputD", "IN D", PortDirection::input, PortKind::cv, 3 },
    { "a1", "A1", PortDirection::output, PortKind::cv, 0 },
    { "a2", "A2", PortDirection::output, PortKind::cv, 1 },
    { "a3", "A3", PortDirection::output, PortKind::cv, 2 },
    { "b1", "B1", PortDirection::output, PortKind::cv, 3 },
    { "b2", "B2", PortDirection::output, PortKind::cv, 4 },
    { "b3", "B3", PortDirection::output, PortKind::cv, 5 },
    { "c1", "C1", PortDirection::output, PortKind::cv, 6 },
    { "c2", "C2", PortDirection::output, PortKind::cv, 7 },
    { "c3", "C3", PortDirection::output, PortKind::cv, 8 },
    { "d1", "D1", PortDirection::output, PortKind::cv, 9 },
    { "d2", "D2", PortDirection::output, PortKind::cv, 10 },
    { "d3", "D3", PortDirection::output, PortKind::cv, 11 },
};

// 52 edge-lantern: 5 inputs, 12 outputs, 2 parameters
inline constexpr PortDescriptor edgeLanternPorts[] = {
    { "inputA", "IN A", PortDirection::input, PortKind::gate, 0 },
    { "inputB", "IN B", PortDirection::input, PortKind::gate, 1 },
    { "inputC", "IN C", PortDirection::input, PortKind::gate, 2 },
    { "inputD", "IN D", PortDirection::input, PortKind::gate, 3 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 4 },
    { "riseA", "A RISE", PortDirection::output, PortKind::gate, 0 },
    { "riseB", "B RISE", PortDirection::output, PortKind::gate, 1 },
    { "riseC", "C RISE", PortDirection::output, PortKind::gate, 2 },
    { "riseD", "D RISE", PortDirection::output, PortKind::gate, 3 },
    { "fallA", "A FALL", PortDirection::output, PortKind::gate, 4 },
    { "fallB", "B FALL", PortDirection::output, PortKind::gate, 5 },
    { "fallC", "C FALL", PortDirection::output, PortKind::gate, 6 },
    { "fallD", "D FALL", PortDirection::output, PortKind::gate, 7 },
    { "changeA", "A CHANGE", PortDirection::output, PortKind::gate, 8 },
    { "changeB", "B CHANGE", PortDirection::output, PortKind::gate, 9 },
    { "changeC", "C CHANGE", PortDirection::output, PortKind::gate, 10 },
    { "changeD", "D CHANGE", PortDirection::output, PortKind::gate, 11 },
};
// Two rows serve the whole module: one threshold for the inputs and one length for the outputs,
// with no setting per channel. The outputs are grouped by kind, not by channel: rise at the
// channel number, fall at 4 plus it and change at 8 plus it, so channel B, counted as 1, has
// outputs 1, 5 and 9. The threshold ends at 5 V, half the limit used in memory-gates and
// state-river. The default length of 0.01 s is 480 samples at 48 kHz.
inline constexpr ParameterDescriptor edgeLanternParameters[] = {
    { "threshold", "THRESHOLD", 0.1f, 5.0f, 1.0f, "V", true },
    { "length", "LENGTH", 0.001f, 1.0f, 0.01f, "s", true },
};

// 55 voltage-algebra: 4 inputs, 6 outputs, 4 parameters
inline constexpr PortDescriptor voltageAlgebraPorts[] = {
    { "inputA", "A", PortDirection::input, PortKind::cv, 0 },
    { "inputB", "B", PortDirection::input, PortKind::cv, 1 },
    { "gainACv", "A GAIN CV", PortDirection::input, PortKind::cv, 2 },
    { "gainBCv", "B GAIN CV", PortDirection::input, PortKind::cv, 3 },
    { "sum", "SUM", PortDirection::output, PortKind::cv, 0 },
    { "difference", "DIFF", PortDirection::output, PortKind::cv, 1 },
    { "product", "PRODUCT", PortDirection::output, PortKind::cv, 2 },
    { "minimum", "MIN", PortDirection::output, PortKind::cv, 3 },
    { "maximum", "MAX", PortDirection::output, PortKind::cv, 4 },
    { "distance", "DIST", PortDirection::output, PortKind::cv, 5 },
};
// The gains reach 2 either way, so two inputs of 5 V can add up to 20 V, which is also the highest
// limit; at the default gains of 1 they make 10 V, the default limit. A product grows faster: 5 V
// times 5 V is already 25. limit begins at 1 V and not at 0, so the range it leaves is never
// empty. offset covers -5 to 5 V, half of what the offsets in voltage-palette cover. Both gain
// inputs lack a depth row.
inline constexpr ParameterDescriptor voltageAlgebraParameters[] = {
    { "gainA", "A GAIN", -2.0f, 2.0f, 1.0f, "x", false },
    { "gainB", "B GAIN", -2.0f, 2.0f, 1.0f, "x", false },
    { "offset", "OFFSET", -5.0f, 5.0f, 0.0f, "V", false },
    { "limit", "LIMIT", 1.0f, 20.0f, 10.0f, "V", true },
};

// 58 decision-mesh: 8 inputs, 8 outputs, 9 parameters
inline constexpr PortDescriptor decisionMeshPorts[] = {
    { "triggerA", "A TRIG", PortDirection::input, PortKind::gate, 0 },
    { "probabilityCvA", "A PROB CV", PortDirection::input, PortKind::cv, 1 },
    { "triggerB", "B TRIG", PortDirection::input, PortKind::gate, 2 },
    { "probabilityCvB", "B PROB CV", PortDirection::input, PortKind::cv, 3 },
    { "triggerC", "C TRIG", PortDirection::input, PortKind::gate, 4 },
    { "probabilityCvC", "C PROB CV", PortDirection::input, PortKind::cv, 5 },
    { "triggerD", "D TRIG", PortDirection::input, PortKind::gate, 6 },
    { "probabilityCvD", "D PROB CV", PortDirection::input, PortKind::cv, 7 },
    { "yesA", "A YES", PortDirection::output, PortKind::gate, 0 },
    { "elseA", "A ELSE", PortDirection::output, PortKind::gate, 1 },
    { "yesB", "B YES", PortDirection::output, PortKind::gate, 2 },
    { "elseB", "B ELSE", PortDirection::output, PortKind::gate, 3 },
    { "yesC", "C YES", PortDirection::output, PortKind::gate, 4 },
    { "elseC", "C ELSE", PortDirection::output, PortKind::gate, 5 },
    { "yesD", "D YES", PortDirection::output, PortKind::gate, 6 },
    { "elseD", "D ELSE", PortDirection::output, PortKind::gate, 7 },
};
// Parameters, inputs and outputs all put two entries per channel side by side, so the same pair of
// numbers serves all three: channel C, counted as 2, has chance and CV depth at 4 and 5, trigger
// and probability CV at 4 and 5, and yes and else at 4 and 5. correlation follows at 8, once for
// the module. It is signed and starts at 0, the middle of its range. A chance starts at 0.5 here,
// where pulse-orchestra, event-orvek and rhythm-lattice mostly start at 1. A CV depth may be
// negative.
inline constexpr ParameterDescriptor decisionMeshParameters[] = {
    { "chanceA", "A CHANCE", 0.0f, 1.0f, 0.5f, "", false },
    { "cvDepthA", "A CV DEPTH", -1.0f, 1.0f, 1.0f, "", false },
    { "chanceB", "B CHANCE", 0.0f, 1.0f, 0.5f, "", false },
    { "cvDepthB", "B CV DEPTH", -1.0f, 1.0f, 1.0f, "", false },
    { "chanceC", "C CHANCE", 0.0f, 1.0f, 0.5f, "", false },
    { "cvDepthC", "C CV DEPTH", -1.0f, 1.0f, 1.0f, "", false },
    { "chanceD", "D CHANCE", 0.0f, 1.0f, 0.5f, "", false },
    { "cvDepthD", "D CV DEPTH", -1.0f, 1.0f, 1.0f, "", false },
    { "correlation", "CORRELATE", -1.0f, 1.0f, 0.0f, "", false },
};

// 59 state-river: 3 inputs, 8 outputs, 4 parameters
inline constexpr PortDescriptor stateRiverPorts[] = {
    { "data", "DATA", PortDirection::input, PortKind::gate, 0 },
    { "clock", "CLOCK", PortDirection::input, PortKind::gate, 1 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 2 },
    { "q1", "Q1", PortDirection::output, PortKind::gate, 0 },
    { "q2", "Q2", PortDirection::output, PortKind::gate, 1 },
    { "q3", "Q3", PortDirection::output, PortKind::gate, 2 },
    { "q4", "Q4", PortDirection::output, PortKind::gate, 3 },
    { "q5", "Q5", PortDirection::output, PortKind::gate, 4 },
    { "q6", "Q6", PortDirection::output, PortKind::gate, 5 },
    { "q7", "Q7", PortDirection::output, PortKind::gate, 6 },
    { "q8", "Q8", PortDirection::output, PortKind::gate, 7 },
};
// length counts from 1 to 8 while the outputs are numbered from 0, so stage 5 is q5 at output 4,
// and using the length itself as an output number would be one too far. Its default is the
// maximum, all eight stages. As it begins at 1, it can be used as a divisor when a position wraps
// round. direction and loop have only 0 and 1 as whole values. The lowest threshold is 0.1 V,
// above an input resting at 0 V.
inline constexpr ParameterDescriptor stateRiverParameters[] = {
    { "threshold", "THRESHOLD", 0.1f, 10.0f, 1.0f, "V", false },
    { "length", "LENGTH", 1.0f, 8.0f, 8.0f, "", false },
    { "direction", "DIRECTION", 0.0f, 1.0f, 0.0f, "", false },
    { "loop", "LOOP", 0.0f, 1.0f, 0.0f, "", false },
};

// 65 entropy-atlas: 3 inputs, 6 outputs, 6 parameters
inline constexpr PortDescriptor entropyAtlasPorts[] = {
    { "clock", "CLOCK", PortDirection::input, PortKind::gate, 0 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 1 },
    { "rateCv", "RATE CV", PortDirection::input, PortKind::cv, 2 },
    { "white", "WHITE", PortDirection::output, PortKind::audio, 0 },
    { "pink", "PINK", PortDirection::output, PortKind::audio, 1 },
    { "brown", "BROWN", PortDirection::output, PortKind::audio, 2 },
    { "stepped", "STEPPED", PortDirection::output, PortKind::cv, 3 },
    { "slewed", "SLEWED", PortDirection::output, PortKind::cv, 4 },
    { "event", "EVENT", PortDirection::output, PortKind::gate, 5 },
};
inline constexpr ParameterDescriptor entropyAtlasParameters[] = {
    { "rate", "RATE", 0.05f, 100.0f, 4.0f, "Hz", true },
    { "slew", "SLEW", 0.002f, 10.0f, 0.18f, "s", true },
    { "bias", "BIAS", -5.0f, 5.0f, 0.0f, "V", false },
    { "spread", "SPREAD", 0.0f, 5.0f, 5.0f, "V", false },
    { "eventChance", "EVENT CHANCE", 0.0f, 1.0f, 0.35f, "", false },
    { "audioLevel", "AUDIO LEVEL", 0.0f, 1.0f, 0.65f, "", false },
};

// 70 dust-choir: 4 inputs, 3 outputs, 6 parameters
inline constexpr PortDescriptor dustChoirPorts[] = {
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 0 },
    { "trigger", "TRIGGER", PortDirection::input, PortKind::gate, 1 },
    { "densityCv", "DENSITY CV", PortDirection::input, PortKind::cv, 2 },
    { "toneCv", "TONE CV", PortDirection::input, PortKind::cv, 3 },
    { "left", "LEFT", PortDirection::output, PortKind::audio, 0 },
    { "right", "RIGHT", PortDirection::output, PortKind::audio, 1 },
    { "event", "EVENT", PortDirection::output, PortKind::gate, 2 },
};
// density is in Hz here, while static-ecology uses a plain 0 to 1 under the same id, so values
// cannot be carried over. Density times decay tells how many events sound at once on average: 8 Hz
// and 0.12 s give about one, but the limits of 120 Hz and 2 s give 240, which matters to any code
// that keeps one voice for each. tone reaches two octaves either way, a frequency factor from a
// quarter to 4. densityCv and toneCv have no depth rows.
inline constexpr ParameterDescriptor dustChoirParameters[] = {
    { "density", "DENSITY", 0.1f, 120.0f, 8.0f, "Hz", true },
    { "tone", "TONE", -24.0f, 24.0f, 0.0f, "st", false },
    { "decay", "DECAY", 0.005f, 2.0f, 0.12f, "s", true },
    { "texture", "TEXTURE", 0.0f, 1.0f, 0.45f, "", false },
    { "spread", "STEREO SPREAD", 0.0f, 1.0f, 0.7f, "", false },
    { "level", "LEVEL", 0.0f, 1.0f, 0.75f, "", false },
};

// 71 chaos-orbit: 3 inputs, 4 outputs, 6 parameters
inline constexpr PortDescriptor chaosOrbitPorts[] = {
    { "reset", "RESET", PortDirection::input, PortKind::gate, 0 },
    { "rateCv", "RATE CV", PortDirection::input, PortKind::cv, 1 },
    { "driveCv", "DRIVE CV", PortDirection::input, PortKind::cv, 2 },
    { "x", "X", PortDirection::output, PortKind::cv, 0 },
    { "y", "Y", PortDirection::output, PortKind::cv, 1 },
    { "z", "Z", PortDirection::output, PortKind::cv, 2 },
    { "gate", "GATE", PortDirection::output, PortKind::gate, 3 },
};
// rate, coupling, damping and drive all begin above 0, so none of them can be switched off
// entirely from the table. The rate covers periods from 50 s at 0.02 Hz down to about 33 ms at 30
// Hz; the default of 2.5 Hz is 400 ms. scale is in volts, but threshold has no unit and runs from
// -1 to 1, so it is not a voltage to be compared with scale directly. Its default of 0 lies in the
// middle.
inline constexpr ParameterDescriptor chaosOrbitParameters[] = {
    { "rate", "RATE", 0.02f, 30.0f, 2.5f, "Hz", true },
    { "coupling", "COUPLING", 0.1f, 3.0f, 1.25f, "", false },
    { "damping", "DAMPING", 0.01f, 1.0f, 0.22f, "", false },
    { "drive", "DRIVE", 0.1f, 3.0f, 1.1f, "", false },
    { "scale", "SCALE", 0.5f, 5.0f, 4.0f, "V", false },
    { "threshold", "GATE THRESH", -1.0f, 1.0f, 0.0f, "", false },
};

// 72 interval-ledger: 3 inputs, 5 outputs, 7 parameters
inline constexpr PortDescriptor intervalLedgerPorts[] = {
    { "pitch", "V/OCT", PortDirection::input, PortKind::pitch, 0 },
    { "transposeCv", "SHIFT CV", PortDirection::input, PortKind::pitch, 1 },
    { "spreadCv", "SPREAD CV", PortDirection::input, PortKind::cv, 2 },
    { "root", "ROOT", PortDirection::output, PortKind::pitch, 0 },
    { "intervalA", "VOICE A", PortDirection::output, PortKind::pitch, 1 },
    { "intervalB", "VOICE B", PortDirection::output, PortKind::pitch, 2 },
    { "intervalC", "VOICE C", PortDirection::output, PortKind::pitch, 3 },
    { "change", "CHANGE", PortDirection::output, PortKind::gate, 4 },
};
// The default intervals of 4, 7 and 12 semitones make a major triad with its octave, or about
// 0.333, 0.583 and 1 V above the root. fine is in cents: its limit of 100 equals one semitone of
// transpose, so it must be divided by 100 before the two are added. spread is in semitones per
// volt, so a depth of 2 with 3 V makes 6 semitones. transposeCv is a pitch port here, although the
// inputs of that name in pitch-compass and harmony-grid are cv ports.
inline constexpr ParameterDescriptor intervalLedgerParameters[] = {
    { "transpose", "TRANSPOSE", -24.0f, 24.0f, 0.0f, "st", false },
    { "fine", "FINE", -100.0f, 100.0f, 0.0f, "ct", false },
    { "intervalA", "INTERVAL A", -24.0f, 24.0f, 4.0f, "st", false },
    { "intervalB", "INTERVAL B", -24.0f, 24.0f, 7.0f, "st", false },
    { "intervalC", "INTERVAL C", -24.0f, 24.0f, 12.0f, "st", false },
    { "spread", "SPREAD DEPTH", -2.0f, 2.0f, 0.0f, "st/V", false },
    { "glide", "GLIDE", 0.0f, 2.0f, 0.0f, "s", true },
};

// 84 voltage-carousel: 9 inputs, 5 outputs, 30 parameters
inline constexpr PortDescriptor voltageCarouselPorts[] = {
    { "clock", "CLOCK", PortDirection::input, PortKind::gate, 0 },
    { "reset", "RESET", PortDirection::input, PortKind::gate, 1 },
    { "run", "RUN", PortDirection::input, PortKind::gate, 2 },
    { "address", "ADDRESS", PortDirection::input, PortKind::cv, 3 },
    { "transpose", "TRANSPOSE", PortDirection::input, PortKind::pitch, 4 },
    { "firstCv", "FIRST CV", PortDirection::input, PortKind::cv, 5 },
    { "lengthCv", "LENGTH CV", PortDirection::input, PortKind::cv, 6 },
    { "rateCv", "RATE CV", PortDirection::input, PortKind::cv, 7 },
    { "widthCv", "WIDTH CV", PortDirection::input, PortKind::cv, 8 },
    { "cv", "CV", PortDirection::output, PortKind::cv, 0 },
    { "gate", "GATE", PortDirection::output, PortKind::gate, 1 },
    { "trigger", "TRIG", PortDirection::output, PortKind::gate, 2 },
    { "clock", "CLOCK", PortDirection::output, PortKind::gate, 3 },
    { "end", "END", PortDirection::output, PortKind::gate, 4 },
};
// Counting steps from 1, step k is parameter 7 + k and gate k is 15 + k, so step 3 uses 10 and 18.
// The step defaults are (k - 1) / 7 to two places, an even rise from 0 to 1. first and length have
// separate ranges, so first 6 with length 8 reaches past step 8. CV depths differ in unit: at 1
// oct/V, 2 V turns 120 BPM into 480, beyond the row's own limit, and at 10 %/V it adds 0.2 to
// gateWidth, which is a fraction and not a percentage. "run" and "length" controls therefore need
// their table's own scale.
inline constexpr ParameterDescriptor voltageCarouselParameters[] = {
    { "rate", "RATE", 20.0f, 300.0f, 120.0f, "BPM", true },
    { "length", "LENGTH", 1.0f, 8.0f, 8.0f, "", false },
    { "direction", "DIRECTION", 0.0f, 4.0f, 0.0f, "", false },
    { "gateWidth", "GATE WIDTH", 0.02f, 0.95f, 0.5f, "", false },
    { "slew", "SLEW", 0.0f, 2.0f, 0.0f, "s", false },
    { "range", "RANGE", 0.0f, 3.0f, 0.0f, "", false },
    { "bipolar", "POLARITY", 0.0f, 1.0f, 0.0f, "", false },
    { "run", "RUN", 0.0f, 1.0f, 1.0f, "", false },
    { "step1", "STEP 1", 0.0f, 1.0f, 0.0f, "", false },
    { "step2", "STEP 2", 0.0f, 1.0f, 0.14f, "", false },
    { "step3", "STEP 3", 0.0f, 1.0f, 0.29f, "", false },
    { "step4", "STEP 4", 0.0f, 1.0f, 0.43f, "", false },
    { "step5", "STEP 5", 0.0f, 1.0f, 0.57f, "", false },
    { "step6", "STEP 6", 0.0f, 1.0f, 0.71f, "", false },
    { "step7", "STEP 7", 0.0f, 1.0f, 0.86f, "", false },
    { "step8", "STEP 8", 0.0f, 1.0f, 1.0f, "", false },
    { "gate1", "GATE 1", 0.0f, 1.0f, 1.0f, "", false },
    { "gate2", "GATE 2", 0.0f, 1.0f, 1.0f, "", false },
    { "gate3", "GATE 3", 0.0f, 1.0f, 1.0f, "", false },
    { "gate4", "GATE 4", 0.0f, 1.0f, 1.0f, "", false },
    { "gate5", "GATE 5", 0.0f, 1.0f, 1.0f, "", false },
    { "gate6", "GATE 6", 0.0f, 1.0f, 1.0f, "", false },
    { "gate7", "GATE 7", 0.0f, 1.0f, 1.0f, "", false },
    { "gate8", "GATE 8", 0.0f, 1.0f, 1.0f, "", false },
    { "resetMode", "RESET TIMING", 0.0f, 1.0f, 0.0f, "", false },
    { "first", "FIRST", 1.0f, 8.0f, 1.0f, "", false },
    { "firstCvDepth", "FIRST CV", -1.0f, 1.0f, 1.0f, "step/V", false },
    { "lengthCvDepth", "LENGTH CV", -1.0f, 1.0f, 1.0f, "step/V", false },
    { "rateCvDepth", "RATE CV", -2.0f, 2.0f, 1.0f, "oct/V", false },
    { "widthCvDepth", "WIDTH CV", -20.0f, 20.0f, 10.0f, "%/V", false },
};

// 85 phase-atlas: 10 inputs, 12 outputs, 22 parameters
inline constexpr PortDescriptor phaseAtlasPorts[] = {
    { "reset", "RESET", PortDirection::input, PortKind::gate, 0 },
    { "rateCv", "RATE CV", PortDirection::input, PortKind::cv, 1 },
    { "cv1", "CV 1", PortDirection::input, PortKind::cv, 2 },
    { "cv2", "CV 2", PortDirection::input, PortKind::cv, 3 },
    { "cv3", "CV 3", PortDirection::input, PortKind::cv, 4 },
    { "cv4", "CV 4", PortDirection::input, PortKind::cv, 5 },
    { "reset1", "RST 1", PortDirection::input, PortKind::gate, 6 },
    { "reset2", "RST 2", PortDirection::input, PortKind::gate, 7 },
    { "reset3", "RST 3", PortDirection::input, PortKind::gate, 8 },
    { "reset4", "RST 4", PortDirection::input, PortKind::gate, 9 },
    { "wave1", "W 1", PortDirection::output, PortKind::cv, 0 },
    { "wave2", "W 2", PortDirection::output, PortKind::cv, 1 },
    { "wave3", "W 3", PortDirection::output, PortKind::cv, 2 },
    { "wave4", "W 4", PortDirection::output, PortKind::cv, 3 },
    { "quad1", "Q 1", PortDirection::output, PortKind::cv, 4 },
    { "quad2", "Q 2", PortDirection::output, PortKind::cv, 5 },
    { "quad3", "Q 3", PortDirection::output, PortKind::cv, 6 },
    { "quad4", "Q 4", PortDirection::output, PortKind::cv, 7 },
    { "pulse1", "P 1", PortDirection::output, PortKind::gate, 8 },
    { "pulse2", "P 2", PortDirection::output, PortKind::gate, 9 },
    { "pulse3", "P 3", PortDirection::output, PortKind::gate, 10 },
    { "pulse4", "P 4", PortDirection::output, PortKind::gate, 11 },
};
// Each oscillator has five rows; counting from 0, they begin at 2 + 5 * oscillator, so level3 is 2
// + 10 + 4 = 16. Ports are grouped by kind instead: oscillator 3 has CV input 4, reset input 8 and
// outputs 2, 6 and 10. The default phases are a quarter of a cycle apart and the default ratios
// fall from 5 to 2, so the oscillators start out different. Depth is in octaves per volt: 1 V
// doubles the rate at depth 1 and divides it by four at depth -2. The master rate runs from one
// cycle in 1000 s up to 1000 Hz.
inline constexpr ParameterDescriptor phaseAtlasParameters[] = {
    { "rate", "MASTER RATE", 0.001f, 1000.0f, 1.0f, "Hz", true },
    { "mode", "LINK MODE", 0.0f, 3.0f, 0.0f, "", false },
    { "ratio1", "RATIO 1", 0.0f, 10.0f, 5.0f, "", false },
    { "phase1", "PHASE 1", 0.0f, 1.0f, 0.0f, "", false },
    { "shape1", "SHAPE 1", 0.0f, 4.0f, 0.0f, "", false },
    { "depth1", "CV DEPTH 1", -2.0f, 2.0f, 1.0f, "oct/V", false },
    { "level1", "LEVEL 1", 0.0f, 10.0f, 5.0f, "V", false },
    { "ratio2", "RATIO 2", 0.0f, 10.0f, 4.0f, "", false },
    { "phase2", "PHASE 2", 0.0f, 1.0f, 0.25f, "", false },
    { "shape2", "SHAPE 2", 0.0f, 4.0f, 1.0f, "", false },
    { "depth2", "CV DEPTH 2", -2.0f, 2.0f, 1.0f, "oct/V", false },
    { "level2", "LEVEL 2", 0.0f, 10.0f, 5.0f, "V", false },
    { "ratio3", "RATIO 3", 0.0f, 10.0f, 3.0f, "", false },
    { "phase3", "PHASE 3", 0.0f, 1.0f, 0.5f, "", false },
    { "shape3", "SHAPE 3", 0.0f, 4.0f, 2.0f, "", false },
    { "depth3", "CV DEPTH 3", -2.0f, 2.0f, 1.0f, "oct/V", false },
    { "level3", "LEVEL 3", 0.0f, 10.0f, 5.0f, "V", false },
    { "ratio4", "RATIO 4", 0.0f, 10.0f, 2.0f, "", false },
    { "phase4", "PHASE 4", 0.0f, 1.0f, 0.75f, "", false },
    { "shape4", "SHAPE 4", 0.0f, 4.0f, 3.0f, "", false },
    { "depth4", "CV DEPTH 4", -2.0f, 2.0f, 1.0f, "oct/V", false },
    { "level4", "LEVEL 4", 0.0f, 10.0f, 5.0f, "V", false },
};

} // namespace vemla::orvek::catalogue
