// The workshop panel's model: frame and tab layouts as rectangles, and every text, list and
// enabling rule the tabs build from a rack, compared with the exact strings the user sees.
#include "workshop/WorkshopPanelLayout.h"
#include "workshop/WorkshopPanelModel.h"

#include "support/WiringRacks.h"

#include <gtest/gtest.h>

#include <map>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;
using Rect = juce::Rectangle<int>;

namespace
{
// MIDI POLY CV (1), ORBIT LFO (2), ORBIT VCO (3), CASCADE VCF (4): pitch and gate from the keys,
// the VCO's saw twice into the filter's input and cutoff, the LFO's sine into the cutoff.
struct LessonRack
{
    // The tests rely on the order of these calls: modules get the ids 1 to 4 and cables 1 to 5.
    // The outputs used give one pitch, one gate and three audio cables but no CV cable, so the
    // modulation lesson has nothing to show.
    LessonRack()
    {
        midi = w.add (ModuleType::midiCv);
        lfo = w.add (ModuleType::lfo);
        vco = w.add (ModuleType::vco);
        vcf = w.add (ModuleType::vcf);
        w.cable (midi, "pitch", vco, "pitch"); // cable 1, pitch
        w.cable (vco, "saw", vcf, "audio");    // cable 2, audio
        w.cable (midi, "gate", vco, "sync");   // cable 3, gate
        w.cable (vco, "pulse", vcf, "resonanceCv"); // cable 4, audio again between the same modules
        w.cable (vco, "sine", lfo, "rateCv");  // cable 5, audio
    }
    WiringRack w;
    std::uint32_t midi = 0, lfo = 0, vco = 0, vcf = 0;
};
} // namespace

TEST (WorkshopPanelLayout, FrameAndContentSize)
{
    // Tabs are 112 wide and step by 116, so tab 4 starts at 174 + 4 * 116 = 638. The side margins
    // of 12 leave 1320 - 24 = 1296 for the status line and viewport, and the status line ends 8
    // above the bottom edge, at 402.
    const auto frame = layoutWorkshopFrame ({ 0, 0, 1320, 410 });
    EXPECT_EQ (frame.title, Rect (12, 8, 160, 30));
    EXPECT_EQ (frame.tabs[0], Rect (174, 8, 112, 30));
    EXPECT_EQ (frame.tabs[4], Rect (638, 8, 112, 30));
    EXPECT_EQ (frame.status, Rect (12, 378, 1296, 24));
    EXPECT_EQ (frame.viewport, Rect (12, 46, 1296, 327));

    struct Case
    {
        int tab, width, height;
        Rect expected;
    };
    // The content is 12 narrower than the viewport and stops at zero, so a width of 5 gives 0 and
    // not -7. Its height follows the viewport but has a minimum per tab: 327 grows to 330 on the
    // perform tab and 100 grows to 230 on the inspire tab.
    for (const auto& c : { Case { performTab, 1296, 327, { 0, 0, 1284, 330 } }, Case { scenesTab, 1296, 327, { 0, 0, 1284, 327 } },
                           Case { inspireLabTab, 600, 100, { 0, 0, 588, 230 } }, Case { learnTab, 5, 400, { 0, 0, 0, 400 } } })
        EXPECT_EQ (workshopContentSize (c.tab, c.width, c.height), c.expected) << c.tab << " " << c.width;

    // A panel too small for its frame gives empty rectangles, never negative ones.
    const auto tiny = layoutWorkshopFrame ({ 0, 0, 100, 40 });
    EXPECT_GE (tiny.viewport.getHeight(), 0);
    EXPECT_GE (tiny.tabs[4].getWidth(), 0);
}

