// UNDO and REDO give the same rack whenever a sample load finishes: the rack the user gets when the
// file decodes at once. A history entry taken after the user asked for a file holds that file once
// it lands, so a step that does not touch the slot keeps the load whole; a step back to an entry
// from before the request takes the file away, and REDO brings it back. The decode is held so that
// the load lands at the named moment; then real threads race loads against UNDO and REDO back to
// back. scripts/sanitize runs the threaded test under ThreadSanitizer.

#include "core/ProcessorAudioThread.h"
#include "core/SampleHistoryBench.h"
#include "support/RackComparison.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t clip = samplerClip, vco = samplerVco;
using Bench = SampleHistoryBench;

enum class Moment
{
    beforeTheTurn,
    insideTheTurn, // between the turn's snapshot and its undo step, as a panel's drag takes them
    afterTheTurn,
};

class UndoOfATurnMadeWhileAFileDecodes : public ::testing::TestWithParam<Named<Moment>>
{
};
} // namespace

// The file is asked for, then a VCO knob turned: UNDO gives back the knob and keeps the file,
// whether the file landed before the turn, between the turn's snapshot and its undo step (a panel
// takes the snapshot as the mouse goes down and pushes it with the first write), or after it; REDO
// turns the knob again, still with the file.
TEST_P (UndoOfATurnMadeWhileAFileDecodes, KeepsTheFile)
{
    Bench b;
    auto& p = b.p();
    const float before = b.coarseValue();
    std::optional<DecodeGate> gate (std::in_place, p.sampleAssets);
    ASSERT_TRUE (p.requestSampleLoad (clip, 0, b.file, false));

    const auto moment = GetParam().moment;
    if (moment == Moment::beforeTheTurn)
        b.landNow (gate);
    auto snapshot = p.makeUndoSnapshot();
    if (moment == Moment::insideTheTurn)
        b.landNow (gate);
    {
        const auto edit = p.beginEdit();
        ASSERT_TRUE (p.setModuleParameter (vco, b.coarse, 7.0f));
        p.pushUndoSnapshot (std::move (snapshot));
    }
    if (moment == Moment::afterTheTurn)
        b.landNow (gate);
    ASSERT_TRUE (loadIsWhole (p, clip, 0, b.file));

    p.undo();
    EXPECT_EQ (b.coarseValue(), before);
    ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    EXPECT_TRUE (loadIsWhole (p, clip, 0, b.file)) << "after UNDO";

    p.redo();
    EXPECT_EQ (b.coarseValue(), 7.0f);
    ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    EXPECT_TRUE (loadIsWhole (p, clip, 0, b.file)) << "after REDO";
}

INSTANTIATE_TEST_SUITE_P (SampleLoadHistory, UndoOfATurnMadeWhileAFileDecodes,
                          ::testing::Values (Named<Moment>{ "beforeTheTurn", Moment::beforeTheTurn },
                                             Named<Moment>{ "insideTheTurn", Moment::insideTheTurn },
                                             Named<Moment>{ "afterTheTurn", Moment::afterTheTurn }),
                          nameOf<Moment>);

namespace
{
enum class Landing
{
    beforeTheUndo,
    betweenUndoAndRedo,
    afterTheRedo,
};

class UndoAndRedoOfAnEarlierTurn : public ::testing::TestWithParam<Named<Landing>>
{
};
} // namespace

