// A host that plays no blocks (its engine stopped, the track asleep) while the user edits and the
// host restores states: the 64 publications that hand audio to the audio thread must never run
// out, so every slot that names a file plays it, at every step and once blocks run again; and the
// engine never keeps a binding into audio that was freed while no block ran. scripts/sanitize runs
// the threaded case under ThreadSanitizer.

#include "core/SampleHistoryBench.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t clip = samplerClip;
using Bench = SampleHistoryBench;

// The clip-cell's slot 0 holds the bench's file, picked as the editor picks it.
void holdTheBenchFile (Bench& b)
{
    ASSERT_TRUE (b.pick (clip, 0, b.file, false));
    ASSERT_TRUE (waitForDecodes (b.p().sampleAssets));
}

} // namespace

TEST (SampleLoadWithoutBlocks, RemovingAndUndoingMoreTimesThanThereArePublicationsKeepsTheSlotPlaying)
{
    Bench b;
    auto& p = b.p();
    const auto held = FileIdentity::of (b.file);
    ASSERT_NO_FATAL_FAILURE (holdTheBenchFile (b));

    for (int cycle = 1; cycle <= 65; ++cycle)
    {
        SCOPED_TRACE (::testing::Message() << "cycle " << cycle);
        b.removeClip();
        p.undo();
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        ASSERT_TRUE (slotHolds (p, clip, 0, &held));
        const auto request = p.sampleAssets.getSampleRequest (clip, 0);
        ASSERT_TRUE (request.has_value());
        EXPECT_EQ (request->status, SampleLoadStatus::ready);
    }
    EXPECT_TRUE (blocksPlay (b.rig, clip, 0, held));
}

TEST (SampleLoadWithoutBlocks, AudioFreedWhileNoBlockRanIsNeverLeftBoundInTheEngine)
{
    // The engine bound the file; with no block since, the clip-cell is removed and comes back with
    // UNDO, but its file is gone from the disk, so no new audio takes its place. Its old audio is
    // freed meanwhile, and the next block must not find the engine still bound to it.
    Bench b;
    auto& p = b.p();
    const auto held = FileIdentity::of (b.file);
    ASSERT_NO_FATAL_FAILURE (holdTheBenchFile (b));
    ASSERT_TRUE (blocksPlay (b.rig, clip, 0, held));

    ASSERT_TRUE (b.file.deleteFile());
    b.removeClip();
    p.undo();
    ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    while (p.sampleAssets.updateSamplePublications())
        ;
    p.sampleAssets.waitUntilReleased();
    EXPECT_EQ (p.sampleAssets.getMemoryBudget().usedBytes(), 0) << "the audio was freed without a block";

    b.rig.render (256, 64);
    const auto* bound = engineBinding (p, clip, 0);
    ASSERT_NE (bound, nullptr);
    EXPECT_EQ (bound->left, nullptr) << "the engine is still bound to the freed audio";
}

TEST (SampleLoadWithoutBlocksThreads, StatesRestoredOnAHostThreadWhileTheUserRemovesAndUndoesLeaveTheSlotPlaying)
{
    Bench b;
    auto& p = b.p();
    const auto held = FileIdentity::of (b.file);
    ASSERT_NO_FATAL_FAILURE (holdTheBenchFile (b));
    juce::MemoryBlock state;
    p.getStateInformation (state);

    std::atomic<bool> editing{ true };
    std::thread host (
        [&]
        {
            while (editing.load())
            {
                p.setStateInformation (state.getData(), (int) state.getSize());
                std::this_thread::yield();
            }
        });
    // Each round lets its loads land, so that far more audio is handed over than there are
    // publications.
    for (int round = 0; round < 2 * numSamplePublications; ++round)
    {
        {
            // As the editor removes a module; a state may have landed since the last UNDO.
            const auto edit = p.beginEdit();
            auto snapshot = p.makeUndoSnapshot();
            if (p.removeModule (clip))
                p.pushUndoSnapshot (std::move (snapshot));
        }
        p.undo();
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    }
    editing = false;
    host.join();

    // Whichever came last, the host's state or the user's UNDO, the rack names the file; a last
    // restore makes sure the clip-cell is there.
    p.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    EXPECT_TRUE (slotHolds (p, clip, 0, &held));
    EXPECT_TRUE (blocksPlay (b.rig, clip, 0, held));
}