TEST (WorkshopPanelLayout, TabRows)
{
    const Rect content (0, 0, 1000, 300);
    // Controls sit in cells with 3 pixels free on both sides, so neighbours are 6 apart. The goal
    // cell is 190 wide: the control takes 3 to 187 and the mode starts at 193. Rows of 32 plus a
    // gap of 6 put the second row at 38.
    const auto inspire = layoutInspireTab (content);
    EXPECT_EQ (inspire.goal, Rect (3, 0, 184, 32));
    EXPECT_EQ (inspire.mode, Rect (193, 0, 164, 32));
    EXPECT_EQ (inspire.complexity, Rect (363, 0, 134, 32));
    EXPECT_EQ (inspire.seed, Rect (503, 0, 184, 32));
    EXPECT_EQ (inspire.newPatch, Rect (693, 0, 144, 32));
    // A variation cell is 160 wide while six of them fit, so the last starts at 5 * 160 + 3 = 803.
    EXPECT_EQ (inspire.variations[0], Rect (3, 38, 154, 32));
    EXPECT_EQ (inspire.variations[5], Rect (803, 38, 154, 32));
    EXPECT_EQ (inspire.lockHint, Rect (0, 76, 1000, 22));
    EXPECT_EQ (inspire.replaceHint, Rect (0, 104, 1000, 22));
    // The list takes the height left under the two hints: 300 - 132 = 168.
    EXPECT_EQ (inspire.list, Rect (0, 132, 1000, 168));
    // Narrow content: a sixth of the width each.
    EXPECT_EQ (layoutInspireTab ({ 0, 0, 600, 300 }).variations[1], Rect (103, 38, 94, 32));

    // Two cells of 130 hold the buttons. The hint then starts at 260 without an inset and runs to
    // the right edge.
    const auto doctor = layoutDoctorTab (content);
    EXPECT_EQ (doctor.check, Rect (3, 0, 124, 32));
    EXPECT_EQ (doctor.autoPatch, Rect (133, 0, 124, 32));
    EXPECT_EQ (doctor.hint, Rect (260, 0, 740, 32));
    EXPECT_EQ (doctor.list, Rect (0, 38, 1000, 262));

    const auto learn = layoutLearnTab (content);
    EXPECT_EQ (learn.previous, Rect (3, 0, 114, 32));
    EXPECT_EQ (learn.next, Rect (123, 0, 114, 32));
    EXPECT_EQ (learn.live, Rect (240, 0, 760, 32));
    EXPECT_EQ (learn.lessonText, Rect (0, 38, 1000, 262));

    // A quarter of the width, 250, belongs to each scene. Its button cells are 72, 76 and the
    // remaining 102 wide, which is why clear is the widest and store[1] starts at 253.
    const auto scenes = layoutScenesTab ({ 0, 0, 1000, 230 });
    EXPECT_EQ (scenes.names[0], Rect (3, 0, 244, 32));
    EXPECT_EQ (scenes.names[3], Rect (753, 0, 244, 32));
    EXPECT_EQ (scenes.store[0], Rect (3, 38, 66, 30));
    EXPECT_EQ (scenes.recall[0], Rect (75, 38, 70, 30));
    EXPECT_EQ (scenes.clear[0], Rect (151, 38, 96, 30));
    EXPECT_EQ (scenes.store[1], Rect (253, 38, 66, 30));
    EXPECT_EQ (scenes.sceneA, Rect (3, 74, 154, 32));
    EXPECT_EQ (scenes.sceneB, Rect (163, 74, 154, 32));
    EXPECT_EQ (scenes.morphToggle, Rect (323, 74, 159, 32));
    EXPECT_EQ (scenes.morphSlider, Rect (485, 74, 515, 32));
    EXPECT_EQ (scenes.cvSource, Rect (3, 112, 474, 32));
    EXPECT_EQ (scenes.depth, Rect (480, 112, 520, 32));
    EXPECT_EQ (scenes.morphHint, Rect (0, 150, 1000, 24));
    EXPECT_EQ (scenes.undoHint, Rect (0, 180, 1000, 24));
    EXPECT_EQ (scenes.captured, Rect (0, 210, 1000, 20));
    // The captured list starts at 210, so a content height of 230 leaves it 20 and it is hidden,
    // while 258 leaves 48 and it is shown. The rectangle is filled in either way, so a caller has
    // to look at the flag as well.
    EXPECT_FALSE (scenes.capturedVisible);
    EXPECT_TRUE (layoutScenesTab ({ 0, 0, 1000, 258 }).capturedVisible);

    // Eight columns of 1000 / 8 = 125 hold the macro names and sliders. 330 is the minimum content
    // height of this tab, and at that height the target list still gets 330 - 242 = 88.
    const auto perform = layoutPerformTab ({ 0, 0, 1000, 330 });
    EXPECT_EQ (perform.names[0], Rect (3, 0, 119, 26));
    EXPECT_EQ (perform.names[7], Rect (878, 0, 119, 26));
    EXPECT_EQ (perform.sliders[2], Rect (253, 32, 119, 104));
    EXPECT_EQ (perform.macroSelect, Rect (3, 142, 119, 30));
    EXPECT_EQ (perform.mappingModule, Rect (128, 142, 229, 30));
    EXPECT_EQ (perform.mappingParameter, Rect (363, 142, 194, 30));
    EXPECT_EQ (perform.addTarget, Rect (563, 142, 126, 30));
    EXPECT_EQ (perform.updateTarget, Rect (695, 142, 126, 30));
    EXPECT_EQ (perform.minimum, Rect (3, 178, 204, 30));
    EXPECT_EQ (perform.maximum, Rect (213, 178, 204, 30));
    EXPECT_EQ (perform.curve, Rect (423, 178, 204, 30));
    EXPECT_EQ (perform.removeTarget, Rect (633, 178, 126, 30));
    EXPECT_EQ (perform.hint, Rect (0, 214, 1000, 22));
    EXPECT_EQ (perform.list, Rect (0, 242, 1000, 88));
}

