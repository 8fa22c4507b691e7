// Knob value texts: the text each knob shows for a value and the value a typed text gives, on the
// knobs that the real module panels build, plus the time and vowel-position texts on their own.
#include "editor/KnobValueRules.h"
#include "editor/PanelFixtures.h"
#include "editor/PanelKnobRules.h"
#include "workshop/AssistantParameters.h"

#include "core/RackStore.h"

#include <gtest/gtest.h>

#include <map>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The knobs as the panels build them. A parameter that has no knob on its panel (edited by a
// button) gets a stand-alone knob with the same setup steps, so its rule can still be read.
struct KnobBench
{
    // Looks first for the knob that the module's real panel built and falls back to a new slider
    // only when the panel has none. Each fallback call adds another slider to standAlone, so a
    // caller that reads several values should keep the returned reference instead of asking again.
    juce::Slider& knob (ModuleType type, std::string_view id)
    {
        const int index = findParameterIndex (type, id);
        // A negative index means the id is not in the type's descriptor. Throwing here stops the
        // cast to size_t below from turning it into a huge index, and it names the misspelt id in
        // the failure.
        if (index < 0)
            throw std::runtime_error ("no parameter " + std::string (id));
        if (auto* knob = knobFor (panelOf (type), index))
            return *knob;

        const auto& parameter = getModuleDescriptor (type).parameters[(size_t) index];
        // The vector owns the sliders through unique_ptr, so a reference handed out earlier stays
        // valid when a later emplace_back makes the vector grow.
        auto& slider = *standAlone.emplace_back (std::make_unique<juce::Slider>());
        // An interval of 0.0 leaves the slider continuous. The range and decimals are set before
        // configureNamedParameter, so that whatever the parameter's rule changes is applied last
        // and is not overwritten by these general settings.
        slider.setRange (parameter.minimum, parameter.maximum, 0.0);
        slider.setNumDecimalPlacesToDisplay (knobDecimalPlaces (parameter.maximum));
        configureNamedParameter (slider, type, id);
        return slider;
    }

    // Builds a type's panel on the first request and returns that same panel afterwards, so the
    // knobs of one type keep their identity for the life of the bench.
    RackCanvas::ModulePanel& panelOf (ModuleType type)
    {
        // A reference into the map: operator[] inserts a null pointer for a new type, and the
        // assignment below fills that same entry.
        auto& panel = panels[type];
        if (! panel)
        {
            // A throwaway rack that exists only to get a default placement of the type. The module
            // is not installed in the processor, whose rack stays the empty one that the rig was
            // given.
            RackState scratch;
            addDefaultPatchModule (scratch, 7, type, 0, 0);
            panel =
                std::make_unique<RackCanvas::ModulePanel> (*rig.canvas, *rig.rig.processor, scratch.placements.front());
        }
        return *panel;
    }

    // Declared before the panels because members are destroyed in reverse order: the panels were
    // built on this rig's canvas and processor, and so must go first.
    PanelRig rig{ RackState{} };
    std::map<ModuleType, std::unique_ptr<RackCanvas::ModulePanel>> panels;
    std::vector<std::unique_ptr<juce::Slider>> standAlone;
};

} // namespace

// One bench of panels for the whole suite: building every panel per case would be slow.
class KnobValueText : public ::testing::Test
{
protected:
    // GoogleTest calls this once before the suite's first test. Building the bench here rather
    // than in a static initialiser means that no panel exists until the suite runs.
    static void SetUpTestSuite() { shared = std::make_unique<KnobBench>(); }
    // Destroys the panels, canvas and processor as soon as the suite ends. Without the reset they
    // would live until static destruction at program exit.
    static void TearDownTestSuite() { shared.reset(); }
    static KnobBench& bench() { return *shared; }

private:
    // Shared by all the tests of the suite, so a knob moved in one test is still moved in the
    // next. Tests must pass in the value they want shown, or set it themselves, and not count on a
    // knob's initial position.
    static inline std::unique_ptr<KnobBench> shared;
};

