/*
 * Runs the sequencer panel's edits through SequencerPanelEditor and follows them to the three
 * places a bank lives: the panel's own placement, the rack store and the engine. Panel and store
 * are compared straight after an edit, while the engine's bank is read only after a rendered block
 * has taken the edit over. Two undo lists are watched side by side, the processor's for the whole
 * rack and the editor's patternUndo for single patterns. Selection fields such as selectedTrack
 * and selectedStep are assigned directly and decide where the next edit lands.
 */
#include "SequencerEditFixtures.h"

#include <gtest/gtest.h>

namespace vemla::orvek::testing
{
namespace
{

TEST (SequencerPanelEditing, StepEditsCopyTheBankAndReachTheStoreAndEngine)
{
    SequencerEditRig r;
    // The pointer and a copy of its contents are both kept: the pointer shows that the panel moved
    // on to a new bank, the copy that the old one kept its values. Comparing the old bank only
    // with itself would prove nothing.
    const auto before = r.placement.sequencerBank;
    const auto beforeValue = *before;
    auto& editor = *r.editor;
    editor.selectedTrack = 2;
    editor.selectedStep = 5;

    editor.setSelectedStepField (SelectedStepField::note, 71);
    editor.setSelectedStepField (SelectedStepField::ratchet, 12); // limited to 8
    editor.setSelectedStepField (SelectedStepField::timingOffset, -30);

    EXPECT_EQ (*before, beforeValue) << "a shared bank is never written in place";
    EXPECT_NE (r.placement.sequencerBank, before);
    const auto& step = r.panelBank().patterns[0].steps[2][5];
    EXPECT_EQ (step.note, 71);
    EXPECT_EQ (step.ratchet, 8);
    EXPECT_EQ (step.timingOffset, -30);
    EXPECT_EQ (r.liveBank(), r.panelBank());

    r.rig.render (64, 64);
    EXPECT_EQ (r.engineBank().patterns[0].steps[2][5], step);
}

TEST (SequencerPanelEditing, TrackSettingsAndLaneValuesReachTheStoreAndEngine)
{
    SequencerEditRig r;
    auto& editor = *r.editor;
    editor.selectedTrack = 3;
    editor.selectedModLane = 2;
    editor.selectedStep = 9;

    editor.setSelectedTrackField (SelectedTrackField::length, 7);
    editor.setSelectedTrackField (SelectedTrackField::start, 4);
    editor.setSelectedTrackField (SelectedTrackField::division, 3);
    editor.setModLaneStep (99);

    const auto& pattern = r.panelBank().patterns[0];
    // The first three values are start 4, length 7 and division 3, in the struct's order and not
    // in that of the calls above.
    EXPECT_EQ (pattern.tracks[3], (SequencerTrackSettings{ 4, 7, 3, 0, 0, 0, 1 }));
    // The value lands at the selected lane and step, which here is lane 2, step 9.
    EXPECT_EQ (pattern.laneValues[2][9], 99);
    EXPECT_EQ (r.liveBank(), r.panelBank());
    EXPECT_EQ (r.undoCount(), 0u) << "knob value changes push nothing themselves";

    r.rig.render (64, 64);
    EXPECT_EQ (r.engineBank().patterns[0].tracks[3], pattern.tracks[3]);
    EXPECT_EQ (r.engineBank().patterns[0].laneValues[2][9], 99);
}

TEST (SequencerPanelEditing, PatternEditsAreOneUndoStepInBothLists)
{
    SequencerEditRig r;
    auto& editor = *r.editor;
    int refreshes = 0;
    editor.refreshControls = [&] { ++refreshes; };

    editor.toggleStepGate(); // track 1 step 1: on -> off
    EXPECT_EQ (r.panelBank().patterns[0].steps[0][0].gate, 0);
    EXPECT_EQ (r.undoCount(), 1u);
    EXPECT_EQ (editor.patternUndo.size(), 1u);
    EXPECT_GT (refreshes, 0);

    editor.cycleModLaneCurve();
    EXPECT_EQ (r.panelBank().patterns[0].laneCurve[0], 1);
    EXPECT_EQ (r.liveBank(), r.panelBank());
    EXPECT_EQ (r.undoCount(), 2u);
    EXPECT_EQ (editor.patternUndo.size(), 2u);

    // Each call takes back one edit, the newest first: the lane curve, then the gate. The
    // processor's list keeps both of its entries.
    editor.undoPatternEdit();
    editor.undoPatternEdit();
    EXPECT_EQ (r.panelBank().patterns[0], makeDefaultSequencerBank().patterns[0]);
    EXPECT_EQ (r.liveBank(), r.panelBank());
    EXPECT_TRUE (editor.patternUndo.empty());
    EXPECT_EQ (r.undoCount(), 2u) << "the pattern undo pushes nothing of its own";
    editor.undoPatternEdit(); // empty: nothing
    EXPECT_EQ (r.liveBank(), r.panelBank());
}

TEST (SequencerPanelEditing, UndoRestoresThePatternWhereTheEditWasMade)
{
    SequencerEditRig r;
    auto& editor = *r.editor;
    editor.selectPattern (2);
    editor.fillModLane (LaneShape::rampUp);
    // The selection moves away before the undo, so the entry itself has to know that it belongs to
    // pattern 2. Restoring into the current pattern would leave the ramp in 2 and overwrite 5.
    editor.selectPattern (5);
    EXPECT_EQ (r.panelBank().currentPattern, 5);
    EXPECT_EQ (r.liveBank().currentPattern, 5);

    editor.undoPatternEdit();
    EXPECT_EQ (r.panelBank().patterns[2].laneValues[0], SequencerLaneValues{});
    EXPECT_EQ (r.liveBank(), r.panelBank());
    r.rig.render (64, 64);
    // Undoing an edit of pattern 2 does not switch back to it; the engine stays on 5 as well.
    EXPECT_EQ (r.engineBank().currentPattern, 5);
    EXPECT_EQ (r.engineBank().patterns[2].laneValues[0], SequencerLaneValues{});
}

TEST (SequencerPanelEditing, PatternUndoKeepsTheNewest32)
{
    SequencerEditRig r;
    auto& editor = *r.editor;
    // One edit more than the list holds. The velocity is set first and pushes nothing; the slide
    // toggle then stores the pattern as it stood before the toggle, new velocity included.
    for (int i = 0; i < 33; ++i)
    {
        editor.selectedStep = i % 16;
        editor.setSelectedStepField (SelectedStepField::velocity, i);
        editor.toggleStepSlide();
    }
    EXPECT_EQ (editor.patternUndo.size(), PatternUndoList::capacity);
    // The entry of i = 0 has dropped out, so the oldest is that of i = 1, taken just after step 1
    // got velocity 1. The velocity of 17 that i = 17 gives the same step came later and is not in
    // it.
    EXPECT_EQ (editor.patternUndo.oldest().data.steps[0][1].velocity, 1) << "the first edit's entry is gone";
    // The processor's list is not cut at the pattern list's capacity.
    EXPECT_EQ (r.undoCount(), 33u);
}

TEST (SequencerPanelEditing, RefusedPatternEditLeavesThePanelBank)
{
    SequencerEditRig r;
    auto& editor = *r.editor;
    {
        const std::scoped_lock lock (r.rig.processor->rackStore.mutex);
        // With its placement gone from the store, the sequencer's edits have nothing to land on.
        // The inner scope ends the lock before they are tried.
        r.rig.processor->rackStore.state.placements.clear();
    }
    const auto before = r.placement.sequencerBank;
    editor.cycleModLaneLength();
    editor.toggleLiveFill();
    editor.selectPattern (3);
    // Comparing pointers is enough, as an accepted edit would have put a new bank in the
    // placement.
    EXPECT_EQ (r.placement.sequencerBank, before);
}

TEST (SequencerPanelEditing, ChainLengthEntriesAndScenes)
{
    SequencerEditRig r;
    auto& editor = *r.editor;

    // The length is limited to 1 to 8: 0 becomes 1 and 11 becomes 8.
    editor.setChainLength (0, true);
    EXPECT_EQ (r.panelBank().chainLength, 1);
    editor.setChainLength (11, true);
    EXPECT_EQ (r.panelBank().chainLength, 8);
    EXPECT_EQ (r.liveBank().chainLength, 8);

    editor.setChainLength (3, true);
    editor.sceneIndex = 2;
    editor.setChainLength (2, true);
    // A scene beyond the shortened chain goes back to the first one, not to the last that is left.
    EXPECT_EQ (editor.sceneIndex, 0);

    editor.setChainLength (4, true);
    editor.toggleChainOrder();
    // Each selection writes the entry at the cursor and moves it on. The first four fill entries 0
    // to 3 with 2, 0, 1, 3; the cursor then wraps, so the fifth replaces the 2 in entry 0 with 1
    // and leaves the cursor at 1.
    for (int k : { 2, 0, 1, 3, 1 })
        editor.selectPattern (k);
    EXPECT_EQ (r.panelBank().chain[0], 1);
    EXPECT_EQ (r.panelBank().chain[1], 0);
    EXPECT_EQ (r.panelBank().chain[2], 1);
    EXPECT_EQ (r.panelBank().chain[3], 3);
    EXPECT_EQ (editor.chainCursor, 1);
    EXPECT_EQ (r.panelBank().currentPattern, 0) << "chain edit mode does not select patterns";
    EXPECT_EQ (r.liveBank(), r.panelBank());

    editor.selectedTrack = 6;
    editor.nextScene();
    editor.toggleSceneMute();
    // A scene's mask has one bit per track: track 6 in scene 1 sets bit 6, the value 64.
    EXPECT_EQ (r.panelBank().sceneMasks[1], 1u << 6);
    EXPECT_EQ (r.liveBank(), r.panelBank());
    r.rig.render (64, 64);
    EXPECT_EQ (r.engineBank().sceneMasks[1], 1u << 6);
    EXPECT_EQ (r.engineBank().chain, r.panelBank().chain);
}

TEST (SequencerPanelEditing, RecordCyclesOffOverdubReplaceAndArmsTheSelectedTrack)
{
    SequencerEditRig r;
    auto& editor = *r.editor;
    editor.selectedTrack = 4;
    struct Expected
    {
        int on, replace;
    };
    // One press per entry: overdub, replace, then off. The armed track stays 4 even once recording
    // is off.
    for (auto e : { Expected{ 1, 0 }, Expected{ 1, 1 }, Expected{ 0, 0 } })
    {
        editor.cycleRecord();
        EXPECT_EQ (r.panelBank().recordOn, e.on);
        EXPECT_EQ (r.panelBank().replace, e.replace);
        EXPECT_EQ (r.panelBank().armedTrack, 4);
        EXPECT_EQ (r.liveBank(), r.panelBank());
    }

    // While recording, selecting a cell moves the arm and keeps replace.
    editor.cycleRecord();
    // The second press reaches replace, the state that the move of the arm has to keep.
    editor.cycleRecord();
    editor.selectCell (9, 3, false);
    EXPECT_EQ (r.panelBank().armedTrack, 9);
    EXPECT_EQ (r.panelBank().replace, 1);
}

TEST (SequencerPanelEditing, FillsCopiesAndPastes)
{
    SequencerEditRig r;
    auto& editor = *r.editor;
    editor.selectedTrack = 1;
    editor.setSelectedTrackField (SelectedTrackField::length, 8);

    editor.toggleLiveFill();
    EXPECT_TRUE (editor.liveFillOn());
    EXPECT_EQ (r.liveBank().fillMask, 1u << 1);
    // Taken after the live fill was switched on, so that only the capture is counted. The fill
    // mask lies outside the patterns, which is why patternUndo holds just the capture's entry
    // below.
    const auto undoBefore = r.undoCount();
    editor.captureFill();
    EXPECT_FALSE (editor.liveFillOn());
    EXPECT_EQ (r.liveBank().fillMask, 0u);
    EXPECT_EQ (r.undoCount(), undoBefore + 1);
    EXPECT_EQ (editor.patternUndo.size(), 1u);
    for (int i : { 0, 2, 4, 6 })
        EXPECT_EQ (r.panelBank().patterns[0].steps[1][(size_t) i].gate, 1) << i;
    editor.captureFill(); // no live fill: nothing
    EXPECT_EQ (editor.patternUndo.size(), 1u);

    // Length, division and solo now differ from the defaults, so equal settings on track 12 can
    // only come from the paste.
    editor.setSelectedTrackField (SelectedTrackField::division, 5);
    editor.toggleTrackSolo();
    editor.copyTrack();
    editor.selectedTrack = 12;
    editor.pasteTrack();
    // Bound after the paste, because an edit puts a new bank in the placement and an earlier
    // reference would still show the old one.
    const auto& pattern = r.panelBank().patterns[0];
    EXPECT_EQ (pattern.steps[12], pattern.steps[1]);
    EXPECT_EQ (pattern.tracks[12], pattern.tracks[1]);
    EXPECT_EQ (r.liveBank(), r.panelBank());

    editor.fillModLane (LaneShape::triangle);
    editor.cycleModLaneDirection();
    editor.copyModLane();
    // Moves from lane 0 to lane 1, so the paste has a different target from the copy.
    editor.cycleModLane();
    editor.pasteModLane();
    EXPECT_EQ (r.panelBank().patterns[0].laneValues[1], r.panelBank().patterns[0].laneValues[0]);
    EXPECT_EQ (r.panelBank().patterns[0].laneDirection[1], 1);

    editor.copyPattern();
    editor.selectPattern (6);
    editor.pastePattern();
    EXPECT_EQ (r.panelBank().patterns[6], r.panelBank().patterns[0]);
    EXPECT_EQ (r.liveBank(), r.panelBank());
}

TEST (SequencerPanelEditing, WithoutABankReadsTheDefaultsAndPastesNothing)
{
    SequencerEditRig r;
    r.placement.sequencerBank = nullptr;
    auto& editor = *r.editor;
    EXPECT_EQ (editor.getSelectedStep().note, 60);
    EXPECT_EQ (editor.getSelectedStep().gate, 1);
    EXPECT_EQ (editor.getSelectedTrackSettings(), SequencerTrackSettings{});
    editor.copyPattern();
    // Copying without a bank must not mark the clipboard as filled, or a later paste would have
    // nothing real to write.
    EXPECT_FALSE (editor.hasPatternClipboard);
    editor.pasteTrack();
    editor.pasteModLane();
    EXPECT_EQ (r.placement.sequencerBank, nullptr);
    EXPECT_TRUE (editor.patternUndo.empty());
}

TEST (SequencerPanelEditing, ArrowKeysWrapAndRunToggles)
{
    SequencerEditRig r;
    auto& editor = *r.editor;
    // Both axes wrap within 0 to 15: left from step 0 gives 15, and down from track 15 gives 0.
    editor.moveSelection (SequencerArrowKey::left);
    EXPECT_EQ (editor.selectedStep, 15);
    editor.selectedTrack = 15;
    editor.moveSelection (SequencerArrowKey::down);
    EXPECT_EQ (editor.selectedTrack, 0);
    editor.moveSelection (SequencerArrowKey::up);
    EXPECT_EQ (editor.selectedTrack, 15);
    editor.moveSelection (SequencerArrowKey::right);
    EXPECT_EQ (editor.selectedStep, 0);

    editor.toggleRun();
    // Parameter 2 holds the run state; it has to change in the panel's copy and in the store
    // alike.
    EXPECT_EQ (r.placement.parameters[2], 0.0f);
    EXPECT_EQ (r.live().findPlacement (sequencerId)->parameters[2], 0.0f);
    EXPECT_EQ (r.undoCount(), 1u);
}

// A double-clicked cell gates its step; the engine plays it from the next block on.
TEST (SequencerPanelEditing, AnEditedStepIsHeardAtItsSample)
{
    SequencerEditRig r;
    // This block runs before the edit, so the sequencer already stands at sample 512 when the
    // second step is gated.
    const auto first = channelOf (r.rig.render (512, 512), 0);
    EXPECT_GT (std::abs (first[10]), 0.05f) << "step 1 plays from sample 0";

    r.editor->selectCell (0, 1, true);
    ASSERT_EQ (r.liveBank().patterns[0].steps[0][1].gate, 1);
    // Renders on to sample 12000, the end of the second step. Index 0 of this buffer is sample
    // 512, so sample 6002 is read at index 5490.
    const auto out = channelOf (r.rig.render (12000 - 512, 512), 0);
    // 120 BPM at 48 kHz: a step lasts 6000 samples; step 1 gated at 80 % starts at 6000.
    const auto at = [&out] (int sample) { return std::abs (out[(size_t) (sample - 512)]); };
    // The first step's gate closed at 4800, so it is quiet just before 6000. The second closes at
    // 10800, and the last two checks sit 100 samples either side of that.
    EXPECT_LT (at (5990), 0.01f);
    EXPECT_GT (at (6002), 0.05f);
    EXPECT_GT (at (6000 + 4700), 0.05f);
    EXPECT_LT (at (6000 + 4900), 0.01f);
}

} // namespace
} // namespace vemla::orvek::testing