TEST (WorkshopPanelModel, SeedText)
{
    // Seeds are hexadecimal in either case: "ABC" is 10 * 256 + 11 * 16 + 12 = 2748. Surrounding
    // blanks are ignored, and blank text means no seed, which differs from a seed of 0. The last
    // two cases need the full unsigned 64 bits; a signed parse would lose the top bit.
    struct Case
    {
        const char* text;
        std::optional<std::uint64_t> seed;
    };
    for (const auto& c : { Case { "", std::nullopt }, Case { "   ", std::nullopt }, Case { "ff", 255u },
                           Case { "ABC", 2748u }, Case { "abc", 2748u }, Case { " 10\t", 16u },
                           Case { "ffffffffffffffff", 0xffffffffffffffffull }, Case { "8000000000000000", 0x8000000000000000ull } })
        EXPECT_EQ (parseSeedText (c.text), c.seed) << c.text;
}

TEST (WorkshopPanelModel, LockRows)
{
    RackState rack;
    addDefaultPatchModule (rack, 3, ModuleType::vco, 0, 0);
    addDefaultPatchModule (rack, 12, ModuleType::lfo, 20, 0);
    rack.workshop.lockedModules = { 12 };
    EXPECT_EQ (lockRowText (rack.workshop, rack.placements[0]), "[free]  ORVEK VCO  #3");
    EXPECT_EQ (lockRowText (rack.workshop, rack.placements[1]), "[LOCKED]  ORBIT LFO  #12");

    // Toggling returns a changed copy and appends a new lock at the end, giving 12, 3 without
    // sorting. The second toggle removes the module again, which restores the original list.
    const auto locked = withLockToggled (rack.workshop, 3);
    EXPECT_EQ (locked.lockedModules, (std::vector<std::uint32_t> { 12, 3 }));
    EXPECT_EQ (withLockToggled (locked, 3).lockedModules, rack.workshop.lockedModules);
}

TEST (WorkshopPanelModel, LessonsFollowTheCablesOfTheirKind)
{
    LessonRack r;
    const auto lessons = buildPatchLessons (r.w.rack);
    // The checks below index the four lessons, so a wrong count has to end the test here.
    ASSERT_EQ (lessons.size(), 4u);

    struct Expected
    {
        const char* title;
        std::vector<std::uint32_t> modules, cables;
    };
    // A cable belongs to the lesson of its output's kind, wherever it leads: cables 4 and 5 end at
    // CV inputs but carry VCO audio, so they count as audio. A module is listed once however many
    // of the cables touch it, and the ids come in rack order, so the LFO precedes the VCO.
    const Expected expected[] = {
        { "Pitch: choose the note", { r.midi, r.vco }, { 1 } },
        { "Gate: start and stop the note", { r.midi, r.vco }, { 3 } },
        { "Audio: follow the sound", { r.lfo, r.vco, r.vcf }, { 2, 4, 5 } },
        { "Modulation: add movement", {}, {} },
    };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (lessons[i].title, expected[i].title);
        EXPECT_EQ (lessons[i].moduleIds, expected[i].modules) << i;
        EXPECT_EQ (lessons[i].cableIds, expected[i].cables) << i;
    }
    EXPECT_EQ (lessons[0].body, "Pitch CV sets the oscillator frequency. One volt raises pitch by one octave.");
    // A lesson without cables is kept and its body gets the extra sentence, so the lesson numbers
    // stay the same for any rack.
    EXPECT_EQ (lessons[3].body, "Control signals change loudness, timbre or another parameter over time. This rack "
                                "currently has no cables of this kind; add them manually or try Auto Patch.");
    EXPECT_EQ (lessons[3].tryThis, "Change envelope decay, then LFO rate. Listen to each change separately.");

    // The index counts from 0 and the text from 1, so index 1 reads "2 / 4".
    EXPECT_EQ (lessonDisplayText (lessons, 1),
               "2 / 4    Gate: start and stop the note\n\nA gate tells an envelope when a note is held. It is "
               "different from pitch and audio.\n\nTRY THIS\nHold a MIDI key and watch GATE, then release it.");
    // An index outside the list is clamped to the last or first lesson, and an empty list gives
    // empty text, so the caller may pass a stale index.
    EXPECT_TRUE (lessonDisplayText (lessons, 9).startsWith ("4 / 4    Modulation"));
    EXPECT_TRUE (lessonDisplayText (lessons, -3).startsWith ("1 / 4    Pitch"));
    EXPECT_TRUE (lessonDisplayText ({}, 0).isEmpty());

    // A cable from a missing module, or from an output the type lacks, belongs to no lesson.
    auto broken = r.w.rack;
    // Module 99 is not in the rack, and the LFO has no output 9. Without a source port there is no
    // kind to sort the cable by, so it is left out instead of being read from a bad index.
    broken.cables.push_back ({ 40, 99, 0, r.vcf, 1, 0 });
    broken.cables.push_back ({ 41, r.lfo, 9, r.vcf, 1, 0 });
    const auto again = buildPatchLessons (broken);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (again[i].cableIds, lessons[i].cableIds);
}

