// The status line of every type that shows one: a table of (type, read-out, parameters) and the
// exact text.

#include "panels/painting/PanelStatusLine.h"

#include <gtest/gtest.h>

#include <map>

using namespace vemla::orvek;

namespace
{
// A row lists just the parameters that differ from 0, keyed by parameter index. In many rows a
// read-out of 0 stands for "no reading", so the expected text then comes from the parameters: a
// vco at 0 with parameter 0 at 12 shows 523.3 Hz, an octave above 261.6 Hz.
struct Case
{
    ModuleType type;
    float readout;
    std::map<int, float> parameters; // the rest at 0
    juce::String text;
};

// Turns a table row into the input of panelStatusText. Sources that a row can't express, such as
// the sequencer bank or the sample state, keep their defaults, so types that depend on them are
// tested separately below. An index is used unchecked and must lie inside the parameters array.
PanelStatusSources sourcesFor (const Case& c)
{
    PanelStatusSources s;
    s.type = c.type;
    s.readout = c.readout;
    for (const auto& [index, value] : c.parameters)
        s.parameters[(size_t) index] = value;
    // A first knob on parameter 0 whose text is the value with one decimal and a mark.
    s.firstKnobParameter = 0;
    // The angle brackets prove where a text came from: "<0.5>" can only be this callback's output,
    // while a number formatted by the status code has no brackets.
    s.firstKnobText = [] (double value) { return "<" + juce::String (value, 1) + ">"; };
    return s;
}
} // namespace

