// The decode thread reads what the live rack waits for: of files picked one after another, each
// after an edit, only the last is decoded while the others wait in the history entries, each
// decoded once an UNDO brings it back; a step through the history asks once for each file it brings
// back; and a state a host saves while a restored rack reloads its own file names that file as the
// restored state did. The decode is held so that the loads land at the named moment; then real
// threads race the picks and the UNDOs (scripts/sanitize runs that test under ThreadSanitizer).

#include "core/PatchStream.h"
#include "core/ProcessorAudioThread.h"
#include "core/SampleHistoryBench.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t clip = samplerClip;
using Bench = SampleHistoryBench;

std::uint64_t decodesStarted (OrvekProcessor& p)
{
    return p.sampleAssets.getDecodeCounts().started;
}

// Each file picked into slot 0 after a knob turn, as a user tries one file after another.
void pickEachAfterATurn (Bench& b, const std::vector<juce::File>& files)
{
    for (size_t i = 0; i < files.size(); ++i)
    {
        b.turnKnob ((float) i);
        ASSERT_TRUE (b.p().requestSampleLoad (clip, 0, files[i], false));
    }
}
} // namespace

TEST (SampleLoadQueue, OnlyTheLivePickIsDecodedAndEachUndoThenDecodesTheFileItBringsBack)
{
    constexpr int picks = 5;
    Bench b;
    auto& p = b.p();
    const auto files = distinctSampleFiles (b.folder, 10, picks);
    const auto before = decodesStarted (p);
    std::optional<DecodeGate> gate (std::in_place, p.sampleAssets);
    pickEachAfterATurn (b, files);
    b.landNow (gate);
    EXPECT_TRUE (loadIsWhole (p, clip, 0, files.back()));
    EXPECT_EQ (decodesStarted (p) - before, 1u) << "the earlier picks, which only history entries wait for";

    // Each UNDO gives the rack of its turn: the file picked before it, read only now.
    for (int i = picks - 2; i >= 0; --i)
    {
        SCOPED_TRACE (::testing::Message() << "UNDO to pick " << i);
        p.undo();
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        EXPECT_TRUE (loadIsWhole (p, clip, 0, files[(size_t) i]));
        EXPECT_EQ (decodesStarted (p) - before, (std::uint64_t) (picks - i));
    }
    p.undo();
    EXPECT_TRUE (b.slotLocation (0).isEmpty()) << "the turn before the first pick";
}

// An UNDO during the picks gives back the pick before the last: that file is read first, and the
// last waits, unread, until the REDO brings it back.
TEST (SampleLoadQueue, AnUndoAmongThePicksReadsTheFileItGivesAndSetsTheOneItLeavesAside)
{
    Bench b;
    auto& p = b.p();
    const auto files = distinctSampleFiles (b.folder, 10, 3);
    const auto before = decodesStarted (p);
    std::optional<DecodeGate> gate (std::in_place, p.sampleAssets);
    pickEachAfterATurn (b, files); // 0, 1 and 2 wait; the live rack wants 2
    p.undo();                      // now it wants 1, and only the REDO entry waits for 2
    b.landNow (gate);
    EXPECT_TRUE (loadIsWhole (p, clip, 0, files[1]));
    EXPECT_EQ (decodesStarted (p) - before, 1u);
    p.redo();
    ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    EXPECT_TRUE (loadIsWhole (p, clip, 0, files[2]));
    EXPECT_EQ (decodesStarted (p) - before, 2u);
}

// Eight slots whose files have landed, each picked as its own step; then eight UNDOs and eight
// REDOs back to back. Each REDO brings back one more file, which the rack asks for again: wherever
// the decodes land, each file is read once.
TEST (SampleLoadQueue, BackToBackRedosReadEachFileTheyBringBackOnce)
{
    for (const int landingAfterRedo : { 1, 4, numSampleSlots })
    {
        SCOPED_TRACE (::testing::Message() << "the decode thread let go after REDO " << landingAfterRedo);
        Bench b;
        auto& p = b.p();
        const auto files = distinctSampleFiles (b.folder, 10, numSampleSlots);
        for (int slot = 0; slot < numSampleSlots; ++slot)
        {
            b.turnKnob ((float) slot);
            ASSERT_TRUE (p.requestSampleLoad (clip, slot, files[(size_t) slot], false));
            ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        }
        const auto before = decodesStarted (p);
        std::optional<DecodeGate> gate (std::in_place, p.sampleAssets);
        for (int i = 0; i < numSampleSlots; ++i)
            p.undo();
        for (int i = 1; i <= numSampleSlots; ++i)
        {
            p.redo();
            if (i == landingAfterRedo)
                b.landNow (gate);
        }
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        for (int slot = 0; slot < numSampleSlots; ++slot)
            EXPECT_TRUE (loadIsWhole (p, clip, slot, files[(size_t) slot]));
        EXPECT_EQ (decodesStarted (p) - before, (std::uint64_t) numSampleSlots);
    }
}

// A host restores a state and saves again at once, while the restored rack reloads its own file:
// the saved state names the file as the restored one did, frames, rate and channels included,
// with or without its hash. A file the user asked for meanwhile is named by its location alone
// (SampleLoadCopies).
TEST (SampleLoadQueue, AStateSavedWhileARestoredFileReloadsNamesItsReferenceWhole)
{
    for (const bool withHash : { true, false })
    {
        SCOPED_TRACE (withHash ? "with its hash" : "without a hash");
        Bench b;
        auto& p = b.p();
        ASSERT_TRUE (p.requestSampleLoad (clip, 0, b.file, false));
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        auto rack = p.rackStore.copyState();
        auto& reference = rack.findPlacement (clip)->samples[0];
        ASSERT_GT (reference.frames, 0u);
        if (! withHash)
            reference.hash = {};
        const auto saved = reference;
        const auto state = savedStateOf (rack);

        ProcessorRig restored;
        auto& q = *restored.processor;
        std::optional<DecodeGate> gate (std::in_place, q.sampleAssets);
        q.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (isLoading (q, clip, 0));
        juce::MemoryBlock again;
        q.getStateInformation (again);
        const auto reread = readHostStateStream (again.getData(), again.getSize());
        ASSERT_TRUE (reread.has_value());
        EXPECT_EQ (reread->findPlacement (clip)->samples[0], saved);
    }
}

// The user picks files one after another, each after a knob turn, while the decode thread reads
// and the audio thread plays; then steps back with UNDO. Each UNDO gives the file of its turn,
// whichever loads were set aside or finished meanwhile.
TEST (SampleLoadQueueThreads, PicksBackToBackThenUndosGiveEachPickedFile)
{
    constexpr int picks = 12;
    Bench b;
    auto& p = b.p();
    const auto files = distinctSampleFiles (b.folder, 10, picks);
    AudioThread audio (p);
    pickEachAfterATurn (b, files);
    ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    EXPECT_TRUE (loadIsWhole (p, clip, 0, files.back()));
    for (int i = picks - 2; i >= 0; --i)
    {
        p.undo();
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        EXPECT_TRUE (loadIsWhole (p, clip, 0, files[(size_t) i])) << "UNDO to pick " << i;
    }
    audio.stop();
    EXPECT_TRUE (audio.outputWasFinite());
}