TEST (WorkshopPanelModel, LiveLineReadsTheFirstTwoCables)
{
    LessonRack r;
    const auto lessons = buildPatchLessons (r.w.rack);
    std::vector<std::pair<std::uint32_t, int>> reads;
    // The fake reader records what it is asked for and answers by port: saw is port 1 and gives
    // 1.25 V on 2 channels, pulse is port 2 and gives -0.5 V on 3.
    const OutputReader reader = [&] (std::uint32_t module, int port)
    {
        reads.push_back ({ module, port });
        return OutputReading { port == 1 ? 1.25f : -0.5f, (std::uint8_t) (port + 1) };
    };
    EXPECT_EQ (liveLessonLine (r.w.rack, lessons[2], reader), "LIVE: ORVEK VCO 1.25 V / 2 ch   ORVEK VCO -0.50 V / 3 ch   ");
    // The lesson has three audio cables, but the reader is called just for cables 2 and 4. Cable 5
    // is not read at all.
    EXPECT_EQ (reads, (std::vector<std::pair<std::uint32_t, int>> { { r.vco, 1 }, { r.vco, 2 } }));
    EXPECT_EQ (liveLessonLine (r.w.rack, lessons[3], reader), "LIVE: ");

    // A cable gone from the rack adds nothing; no reading shows 0 V on 0 channels.
    auto rack = r.w.rack;
    // This erases cable 2 while the lesson still lists it. The first two cable ids are chosen
    // before the missing one is skipped, so one reading remains and cable 5 does not move up.
    rack.cables.erase (rack.cables.begin() + 1);
    EXPECT_EQ (liveLessonLine (rack, lessons[2], [] (std::uint32_t, int) { return OutputReading {}; }),
               "LIVE: ORVEK VCO 0.00 V / 0 ch   ");
}

TEST (WorkshopPanelModel, SceneTexts)
{
    WorkshopState workshop;
    // Scene 0 has a name and controls, scene 2 has controls but no name, and the other two stay at
    // their defaults, so the summary meets both cases.
    workshop.scenes[0].name = "Calm";
    workshop.scenes[0].controls.resize (12);
    workshop.scenes[2].controls.resize (1);
    // The summary prints an empty name as it is, which leaves the gap before the slash. The name
    // field below shows "Scene 4" for an unnamed scene instead.
    EXPECT_EQ (capturedControlsSummary (workshop), "SCENE 1  Calm  /  12 captured controls\n"
                                                   "SCENE 2    /  0 captured controls\n"
                                                   "SCENE 3    /  1 captured controls\n"
                                                   "SCENE 4    /  0 captured controls\n");
    EXPECT_EQ (sceneNameFieldText (workshop, 0), "Calm");
    EXPECT_EQ (sceneNameFieldText (workshop, 3), "Scene 4");
    // Positions run from 0 to 1 and are shown as a percentage with one decimal: 0.375 becomes
    // 37.5%.
    EXPECT_EQ (morphPositionText (0.375), "37.5% A > B");
    EXPECT_EQ (morphPositionText (1.0), "100.0% A > B");

    workshop.morphEnabled = true;
    // Clearing returns a copy in which the morph is switched off as well, while the other scenes
    // keep their contents.
    const auto cleared = withSceneCleared (workshop, 3);
    EXPECT_FALSE (cleared.morphEnabled);
    EXPECT_EQ (cleared.scenes[0], workshop.scenes[0]);
    EXPECT_EQ (withSceneCleared (workshop, 0).scenes[0], WorkshopScene {});
}