TEST (PanelStatusLine, TextsByTypeReadoutAndParameters)
{
    using T = ModuleType;
    // Some read-outs pack two values. For rasterMill, 8 * 256 + 4 reads as 8 bit and 4x; 20 * 256
    // + 4 is not accepted as a reading, so the parameters 6 and 300 decide, the second limited to
    // 128x. For midiControlBank, 74500 is controller 74 with 500 thousandths, hence 50%, and 1999
    // is controller 1 with 999 thousandths, which rounds to 100%. For swarmHelix, 12 semitones
    // plus 1200 cents make two octaves: 4 * 261.6 gives 1046.5 Hz.
    const Case cases[] = {
        // Oscillators: the reading, else COARSE + FINE semitones from middle C.
        { T::vco, 0.0f, {}, "261.6 Hz" },
        { T::vco, 0.0f, { { 0, 12.0f } }, "523.3 Hz" },
        { T::vco, 0.0f, { { 0, 24.0f } }, "1046.5 Hz" },
        { T::vco, 0.0f, { { 0, 11.0f }, { 1, 1.0f } }, "523.3 Hz" },
        { T::tetraFoundry, 440.0f, {}, "440.0 Hz" },
        { T::phaseAlloy, 1200.0f, {}, "1200 Hz" },
        { T::formantRidge, 1234567.0f, {}, "1.23457e+06 Hz" },
        { T::swarmHelix, 0.0f, { { 0, 12.0f }, { 1, 1200.0f } }, "1046.5 Hz" }, // FINE in cents
        { T::lfo, 0.0f, { { 0, 2.5f } }, "2.50 Hz" },
        { T::lfo, 0.125f, { { 0, 2.5f } }, "0.12 Hz" }, // the framework writes halves to even
        { T::kineticSkin, 0.0f, { { 0, 100.0f }, { 1, 0.5f } }, "100.0 Hz" },
        { T::dustChoir, 0.0f, { { 0, 440.0f } }, "440.00 Hz" }, // decimals decided by the read-out
        { T::chaosOrbit, 12.0f, {}, "12.0 Hz" },
        { T::alloySwarm, 0.0f, { { 0, 50.0f } }, "50.0 Hz" },
        { T::alloySwarm, 440.0f, {}, "440 Hz" },
        { T::alloySwarm, 2500.0f, {}, "2.50 kHz" },
        { T::phaseAtlas, 0.0f, { { 0, 0.5f } }, "0.500 Hz" },
        { T::phaseAtlas, 40.0f, {}, "40.0 Hz" },
        { T::phaseAtlas, 1000.0f, {}, "1.00 kHz" },
        { T::undertoneArray, 0.0f, { { 0, 100.0f } }, "-- Hz" },
        { T::undertoneArray, 55.0f, {}, "55.0 Hz" },
        { T::undertoneArray, 110.0f, {}, "110 Hz" },
        // Knob texts.
        { T::spectrumVoice, 0.0f, { { 0, 3.0f } }, "<3.0>" },
        { T::impactVoice, 0.0f, { { 0, 2.0f } }, "<2.0>" },
        { T::granularField, 0.0f, {}, "<0.0>" },
        // Voltages, tempi, notes, steps.
        { T::sampleSlew, -1.234f, {}, "-1.23 V" },
        { T::arcWeaver, 2.0f, {}, "BUS 2.00 V" },
        { T::dynamicTrace, 0.5f, {}, "0.50 V ENV" },
        { T::pitchCompass, 61.0f, {}, "C#4" },
        { T::pitchCompass, 0.0f, { { 2, -3.0f } }, "A3" },
        { T::pitchCompass, 200.0f, {}, "G9" },
        { T::clockwork, 0.0f, {}, "--- BPM" },
        { T::ratioMesh, 120.0f, {}, "120.0 BPM" },
        { T::pulseOrchestra, 0.0f, { { 0, 96.0f } }, "I 96.0 BPM" },
        { T::pulseOrchestra, 130.0f, { { 18, 1.0f } }, "H 130.0 BPM" },
        { T::midiPulseBridge, 0.0f, {}, "M WAIT" },
        { T::midiPulseBridge, 90.0f, { { 2, 1.0f } }, "H 90.0 BPM" },
        { T::harmonyGrid, 0.0f, { { 0, 2.0f }, { 6, 1.0f }, { 10, 1.0f }, { 13, 1.0f } }, "D / 3 NOTES" },
        { T::harmonyGrid, 0.0f, { { 0, 14.0f } }, "B / 1 NOTES" },
        { T::pathfinder, 3.0f, {}, "1>4  S3" },
        { T::pathfinder, 0.0f, { { 0, 1.0f } }, "4>1  S1" },
        { T::gateJury, 7.0f, {}, "4 / 4" },
        { T::sliceHarbor, 3.0f, { { 9, 1.0f } }, "S3  <" },
        { T::sliceHarbor, 0.0f, { { 0, 5.0f } }, "S6  >" },
        { T::sliceHarbor, 9.0f, { { 0, 1.0f }, { 8, 1.0f } }, "S2  <" },
        { T::hitConstellation, 8.0f, {}, "CELL 8" },
        { T::hitConstellation, 0.0f, { { 0, 3.0f } }, "CELL 4" },
        { T::waypointFunction, 0.0f, {}, "IDLE" },
        { T::waypointFunction, 2.0f, {}, "STAGE 2" },
        { T::waypointFunction, 9.0f, {}, "STAGE 4" },
        { T::rasterMill, 8.0f * 256.0f + 4.0f, {}, "8 bit / 4x" },
        { T::rasterMill, 20.0f * 256.0f + 4.0f, { { 0, 6.0f }, { 1, 300.0f } }, "6 bit / 128x" },
        { T::rasterMill, 0.0f, { { 0, 1.0f }, { 1, 0.0f } }, "2 bit / 1x" },
        { T::midiExpressionBridge, 0.0f, {}, "+0.00 st" },
        { T::midiExpressionBridge, -2.5f, {}, "-2.50 st" },
        { T::intervalLedger, 0.0f, { { 0, 7.0f }, { 1, 50.0f } }, "+7.50 st" },
        { T::intervalLedger, 0.00005f, {}, "+0.00 st" },
        { T::intervalLedger, -3.0f, { { 0, 7.0f } }, "-3.00 st" },
        { T::midiControlBank, 74500.0f, {}, "CC 074 50%" },
        { T::midiControlBank, 0.0f, {}, "CC --" },
        { T::midiControlBank, 1999.0f, {}, "CC 001 100%" },
        { T::midiTriggerGrid, 3.0f, {}, "3 ACTIVE" },
        { T::curveAtelier, 0.0f, { { 0, 0.25f } }, "A 250 ms / TRIGGER" },
        { T::curveAtelier, 0.0f, { { 0, 1.5f }, { 5, 1.0f } }, "A 1.5 s / CYCLE" },
        // The first knob's label, text and unit (none for a time).
        { T::vca, 0.0f, { { 0, 0.5f } }, "BIAS <0.5>" },
    };
    // The rows have no names, so a failure prints the module id and the read-out to tell apart
    // rows of the same type.
    for (const auto& c : cases)
        EXPECT_EQ (panelStatusText (sourcesFor (c)), c.text) << getModuleDescriptor (c.type).id << " " << c.readout;
}