// A knob is turned, then a file asked for. UNDO of the turn steps back to an entry from before the
// request: the slot is empty and nothing loads, whether the file landed before the UNDO or not.
// REDO brings the turn and the file back, wherever the file lands.
TEST_P (UndoAndRedoOfAnEarlierTurn, TakesTheFileAwayAndBringsItBack)
{
    Bench b;
    auto& p = b.p();
    const float before = b.coarseValue();
    b.turnKnob (7.0f);
    std::optional<DecodeGate> gate (std::in_place, p.sampleAssets);
    ASSERT_TRUE (p.requestSampleLoad (clip, 0, b.file, false));

    const auto landing = GetParam().moment;
    if (landing == Landing::beforeTheUndo)
        b.landNow (gate);
    p.undo();
    EXPECT_EQ (b.coarseValue(), before);
    EXPECT_TRUE (b.slotLocation (0).isEmpty());
    EXPECT_FALSE (isLoading (p, clip, 0)) << "the panel shows a load the rack no longer asks for";

    if (landing == Landing::betweenUndoAndRedo)
    {
        b.landNow (gate);
        EXPECT_TRUE (b.slotLocation (0).isEmpty()) << "the file landed in the rack before the request";
        EXPECT_FALSE (p.sampleAssets.getSampleRequest (clip, 0).has_value());
    }

    p.redo();
    EXPECT_EQ (b.coarseValue(), 7.0f);
    if (landing == Landing::afterTheRedo)
    {
        EXPECT_TRUE (isLoading (p, clip, 0)) << "REDO does not show the load again";
        b.landNow (gate);
    }
    ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    EXPECT_TRUE (loadIsWhole (p, clip, 0, b.file)) << "after REDO";

    // UNDO once more takes it away again, REDO brings it back again.
    p.undo();
    EXPECT_TRUE (b.slotLocation (0).isEmpty());
    p.redo();
    ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    EXPECT_TRUE (loadIsWhole (p, clip, 0, b.file)) << "after the second REDO";
}

INSTANTIATE_TEST_SUITE_P (SampleLoadHistory, UndoAndRedoOfAnEarlierTurn,
                          ::testing::Values (Named<Landing>{ "beforeTheUndo", Landing::beforeTheUndo },
                                             Named<Landing>{ "betweenUndoAndRedo", Landing::betweenUndoAndRedo },
                                             Named<Landing>{ "afterTheRedo", Landing::afterTheRedo }),
                          nameOf<Landing>);

// The slot names a saved file that never loaded (it is missing), and the user asks for another.
// UNDO to an entry from before the request gives the saved file back, which the rack asks for
// again: that must not end the user's load, which the REDO entry waits for.
TEST (SampleLoadHistory, TheRacksOwnSavedFileAskedForAgainDoesNotEndALoadAnEntryWaitsFor)
{
    for (const auto landing : { Landing::betweenUndoAndRedo, Landing::afterTheRedo })
    {
        SCOPED_TRACE (landing == Landing::betweenUndoAndRedo ? "between UNDO and REDO" : "after REDO");
        Bench b;
        auto& p = b.p();
        const auto saved = b.folder.file ("gone.wav").getFullPathName();
        {
            auto rack = samplerRack();
            rack.findPlacement (clip)->samples[0].location = saved;
            ASSERT_TRUE (p.applyRackState (std::move (rack), false, false));
        }
        ASSERT_EQ (p.sampleAssets.getSampleRequest (clip, 0)->status, SampleLoadStatus::missing);
        b.turnKnob (7.0f);
        std::optional<DecodeGate> gate (std::in_place, p.sampleAssets);
        ASSERT_TRUE (p.requestSampleLoad (clip, 0, b.file, false));

        p.undo();
        EXPECT_EQ (b.slotLocation (0), saved);
        EXPECT_EQ (p.sampleAssets.getSampleRequest (clip, 0)->status, SampleLoadStatus::missing);
        if (landing == Landing::betweenUndoAndRedo)
            b.landNow (gate);
        p.redo();
        if (landing == Landing::afterTheRedo)
        {
            EXPECT_TRUE (isLoading (p, clip, 0));
            b.landNow (gate);
        }
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        EXPECT_TRUE (loadIsWhole (p, clip, 0, b.file));
    }
}

// A load an UNDO took out of the live rack lands only in the entries taken while it ran: once a new
// edit has emptied the redo list, none waits for it, and the rack the user works on never gets it.
TEST (SampleLoadHistory, ALoadNoEntryWaitsForAnyMoreNeverReachesTheRack)
{
    Bench b;
    auto& p = b.p();
    b.turnKnob (7.0f);
    std::optional<DecodeGate> gate (std::in_place, p.sampleAssets);
    ASSERT_TRUE (p.requestSampleLoad (clip, 0, b.file, false));
    p.undo();
    b.turnKnob (3.0f); // a new step: the redo list, and the load's only entry, go

    b.landNow (gate);
    EXPECT_TRUE (b.slotLocation (0).isEmpty());
    EXPECT_FALSE (p.sampleAssets.getSampleRequest (clip, 0).has_value());
    SampleOverview overview;
    EXPECT_FALSE (p.getSampleOverview (clip, 0, overview));
    EXPECT_FALSE (p.canRedo());
}