TEST (WorkshopPanelModel, CaptureTakesTargetableParametersAndMacroValues)
{
    RackState rack;
    addDefaultPatchModule (rack, 5, ModuleType::midiCv, 0, 0); // only "voices": nothing to capture
    addDefaultPatchModule (rack, 7, ModuleType::lfo, 20, 0);
    rack.placements[1].parameters[0] = 4.5f;
    // Macro values live in the rack's host controls from firstMacroHostControl on, not in the
    // workshop macros. Different values per slot make a wrong offset visible.
    for (int m = 0; m < numWorkshopMacros; ++m)
        rack.hostControls[(size_t) (firstMacroHostControl + m)].value = 0.1f * (float) m;

    const auto scene = captureScene (rack, "");
    EXPECT_EQ (scene.name, "");
    // Both LFO parameters are captured with their current values: the 4.5 set above and the
    // untouched default. Module id and type are stored with the value, so a later check can tell
    // whether the control still fits the rack.
    const std::vector<CapturedControl> expected { { 7, ModuleType::lfo, 0, 4.5f },
                                                  { 7, ModuleType::lfo, 1, rack.placements[1].parameters[1] } };
    EXPECT_EQ (scene.controls, expected);
    for (int m = 0; m < numWorkshopMacros; ++m)
        EXPECT_FLOAT_EQ (scene.macroValues[(size_t) m], 0.1f * (float) m);
}

TEST (WorkshopPanelModel, MorphCvSourcesListEveryCvOutput)
{
    LessonRack r;
    auto rack = r.w.rack;
    // The LFO's output 2 is its square wave, which must come back as the selected entry.
    rack.workshop.morphCvModule = r.lfo;
    rack.workshop.morphCvPort = 2;
    const auto choices = buildMorphCvChoices (rack);
    const std::vector<juce::String> items { "MORPH CV: NONE",   "MIDI POLY CV / VEL", "ORBIT LFO / SINE",
                                            "ORBIT LFO / TRI",  "ORBIT LFO / SQUARE", "ORBIT LFO / SAW" };
    // Entries follow the order of modules and their outputs. The MIDI module adds just its
    // velocity, as pitch and gate are other kinds, and the VCO adds nothing because its outputs
    // are audio.
    EXPECT_EQ (choices.items, items);
    // The sources run parallel to the items, with the empty source standing for NONE at index 0.
    // Adding an item without a source would shift later choices.
    EXPECT_EQ (choices.sources[0], MorphCvSource {});
    EXPECT_EQ (choices.sources[1], (MorphCvSource { r.midi, 2 }));
    EXPECT_EQ (choices.sources[4], (MorphCvSource { r.lfo, 2 }));
    // Ids are the index plus one: the square wave is at index 4, so its id is 5, and NONE is 1.
    EXPECT_EQ (choices.selectedId, 5);

    // The named module gone: the selection falls back to none.
    rack.workshop.morphCvModule = 77;
    EXPECT_EQ (buildMorphCvChoices (rack).selectedId, 1);
}

