// The processor's Auto Patch action: the result reaches the live rack and the engine as one undo
// step, a second run and a rack edited between capture and commit are refused without a trace.

#include "core/ProcessorTestRig.h"
#include "support/SignalAnalysis.h"
#include "support/WiringRacks.h"
#include "workshop/AutoPatch.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Neither RMS can be negative, so the sum is zero only when both channels are silent, and a voice
// heard on one side still counts.
double noteLevel (ProcessorRig& rig)
{
    const auto out = rig.render (9600, 512, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
    return rms (channelOf (out, 0), 2400) + rms (channelOf (out, 1), 2400);
}
} // namespace

TEST (AutoPatchAction, AddsTheVoiceAsOneUndoStepAndItPlays)
{
    ProcessorRig rig;
    rig.install (unwiredVoice());
    auto& processor = *rig.processor;
    // Exact silence before the patch shows that the level measured later comes from the added
    // cables.
    EXPECT_EQ (noteLevel (rig), 0.0);
    // Undo steps are compared with this count, so the test does not depend on how many the
    // installation left behind.
    const auto undoBefore = processor.undoEntries().size();

    const auto result = processor.applyAutoPatch();
    EXPECT_TRUE (result.accepted);
    EXPECT_EQ (result.primaryCount, 7u);
    EXPECT_EQ (result.message, "7 connections added. Play MIDI or run the sequencer.");
    const auto live = processor.rackStore.copyState();
    EXPECT_EQ (live.cables.size(), 7u);
    // The returned state and the live rack must agree, since a caller may go by either.
    EXPECT_EQ (result.state.cables, live.cables);
    EXPECT_EQ (live.guide.title, "Auto Patch");
    EXPECT_EQ (processor.undoEntries().size(), undoBefore + 1);
    // The new undo entry has to hold the rack from before the patch; one taken too late would
    // already contain the seven cables.
    EXPECT_TRUE (processor.undoEntries().back().state.cables.empty());
    EXPECT_GT (noteLevel (rig), 0.01);

    // A second run finds nothing to add and leaves no undo step.
    const auto again = processor.applyAutoPatch();
    EXPECT_FALSE (again.accepted);
    EXPECT_EQ (again.message, "No safe missing connections. Play MIDI or run the sequencer.");
    EXPECT_EQ (processor.undoEntries().size(), undoBefore + 1);
    EXPECT_EQ (processor.rackStore.copyState().cables, live.cables);

    // Undo takes the cables and the guide away again.
    processor.undo();
    EXPECT_TRUE (processor.rackStore.copyState().cables.empty());
    EXPECT_TRUE (processor.rackStore.copyState().guide.title.isEmpty());
}

TEST (AutoPatchAction, ARackChangedBeforeTheCommitIsLeftAlone)
{
    struct Case
    {
        const char* name;
        std::function<void (OrvekProcessor&)> edit;
    };
    // Each edit touches a different part of the rack: its modules, its cables or its placements.
    const Case cases[] = {
        { "module removed", [] (OrvekProcessor& p) { p.removeModule (2); } },
        { "cable added",
          [] (OrvekProcessor& p)
          {
              auto rack = p.rackStore.copyState();
              // The post-increment gives the cable the next free id and moves the counter on in
              // the same rack copy.
              rack.cables.push_back ({ rack.nextCableId++, 2, 1, 3, 0, 0 });
              p.applyRackState (rack, true, true);
          } },
        { "module moved",
          [] (OrvekProcessor& p)
          {
              auto rack = p.rackStore.copyState();
              // Modules and cables stay the same here, so a commit that compared those alone would
              // accept the stale result.
              rack.placements[0].row = 1;
              p.applyRackState (rack, true, true);
          } },
    };

    for (const auto& c : cases)
    {
        // A fresh rig for each case keeps one edit from showing up in the next.
        ProcessorRig rig;
        rig.install (unwiredVoice());
        auto& processor = *rig.processor;

        // Snapshot, basis and result are all taken before the edit, which makes them stale by the
        // time of the commit.
        auto before = processor.makeUndoSnapshot();
        const auto basis = processor.getCurrentRack();
        auto result = autoPatch (basis);
        // Without an accepted result the refusal below would prove nothing about the changed rack.
        ASSERT_TRUE (result.accepted) << c.name;

        c.edit (processor);
        // Read after the edit, so an undo step made by the edit itself is not blamed on the
        // commit.
        const auto edited = processor.rackStore.copyState();
        const auto undoCount = processor.undoEntries().size();

        const auto refused = processor.commitAutoPatchResult (std::move (before), basis, std::move (result));
        EXPECT_FALSE (refused.accepted) << c.name;
        EXPECT_EQ (refused.primaryCount, 0u) << c.name;
        EXPECT_EQ (refused.message, "Rack routing changed. Try Auto Patch again.") << c.name;
        // The refused result carries the cables of the edited rack, not the proposed ones.
        EXPECT_EQ (refused.state.cables, edited.cables) << c.name;
        EXPECT_EQ (processor.rackStore.copyState().cables, edited.cables) << c.name;
        EXPECT_TRUE (processor.rackStore.copyState().guide.title.isEmpty()) << c.name;
        EXPECT_EQ (processor.undoEntries().size(), undoCount) << c.name;
    }
}

TEST (AutoPatchAction, ARefusedRackChangesNothing)
{
    ProcessorRig rig;
    WiringRack w;
    // An audio output alone offers nothing to connect from, so the action has to refuse.
    w.add (ModuleType::audioOutput);
    rig.install (w.rack);
    // The revision is checked besides the undo count, since a write to the store need not add an
    // undo step.
    const auto revision = rig.processor->rackStore.getRevision();
    const auto undoCount = rig.processor->undoEntries().size();

    const auto result = rig.processor->applyAutoPatch();
    EXPECT_FALSE (result.accepted);
    EXPECT_EQ (result.message, "Add a VCO / Synth or a loaded sample source, then try Auto Patch.");
    EXPECT_EQ (result.secondaryCount, 1u);
    EXPECT_EQ (rig.processor->rackStore.getRevision(), revision);
    EXPECT_EQ (rig.processor->undoEntries().size(), undoCount);
}