// Asks each knob for the text of a given value without moving it, so the cases do not depend on
// their order or on where an earlier test left a knob.
TEST_F (KnobValueText, KnobsShowTheirValuesInTheModulesUnitsAndNames)
{
    struct Case
    {
        ModuleType type;
        const char* parameter;
        double value;
        const char* text;
    };
    // Some texts combine an index and a fraction. Vowel 2.5 lies halfway between I (2) and O (3),
    // giving "I>O 50.0%", and shape 2.35 is the shape at index 2 plus 35 hundredths, giving
    // "PLAT+35". A chance of 0.756 is 75.6 percent and shows as "76%".
    const Case cases[] = {
        // Named values: halves round away from zero, values beyond the list show its ends.
        { ModuleType::granularField, "freeze", 0.5, "ON" },
        { ModuleType::granularField, "freeze", 0.49, "OFF" },
        { ModuleType::spectrumVoice, "engine", 23.0, "HI-HAT" },
        { ModuleType::spectrumVoice, "engine", 1.0, "PHASE DS" },
        { ModuleType::resonantBody, "model", 5.0, "STR+VERB" },
        { ModuleType::particleLoom, "media", 2.0, "VINT DIG" },
        { ModuleType::tidalFunction, "clockRatio", 8.0, "1x" },
        { ModuleType::tidalFunction, "clockRatio", 99.0, "16x" },
        { ModuleType::tidalFunction, "outputMode", 2.0, "SLOPE/PH" },
        { ModuleType::chanceGarden, "scale", 0.0, "UNQUANT" },
        { ModuleType::matrixSequencer, "source", 0.0, "MIDI IN" },
        { ModuleType::matrixSequencer, "root", 6.0, "F#" },
        { ModuleType::matrixSequencer, "scale", 6.0, "HARM MIN" },
        { ModuleType::pitchCompass, "scale", 0.0, "CHROMATIC" },
        { ModuleType::pulseOrchestra, "rateC", 0.0, "/16" },
        { ModuleType::pulseOrchestra, "shapeD", 4.0, "RANDOM" },
        { ModuleType::pulseOrchestra, "clockMode", 1.0, "HOST" },
        { ModuleType::ratioMesh, "ratioA", 5.0, "x1" },
        { ModuleType::voltageCarousel, "range", 3.0, "8 V" },
        { ModuleType::voltageCarousel, "direction", 4.0, "ADDRESS" },
        { ModuleType::phaseAtlas, "mode", 3.0, "MULTIPLY" },
        { ModuleType::echoAtlas, "clockDivision", 3.0, "3/2" },
        { ModuleType::chromeCurrent, "polarity", 1.0, "INVERT" },
        { ModuleType::curveAtelier, "cycleB", 1.0, "ON" },
        // Counts, hits and rotations.
        { ModuleType::midiCv, "voices", 4.4, "4" },
        { ModuleType::rhythmLattice, "stepsA", 12.0, "12" },
        { ModuleType::pulseOrchestra, "hitsA", 16.0, "16/16" },
        { ModuleType::pulseOrchestra, "hitsB", 5.0, "5/16" },
        { ModuleType::pulseOrchestra, "rotateA", 7.0, "R 07" },
        { ModuleType::pulseOrchestra, "rotateB", 12.0, "R 12" },
        // Percentages.
        { ModuleType::pulseOrchestra, "chanceA", 0.756, "76%" },
        { ModuleType::pulseOrchestra, "swing", 0.25, "25%" },
        { ModuleType::rhythmLattice, "chanceB", 1.0, "100%" },
        { ModuleType::voltageCarousel, "gateWidth", 0.5, "50%" },
        // Times (every parameter in seconds).
        { ModuleType::sampleSlew, "rise", 0.0045, "4.5 ms" },
        { ModuleType::sampleSlew, "rise", 0.01, "10 ms" },
        { ModuleType::sampleSlew, "rise", 0.125, "125 ms" },
        { ModuleType::sampleSlew, "rise", 9.5, "9.5 s" },
        { ModuleType::sampleSlew, "fall", 10.0, "10 s" },
        { ModuleType::curveAtelier, "timeA", 1.5, "1.5 s" },
        // Vowels and curve shapes.
        { ModuleType::formantChamber, "vowel", 2.5, "I>O 50.0%" },
        { ModuleType::formantChamber, "vowel", 1.0, "E" },
        { ModuleType::curveAtelier, "shapeA", 2.35, "PLAT+35" },
        { ModuleType::curveAtelier, "shapeB", 4.0, "STEP" },
        { ModuleType::curveAtelier, "shapeC", 7.0, "ARCH" },
        // Depths and fixed decimals.
        { ModuleType::voltageCarousel, "rateCvDepth", 0.5, "0.50 oct/V" },
        { ModuleType::voltageCarousel, "widthCvDepth", 12.0, "12.0 %/V" },
        { ModuleType::sidebandWeave, "fine", 1.234, "1.23" },
        { ModuleType::sidebandWeave, "shift", 120.0, "120.0" },
        { ModuleType::memoryTerrace, "readPosition", 3.456, "3.46" },
        // Knobs that no rule names keep the slider's own text.
        { ModuleType::driftEnsemble, "mix", 0.5, "0.500" },
        { ModuleType::matrixSequencer, "swing", 0.5, "0.500" },
        { ModuleType::pulseOrchestra, "phaseA", 0.25, "0.250" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bench().knob (c.type, c.parameter).getTextFromValue (c.value), juce::String (c.text))
            << getModuleDescriptor (c.type).id << " " << c.parameter << " " << c.value;
}

// The reverse direction: typed text to value, ignoring case and surrounding spaces, with results
// held inside the parameter's range.
TEST_F (KnobValueText, TypedTextsGiveTheirValues)
{
    struct Case
    {
        ModuleType type;
        const char* parameter;
        const char* typed;
        double value;
    };
    // A bare number depends on the rule. For a chance, "50" is read as a percentage and gives 0.5,
    // while "0.5" and "1" are taken as fractions; only the sign makes "1%" mean 0.01. For a time,
    // a bare "250" means seconds and ends at the 10 s maximum, whereas "250 ms" gives 0.25. An
    // unknown name such as "maybe" gives 0, and shape "9" stops at the last index, 7.
    const Case cases[] = {
        { ModuleType::granularField, "freeze", "on", 1.0 },
        { ModuleType::granularField, "freeze", "On", 1.0 },
        { ModuleType::granularField, "freeze", "7", 1.0 },
        { ModuleType::granularField, "freeze", "maybe", 0.0 },
        { ModuleType::spectrumVoice, "engine", "wavetbl", 13.0 },
        { ModuleType::harmonyGrid, "root", "a#", 10.0 },
        { ModuleType::pulseOrchestra, "chanceA", "50", 0.5 },
        { ModuleType::pulseOrchestra, "chanceA", "0.5", 0.5 },
        { ModuleType::pulseOrchestra, "chanceA", "1", 1.0 },
        { ModuleType::pulseOrchestra, "chanceA", "1%", 0.01 },
        { ModuleType::sampleSlew, "rise", "250 ms", 0.25 },
        { ModuleType::sampleSlew, "rise", "250", 10.0 },
        { ModuleType::sampleSlew, "rise", " 2.5 S ", 2.5 },
        { ModuleType::formantChamber, "vowel", "I>O 50.0%", 2.5 },
        { ModuleType::formantChamber, "vowel", "e", 1.0 },
        { ModuleType::formantChamber, "vowel", "3", 3.0 },
        { ModuleType::formantChamber, "vowel", "o>u 25%", 3.25 },
        { ModuleType::curveAtelier, "shapeA", "plat+35", 2.35 },
        { ModuleType::curveAtelier, "shapeA", "ripple", 5.0 },
        { ModuleType::curveAtelier, "shapeA", "9", 7.0 },
        { ModuleType::pulseOrchestra, "rotateA", "R 09", 9.0 },
        { ModuleType::pulseOrchestra, "rotateA", "4", 4.0 },
        { ModuleType::voltageCarousel, "rateCvDepth", "-1.25 oct/V", -1.25 },
    };
    // The small tolerance allows for rounding when a percentage or a number of milliseconds is
    // scaled to its value; it is far too narrow to hide a wrong name or unit.
    for (const auto& c : cases)
        EXPECT_NEAR (bench().knob (c.type, c.parameter).getValueFromText (c.typed), c.value, 1e-9)
            << getModuleDescriptor (c.type).id << " " << c.parameter << " '" << c.typed << "'";
}

// Checks the slider's own range and interval, which decide where dragging can land, apart from the
// texts it shows.
TEST_F (KnobValueText, CountsAndNamesMoveInWholeSteps)
{
    auto& b = bench();
    struct Case
    {
        ModuleType type;
        const char* parameter;
        double minimum, maximum;
    };
    const Case cases[] = {
        { ModuleType::midiCv, "voices", 1, 16 },          { ModuleType::resonantBody, "polyphony", 1, 4 },
        { ModuleType::rhythmLattice, "stepsB", 1, 16 },   { ModuleType::rhythmLattice, "fillsC", 0, 16 },
        { ModuleType::rhythmLattice, "rotateD", 0, 15 },  { ModuleType::pulseOrchestra, "hitsC", 0, 16 },
        { ModuleType::pulseOrchestra, "rotateC", 0, 15 }, { ModuleType::midiControlBank, "ccB", 0, 127 },
        { ModuleType::voltageCarousel, "first", 1, 8 },   { ModuleType::spectrumVoice, "engine", 0, 23 },
    };
    for (const auto& c : cases)
    {
        auto& knob = b.knob (c.type, c.parameter);
        EXPECT_EQ (knob.getMinimum(), c.minimum) << c.parameter;
        EXPECT_EQ (knob.getMaximum(), c.maximum) << c.parameter;
        EXPECT_EQ (knob.getInterval(), 1.0) << c.parameter;
        // The offset of 2.4 lies inside even the shortest range here, so the result comes from
        // snapping and not from the limit: polyphony runs from 1 to 4, 3.4 is allowed, and it
        // snaps to 3. No notification is sent, so listeners do not take this for a user's edit.
        knob.setValue (c.minimum + 2.4, juce::dontSendNotification);
        EXPECT_EQ (knob.getValue(), c.minimum + 2.0) << c.parameter;
    }
    // The vowel knob stays continuous; the rhythm-lattice chances keep their range.
    EXPECT_EQ (b.knob (ModuleType::formantChamber, "vowel").getInterval(), 0.0);
    EXPECT_EQ (b.knob (ModuleType::rhythmLattice, "chanceA").getInterval(), 0.0);
    EXPECT_EQ (b.knob (ModuleType::voltageCarousel, "rateCvDepth").getTextBoxWidth(), 84);
}

TEST_F (KnobValueText, EveryNamedParameterOfTheCatalogueShowsItsNames)
{
    // Every parameter that a rule names exists in the catalogue with a range of whole values that
    // the list covers, and each of its values shows its name and reads back from it.
    int named = 0;
    // Walks the module types by their numeric value, as the last test does. Both loops share the
    // bound 96, so a type numbered above it is covered only once both are raised.
    for (int t = 0; t <= 96; ++t)
    {
        const auto type = (ModuleType) t;
        for (const auto& parameter : getModuleDescriptor (type).parameters)
        {
            // The other rule kinds, such as percentages and times, have no list of names to
            // compare and are skipped.
            const auto rule = knobValueRuleFor (type, parameter.id);
            if (rule.kind != KnobValueRuleKind::names)
                continue;
            ++named;
            EXPECT_EQ (parameter.minimum, 0.0f) << parameter.id;
            // A named parameter's value is the index into its list, so the maximum must be the
            // list's size less one: "engine", with values 0 to 23, needs exactly 24 names.
            EXPECT_EQ (parameter.maximum, (float) rule.names.size() - 1.0f)
                << getModuleDescriptor (type).id << " " << parameter.id;
            // Fetched once per parameter and kept for all its values, because a parameter without
            // a panel knob would get a new slider at every call.
            auto& knob = bench().knob (type, parameter.id);
            for (size_t v = 0; v < rule.names.size(); ++v)
            {
                const auto text = knob.getTextFromValue ((double) v);
                // The name is built from pointer and length, so the comparison does not rely on a
                // terminating null after it.
                EXPECT_EQ (text, juce::String (rule.names[v].data(), rule.names[v].size()));
                // Reading back in lower case proves that matching ignores case. It also requires
                // the names within a list to be distinct: two equal names would both read back as
                // one index, and the other value would fail.
                EXPECT_EQ (knob.getValueFromText (text.toLowerCase()), (double) v) << parameter.id << " " << text;
            }
        }
    }
    // Guards against passing without checking anything: if the rules stopped matching, the loops
    // above would skip every parameter and report no failure.
    EXPECT_GT (named, 60);
    // Types past the last listed one never match.
    EXPECT_EQ (knobValueRuleFor (ModuleType::driftEnsemble, "mix").kind, KnobValueRuleKind::none);
}

TEST_F (KnobValueText, FormatSecondsAndMorphPositions)
{
    // The unit changes at exactly 1 s: 0.9999 stays "999.9 ms" and is not rounded up to a second.
    // Trailing zeros are dropped, so 1.0 shows as "1 s" and 0.25 as "250 ms".
    const std::pair<double, const char*> seconds[] = { { 0.0005, "0.5 ms" }, { 0.25, "250 ms" }, { 1.5, "1.5 s" },
                                                       { 12.0, "12 s" },     { 0.0, "0 ms" },    { 0.9999, "999.9 ms" },
                                                       { 100.0, "100 s" },   { 1.0, "1 s" } };
    for (const auto& [value, text] : seconds)
        EXPECT_EQ (formatSeconds (value), juce::String (text)) << value;

    // Positions outside 0 to 4 show the end vowels. A fraction too small to show, as in 1.000001,
    // gives the plain letter and not "E>I 0.0%", while 1.375 shows its 37.5 percent of the way
    // from E to I.
    const std::pair<double, const char*> positions[] = { { 0.0, "A" },           { -1.0, "A" },
                                                         { 4.0, "U" },           { 7.0, "U" },
                                                         { 3.5, "O>U 50.0%" },   { 1.000001, "E" },
                                                         { 1.375, "E>I 37.5%" }, { 2.000001, "I" } };
    for (const auto& [value, text] : positions)
        EXPECT_EQ (formatMorphPosition (value), juce::String (text)) << value;
}

// Counts per type in the catalogue's own parameters, so a rule whose id matches no parameter
// lowers the count instead of going unnoticed.
TEST_F (KnobValueText, EveryParameterTheRulesNameExistsInTheCatalogue)
{
    // How many parameters of each type a rule gives texts to: a misspelt id would be missing.
    const std::map<int, int> ruled{ { 0, 1 },  { 11, 1 }, { 12, 2 }, { 13, 1 }, { 14, 4 },  { 15, 4 },  { 16, 1 },
                                    { 17, 3 }, { 18, 5 }, { 21, 2 }, { 22, 1 }, { 23, 22 }, { 24, 2 },  { 26, 1 },
                                    { 27, 2 }, { 31, 1 }, { 34, 2 }, { 35, 4 }, { 41, 12 }, { 43, 16 }, { 44, 1 },
                                    { 50, 1 }, { 59, 3 }, { 60, 1 }, { 63, 2 }, { 64, 2 },  { 68, 1 },  { 74, 8 },
                                    { 75, 8 }, { 78, 1 }, { 83, 1 }, { 84, 9 }, { 85, 13 }, { 86, 8 },  { 87, 6 },
                                    { 88, 6 }, { 89, 4 }, { 91, 2 }, { 92, 1 }, { 93, 1 },  { 94, 1 },  { 95, 1 } };
    for (int t = 0; t <= 96; ++t)
    {
        int count = 0;
        for (const auto& parameter : getModuleDescriptor ((ModuleType) t).parameters)
            count += knobValueRuleFor ((ModuleType) t, parameter.id).kind != KnobValueRuleKind::none ? 1 : 0;
        // A type absent from the table must have no ruled parameters at all, so giving it a first
        // rule also fails until the table is updated. The keys are the numeric values of
        // ModuleType, and renumbering the types would shift them.
        EXPECT_EQ (count, ruled.count (t) ? ruled.at (t) : 0) << getModuleDescriptor ((ModuleType) t).id;
    }
}
