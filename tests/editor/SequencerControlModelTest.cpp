/*
 * Checks the texts, colours, enabled flags and toggles a sequencer panel shows, without building
 * the panel itself. The first two tests read fixed tables and naming functions; the other two take
 * the bank away from a SequencerPanelEditor, or run edits through it, and then call
 * makeSequencerControls. That call derives its model from the editor's bank, selection, clipboards
 * and undo list plus a run value, so a model describes the moment it was built and a later edit
 * needs a new one.
 */
#include "editor/SequencerControlModel.h"
#include "SequencerEditFixtures.h"

#include <gtest/gtest.h>

namespace vemla::orvek::testing
{
namespace
{
using B = SequencerButton;
using K = SequencerKnob;

TEST (SequencerControlModel, ButtonSpecsNamesTooltipsColoursAndOrder)
{
    EXPECT_STREQ (sequencerButtonSpec (B::modLengthButton).name, "M LEN 16");
    EXPECT_STREQ (sequencerButtonSpec (B::stepGateButton).tooltip,
                  "Toggle the selected step gate (same result as double-clicking its matrix cell)");
    EXPECT_STREQ (sequencerButtonSpec (B::trackSoloButton).tooltip, "");
    EXPECT_EQ (sequencerButtonSpec (B::skipButton).onColour, 0xff7a3f35u);
    EXPECT_EQ (sequencerButtonSpec (B::loopConditionButton).onColour, 0xff67512cu);
    EXPECT_EQ (sequencerButtonSpec (B::modDirectionButton).onColour, 0xff31546bu);

    // Collected by ascending index, so the expected list has to name the buttons in enumeration
    // order.
    std::vector<B> disabled;
    for (int b = 0; b < numSequencerButtons; ++b)
        if (sequencerButtonSpec ((B) b).disabledAtStart)
            disabled.push_back ((B) b);
    EXPECT_EQ (disabled,
               (std::vector<B>{ B::pastePatternButton, B::patternUndoButton, B::modPasteButton, B::pasteTrackButton }));

    // Every button but RUN is added once.
    const auto& order = sequencerButtonAddOrder();
    // Counting by index tells a missing button (0) from a repeated one (2); a check of the list's
    // size alone would let the two cancel out.
    std::vector<int> seen (numSequencerButtons, 0);
    for (auto b : order)
        ++seen[(size_t) b];
    EXPECT_EQ (seen[0], 0);
    for (int b = 1; b < numSequencerButtons; ++b)
        EXPECT_EQ (seen[(size_t) b], 1) << b;
    // The counts ignore position, so the first, eighteenth and last entries pin the order.
    EXPECT_EQ (order.front(), B::recordButton);
    EXPECT_EQ (order[17], B::copyPatternButton);
    EXPECT_EQ (order.back(), B::randomShapeButton);

    EXPECT_STREQ (sequencerKnobSpec (K::stepTimingKnob).label, "SELECTED STEP TIMING OFFSET");
    EXPECT_EQ (sequencerKnobSpec (K::stepTimingKnob).minimum, -45);
    EXPECT_EQ (sequencerKnobSpec (K::chainLengthKnob).maximum, 8);
}

TEST (SequencerControlModel, EnumerationNamesClampToTheLastEntry)
{
    EXPECT_EQ (sequencerConditionName (2), "1:2");
    // An index past the table gives its last name: condition 9 reads as "4:4".
    EXPECT_EQ (sequencerConditionName (9), "4:4");
    EXPECT_EQ (sequencerDirectionName (2), "PEND");
    EXPECT_EQ (sequencerLaneCurveName (5), "CURVE S");
    EXPECT_EQ (sequencerLaneDirectionName (3), "M RAND");
    EXPECT_EQ (trackStartText (0), "1");
    EXPECT_EQ (trackStartText (15), "16");
    // Values count from 0 and texts from 1, with both directions limited: 40 shows as "16", and
    // "0", which would come out as -1, gives 0.
    EXPECT_EQ (trackStartText (40), "16");
    EXPECT_EQ (trackStartFromText ("16"), 15.0);
    EXPECT_EQ (trackStartFromText ("0"), 0.0);
}

TEST (SequencerControlModel, WithoutABankShowsTheDefaults)
{
    SequencerEditRig r;
    // The editor works on this same placement, so clearing the bank after construction still
    // reaches it.
    r.placement.sequencerBank = nullptr;
    const auto m = makeSequencerControls (*r.editor, 1.0f);
    EXPECT_EQ (m.knobValues[(size_t) K::stepPitchKnob], 60);
    EXPECT_EQ (m[B::stepGateButton].text, "GATE ON");
    // The first entry spells out std::pair because the list's element type is deduced from it; the
    // plain braces that follow convert to that type.
    for (auto [b, text] : { std::pair{ B::modLengthButton, "M LEN 16" },
                            { B::modDivisionButton, "M DIV 1" },
                            { B::sceneButton, "SCENE C1" },
                            { B::sceneMuteButton, "S MUTE OFF" },
                            { B::liveFillButton, "LIVE FILL" },
                            { B::chainButton, "CHAIN OFF" },
                            { B::chainOrderButton, "EDIT ORDER" },
                            { B::recordButton, "REC" },
                            { B::sequencerRunButton, "RUNNING" },
                            { B::cvLinkButton, "CV LINK" } })
        EXPECT_EQ (m[b].text, text);
    EXPECT_TRUE (m.patternToggled[0]);
    for (auto b :
         { B::pastePatternButton, B::patternUndoButton, B::modPasteButton, B::pasteTrackButton, B::captureFillButton })
        EXPECT_FALSE (m[b].enabled) << (int) b;
}

TEST (SequencerControlModel, FollowsTheBankAndThePanelState)
{
    SequencerEditRig r;
    auto& editor = *r.editor;
    editor.selectedTrack = 2;
    editor.cycleTrackDirection();
    editor.cycleLoopCondition();
    editor.toggleTrackMute();
    editor.cycleModLaneLength();
    editor.toggleLiveFill();
    editor.cycleRecord();
    editor.copyTrack();
    editor.setChainLength (3, true);
    // Set after the chain length, because setChainLength can put the scene back to 0. With 3
    // scenes in the chain the model limits index 5 to 2, shown as "C3".
    editor.sceneIndex = 5;

    const auto m = makeSequencerControls (editor, 0.0f);
    EXPECT_EQ (m[B::trackDirectionButton].text, "REV");
    EXPECT_TRUE (m[B::trackDirectionButton].toggled);
    EXPECT_EQ (m[B::loopConditionButton].text, "FIRST");
    EXPECT_EQ (m[B::trackMuteButton].text, "MUTE ON");
    // One step on from the default length of 16 wraps round to 1.
    EXPECT_EQ (m[B::modLengthButton].text, "M LEN 1");
    EXPECT_TRUE (m[B::modLengthButton].toggled);
    EXPECT_EQ (m[B::liveFillButton].text, "FILL ON");
    EXPECT_TRUE (m[B::captureFillButton].enabled);
    EXPECT_EQ (m[B::recordButton].text, "REC OVR");
    EXPECT_EQ (m[B::chainButton].text, "CHAIN ON");
    EXPECT_EQ (m[B::sequencerRunButton].text, "STOPPED");
    EXPECT_TRUE (m[B::pasteTrackButton].enabled);
    EXPECT_TRUE (m[B::patternUndoButton].enabled);
    // Each clipboard enables its own paste button: a copied track leaves pattern paste disabled.
    EXPECT_FALSE (m[B::pastePatternButton].enabled);
    EXPECT_EQ (m.sceneIndex, 2);
    EXPECT_EQ (m[B::sceneButton].text, "SCENE C3");
    EXPECT_EQ (m.knobValues[(size_t) K::chainLengthKnob], 3);

    editor.cycleRecord();
    EXPECT_EQ (makeSequencerControls (editor, 0.0f)[B::recordButton].text, "REC RPL");
    // The chain is on, but its order is not being edited, so this selects pattern 4 instead of
    // writing a chain entry.
    editor.selectPattern (4);
    EXPECT_TRUE (makeSequencerControls (editor, 0.0f).patternToggled[4]);
}

} // namespace
} // namespace vemla::orvek::testing