// Walks through the module types instead of a fixed list, so a newly added type whose first
// parameter has a unit is checked without a change here.
TEST (PanelStatusLine, FirstKnobUnitsAndPanelsWithoutKnobs)
{
    // A parameter with a unit shows it after the value; "s" is left to the value text.
    for (int t = 0; t < numModuleTypes; ++t)
    {
        const auto type = (ModuleType) t;
        const auto parameter = getParameterDescriptor (type, 0);
        if (! parameter || juce::String (parameter->unit).isEmpty())
            continue;
        auto s = sourcesFor ({ type, 0.0f, {}, {} });
        const auto text = panelStatusText (s);
        // Types that build their status line in another way don't begin with the label and the
        // bracketed knob text, and are passed over.
        if (text.startsWith (juce::String (parameter->label) + " <"))
        {
            // Compares two truths, so it checks both directions: a unit such as "Hz" must follow
            // the closing bracket, and for "s" the text must not end in "> s".
            EXPECT_EQ (text.endsWith (juce::String ("> ") + parameter->unit), juce::String (parameter->unit) != "s")
                << getModuleDescriptor (type).id;
        }
    }

    // No knob text is supplied here. The first two types show a fixed text, and the last three
    // fall back to a single word where the table above, which does supply one, expects the knob's
    // text.
    PanelStatusSources none;
    none.type = ModuleType::multiple;
    EXPECT_EQ (panelStatusText (none), "BUFFERED 1 > 4");
    none.type = ModuleType::busBranch;
    EXPECT_EQ (panelStatusText (none), "4 CASCADED BUSES");
    none.type = ModuleType::spectrumVoice;
    EXPECT_EQ (panelStatusText (none), "ENGINE");
    none.type = ModuleType::resonantBody;
    EXPECT_EQ (panelStatusText (none), "MODEL");
    none.type = ModuleType::granularField;
    EXPECT_EQ (panelStatusText (none), "MODE");
}

TEST (PanelStatusLine, ClipCellAndMatrixSequencer)
{
    PanelStatusSources clip;
    clip.type = ModuleType::clipCell;
    clip.readout = 0.426f;
    // The sample counts as empty by default, and that outranks the read-out of 0.426 already set.
    EXPECT_EQ (panelStatusText (clip), "NO SAMPLE");
    clip.firstSampleEmpty = false;
    EXPECT_EQ (panelStatusText (clip), "POS 43%");
    // A position beyond the end is held at 100% instead of showing 170%.
    clip.readout = 1.7f;
    EXPECT_EQ (panelStatusText (clip), "POS 100%");

    PanelStatusSources sequencer;
    sequencer.type = ModuleType::matrixSequencer;
    // With the read-out still at 0, the tempo comes from parameter 1.
    sequencer.parameters[1] = 120.0f;
    EXPECT_EQ (panelStatusText (sequencer), "120.0 BPM  P1 T01 S01  C4"); // no bank: the default pattern

    auto bank = makeDefaultSequencerBank();
    bank.currentPattern = 2;
    // Indices count from 0 and the display from 1: pattern 2, track 3 and step 9 appear as P3, T04
    // and S10. Note 70 is ten semitones above C4 (60), hence A#4.
    bank.patterns[2].steps[3][9].note = 70;
    // The sources hold a pointer, not a copy, so the bank must outlive them and the later change
    // to chainOn is seen without assigning it again.
    sequencer.sequencerBank = &bank;
    sequencer.selectedTrack = 3;
    sequencer.selectedStep = 9;
    // The reading now replaces the 120 BPM of parameter 1. 98.25 is exact in binary, a true half,
    // and is written as 98.2 because halves go to the even digit.
    sequencer.readout = 98.25f;
    sequencer.playingPattern = 5;
    EXPECT_EQ (panelStatusText (sequencer), "98.2 BPM  P3 T04 S10  A#4"); // chain off: the bank's pattern
    // While chained, the pattern being edited and the one being played can differ, so both are
    // named: E3 for index 2 and P6 for index 5.
    bank.chainOn = 1;
    EXPECT_EQ (panelStatusText (sequencer), "98.2 BPM  E3/P6 T04 S10  A#4");
    // With -1 no pattern is playing, and the short form returns although the chain is still on.
    sequencer.playingPattern = -1;
    EXPECT_EQ (panelStatusText (sequencer), "98.2 BPM  P3 T04 S10  A#4");
}

TEST (PanelStatusLine, NumberFormats)
{
    // Six significant digits give 1046.50, and the trailing zero is dropped.
    EXPECT_EQ (statusGeneralNumber (1046.502), "1046.5");
    EXPECT_EQ (statusGeneralNumber (1200.0), "1200");
    // The value lies below 1000 and keeps its one decimal even though rounding carries it to
    // 1000.0.
    EXPECT_EQ (statusHertz (999.96), "1000.0 Hz");
    EXPECT_EQ (statusNoteName (60), "C4");
    // The octave is the note divided by 12, less 1, so note 0 falls in octave -1, and 127 (10 * 12
    // + 7) is G in octave 9.
    EXPECT_EQ (statusNoteName (0), "C-1");
    EXPECT_EQ (statusNoteName (127), "G9");
}