TEST (WorkshopPanelModel, MappingListsAndTexts)
{
    LessonRack r;
    const auto modules = buildMappingModules (r.w.rack);
    // The MIDI module is missing because it has no parameter that a macro may target.
    EXPECT_EQ (modules.moduleIds, (std::vector<std::uint32_t> { r.lfo, r.vco, r.vcf }));
    EXPECT_EQ (modules.items[0], "ORBIT LFO #2");

    std::vector<juce::String> labels;
    std::vector<int> ids;
    for (const auto& item : mappingParameterItems (ModuleType::lfo))
    {
        labels.push_back (item.label);
        ids.push_back (item.id);
    }
    EXPECT_EQ (labels, (std::vector<juce::String> { "RATE", "DEPTH" }));
    // Item ids are the parameter index plus one, so parameter 0 has id 1 and id 0 stays free to
    // mean no choice.
    EXPECT_EQ (ids, (std::vector<int> { 1, 2 }));
    EXPECT_TRUE (mappingParameterItems (ModuleType::midiCv).empty());

    WorkshopState workshop;
    workshop.macros[1].name = "Wobble";
    EXPECT_EQ (macroNameFieldText (workshop, 1), "Wobble");
    // An unnamed macro shows its number counted from 1, so index 7 reads "Macro 8".
    EXPECT_EQ (macroNameFieldText (workshop, 7), "Macro 8");
    // The macros take the last eight of 64 host controls. Macro 0 is slot 56 and is shown as 57;
    // macro 7 is shown as 64.
    EXPECT_EQ (macroSliderTooltip (0, 2), "DAW Rack Control 57 / 2 targets");
    EXPECT_EQ (macroSliderTooltip (7, 0), "DAW Rack Control 64 / 0 targets");
    EXPECT_EQ (macroValueText (0.42), "42.0%");
    // A range from 0.8 down to 0.2 is printed in that order, since a reversed range is a valid
    // mapping.
    EXPECT_EQ (targetRowText ({ 2, ModuleType::lfo, 0, 0.8f, 0.2f, 0.5f }),
               "ORBIT LFO #2 / RATE   80.0% > 20.0%   curve 0.50");
    // A parameter index the type does not have gives an empty name, and the row is still printed.
    EXPECT_EQ (targetRowText ({ 9, ModuleType::lfo, 30, 0.0f, 1.0f, 4.0f }), "ORBIT LFO #9 /    0.0% > 100.0%   curve 4.00");
}

TEST (WorkshopPanelModel, MacroButtonEnabling)
{
    WorkshopState workshop;
    auto& targets = workshop.macros[2].targets;
    targets.push_back ({ 4, ModuleType::vcf, 0, 0.0f, 1.0f, 1.0f });
    targets.push_back ({ 3, ModuleType::vco, 4, 0.0f, 1.0f, 1.0f });
    // The copy is taken after the two targets are in place, so the six added here bring it to the
    // limit of eight.
    auto full = workshop;
    for (std::uint8_t p = 0; p < 6; ++p)
        full.macros[2].targets.push_back ({ 9, ModuleType::vco, p, 0.0f, 1.0f, 1.0f });

    struct Case
    {
        const char* what;
        const WorkshopState& state;
        MappingChoice choice;
        bool add, update, remove;
    };
    // A choice holds the macro, module, parameter and target row. Macro and parameter count from 1
    // with 0 for none, and the row counts from 0 with -1 for none. So { 3, 3u, 5, 1 } is
    // macros[2], module 3, parameter 4 and row 1, which is the second target above: it can be
    // updated but not added again.
    const Case cases[] = {
        { "free parameter, no row", workshop, { 3, 4u, 2, -1 }, true, false, false },
        { "mapped parameter", workshop, { 3, 4u, 1, -1 }, false, false, false },
        { "row of the chosen parameter", workshop, { 3, 3u, 5, 1 }, false, true, true },
        { "row of another parameter", workshop, { 3, 4u, 1, 1 }, false, false, true },
        { "no module", workshop, { 3, std::nullopt, 1, 0 }, false, false, true },
        { "no parameter", workshop, { 3, 4u, 0, -1 }, false, false, false },
        { "row past the targets", workshop, { 3, 4u, 1, 2 }, false, false, false },
        { "eight targets", full, { 3, 4u, 2, -1 }, false, false, false },
        { "no macro", workshop, { 0, 4u, 2, 0 }, false, false, false },
        { "macro 9", workshop, { 9, 4u, 2, 0 }, false, false, false },
    };
    for (const auto& c : cases)
    {
        const auto states = macroButtonStates (c.state, c.choice);
        EXPECT_EQ (states.add, c.add) << c.what;
        EXPECT_EQ (states.update, c.update) << c.what;
        EXPECT_EQ (states.remove, c.remove) << c.what;
    }

    // Here the macro counts from 0, unlike in the choices above. Removing row 0 moves the second
    // target up.
    const auto removed = withMacroTargetRemoved (workshop, 2, 0);
    ASSERT_TRUE (removed.has_value());
    EXPECT_EQ (removed->macros[2].targets, (std::vector<MacroTarget> { targets[1] }));
    // A bad row or macro gives no state at all, so the caller can tell that nothing changed. Row 2
    // is one past the last target, macro 8 is one past the last macro, and -1 is the row of an
    // empty selection.
    EXPECT_FALSE (withMacroTargetRemoved (workshop, 2, 2).has_value());
    EXPECT_FALSE (withMacroTargetRemoved (workshop, 8, 0).has_value());
    EXPECT_FALSE (withMacroTargetRemoved (workshop, 0, -1).has_value());
}