// The user turns a knob and asks for a file; UNDO takes the file away, and in the rack from before
// the turn the user asks for another file in the same slot, which the live rack then holds. REDO
// gives the turn with the first file, as when the first had landed before the UNDO: the newer
// request wins in the live rack, not in the entry taken while the first load ran.
TEST (SampleLoadHistory, ANewerRequestForTheSlotLeavesTheEntryItWaitedForItsLoad)
{
    enum class Landing
    {
        beforeTheUndo,
        afterTheUndo,
        afterTheNewerRequest,
        afterTheRedo,
    };
    std::optional<RackState> control;
    for (const auto landing :
         { Landing::beforeTheUndo, Landing::afterTheUndo, Landing::afterTheNewerRequest, Landing::afterTheRedo })
    {
        SCOPED_TRACE (::testing::Message() << "landing " << (int) landing);
        Bench b;
        auto& p = b.p();
        const auto newer = distinctSampleFile (b.folder, 2);
        b.turnKnob (7.0f);
        std::optional<DecodeGate> gate (std::in_place, p.sampleAssets);
        ASSERT_TRUE (p.requestSampleLoad (clip, 0, b.file, false));
        if (landing == Landing::beforeTheUndo)
            b.landNow (gate);
        p.undo();
        if (landing == Landing::afterTheUndo)
            b.landNow (gate);
        ASSERT_TRUE (p.requestSampleLoad (clip, 0, newer, false));
        if (landing != Landing::afterTheRedo)
        {
            b.landNow (gate);
            EXPECT_TRUE (loadIsWhole (p, clip, 0, newer)) << "the newer request lost the live rack";
        }

        p.redo();
        b.landNow (gate);
        EXPECT_EQ (b.coarseValue(), 7.0f);
        EXPECT_TRUE (loadIsWhole (p, clip, 0, b.file)) << "after REDO";
        if (! control)
            control = b.liveRackByFolder();
        else
            expectSameRack (b.liveRackByFolder(), *control);
    }
}

// The user turns a knob, asks for a file, and presses UNDO and REDO back to back while the decode
// thread finishes the file and the audio thread plays. Each REDO gives the rack with the file or
// with its load under way; once the file is in, it must stay whole.
TEST (SampleLoadHistoryThreads, EveryLoadFinishingWhileTheUserUndoesAndRedoesBackToBackIsKept)
{
    constexpr int loads = 32;
    Bench b;
    auto& p = b.p();
    const auto files = distinctSampleFiles (b.folder, 10, loads);

    AudioThread audio (p);
    int lost = 0, steps = 0;
    for (int i = 0; i < loads; ++i)
    {
        const int slot = i % numSampleSlots;
        const auto& file = files[(size_t) i];
        b.turnKnob ((float) (i % 12));
        ASSERT_TRUE (p.requestSampleLoad (clip, slot, file, false));

        const auto end = juce::Time::getMillisecondCounter() + 10000u;
        for (bool named = false; ! named;)
        {
            ASSERT_LT (juce::Time::getMillisecondCounter(), end) << "load " << i << " never landed";
            p.undo();
            p.redo();
            ++steps;
            // Read as one: the load's outcome lands before or after, not in between.
            const auto edit = p.beginEdit();
            named = b.slotLocation (slot) == file.getFullPathName();
            if (! named && ! isLoading (p, clip, slot))
            {
                ADD_FAILURE() << "load " << i << ": REDO gave neither the file nor its load";
                ++lost;
                break;
            }
        }
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        if (! loadIsWhole (p, clip, slot, file))
            ++lost;
    }
    audio.stop();
    EXPECT_EQ (lost, 0) << "of " << loads << " loads, over " << steps << " UNDO and REDO pairs";
    EXPECT_TRUE (audio.outputWasFinite());
}
