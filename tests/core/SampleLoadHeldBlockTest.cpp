// A host whose audio thread stays inside one block (descheduled, or a block that takes long) while
// the user removes sample players and brings them back with UNDO, or replaces them with a patch of
// the same files under new ids. A removed module's publication and audio cannot go while that
// block may still read them, so loads that land meanwhile can find every publication taken, or
// the memory budget held by the audio on its way out: they wait, their slots showing them loading,
// and nothing fails. Once the block ends, every slot that names a file plays it, whether blocks run
// after it or not.

#include "core/SampleHistoryBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
struct Case
{
    int players;
    bool byPatch; // else removed and brought back by UNDO
    int rounds;   // how often, all inside the one block
    // The players' audio fills two thirds of the budget, so the removed players' audio and the new
    // loads cannot all fit while the block holds the first.
    bool tightBudget = false;
    bool blocksAfter = true; // blocks run once the held one ends; else none until every slot is ready
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.players << " players, " << (c.byPatch ? "patch" : "UNDO") << ", " << c.rounds << " rounds"
        << (c.tightBudget ? ", tight budget" : "") << (c.blocksAfter ? "" : ", no blocks after");
}

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return std::to_string (info.param.players) +
           (info.param.byPatch ? "_players_replaced_by_a_patch_" : "_players_removed_and_undone_") +
           std::to_string (info.param.rounds) + "_times" + (info.param.tightBudget ? "_in_a_tight_budget" : "") +
           (info.param.blocksAfter ? "" : "_without_blocks_after");
}

// Clip-cells with ids from firstId, eight to a row of the widest rack.
RackState rackOfClipCells (int count, std::uint32_t firstId)
{
    RackState rack;
    rack.columns = maxRackColumns;
    rack.rows = maxRackRows;
    for (int i = 0; i < count; ++i)
        addDefaultPatchModule (rack, firstId + (std::uint32_t) i, ModuleType::clipCell, (i % 8) * 30, i / 8);
    rack.nextModuleId = firstId + (std::uint32_t) count;
    return rack;
}

// The live rack's players, in order, whatever their ids are now.
std::vector<std::uint32_t> playerIds (OrvekProcessor& p)
{
    std::vector<std::uint32_t> ids;
    for (const auto& placement : p.rackStore.copyState().placements)
        if (placement.type == ModuleType::clipCell)
            ids.push_back (placement.id);
    return ids;
}

bool anyPlayerLoads (OrvekProcessor& p)
{
    const auto ids = playerIds (p);
    return std::any_of (ids.begin(), ids.end(), [&] (std::uint32_t id) { return isLoading (p, id, 0); });
}

// Once the held block ended, the processor's own hand-over timer runs the passes, with a block
// between each when blocksRun: until nothing waits and no player loads. False after ten seconds.
bool settles (ProcessorRig& rig, bool blocksRun)
{
    auto& p = *rig.processor;
    return ProcessorRig::pumpMessagesUntil (
        [&]
        {
            if (blocksRun)
                rig.render (64, 64);
            return ! p.sampleHandOver.isRunning() && p.sampleAssets.getDecodePool()->getNumJobs() == 0 &&
                   ! anyPlayerLoads (p);
        });
}

// Distinct files, what each decodes to, and the bytes of their audio together.
struct PlayerFiles
{
    PlayerFiles (const TemporaryFolder& folder, int count) : files (distinctSampleFiles (folder, 1, count))
    {
        for (const auto& file : files)
        {
            identities.push_back (FileIdentity::of (file));
            audioBytes += (std::int64_t) identities.back().frames * 4; // mono
        }
    }

    std::vector<juce::File> files;
    std::vector<FileIdentity> identities;
    std::int64_t audioBytes = 0;
};

void removeAllAsOneStep (OrvekProcessor& p)
{
    const auto edit = p.beginEdit();
    auto snapshot = p.makeUndoSnapshot();
    for (const auto id : playerIds (p))
        ASSERT_TRUE (p.removeModule (id));
    p.pushUndoSnapshot (std::move (snapshot));
}

// The live rack, its players given new ids and their files kept, opened as a patch.
void replaceByPatchUnderNewIds (OrvekProcessor& p, const TemporaryFolder& folder, std::uint32_t firstId)
{
    auto rack = p.rackStore.copyState();
    auto renumbered = rackOfClipCells ((int) rack.placements.size(), firstId);
    for (size_t i = 0; i < rack.placements.size(); ++i)
        renumbered.placements[i].samples = rack.placements[i].samples;
    ASSERT_EQ (loadAsPatchFile (p, renumbered, folder.file ("players.vmopatch")), "");
}
} // namespace

class SampleLoadHeldBlock : public ::testing::TestWithParam<Case>
{
};

TEST_P (SampleLoadHeldBlock, EverySlotThatNamesAFilePlaysItOnceTheBlockEnds)
{
    const auto c = GetParam();
    TemporaryFolder folder;
    const PlayerFiles made (folder, c.players);
    const auto& [files, identities, audioBytes] = made;
    ProcessorRig rig (SampleMemoryLimit{ c.tightBudget ? audioBytes * 3 / 2 : defaultSampleMemoryLimitBytes });
    auto& p = *rig.processor;

    rig.install (rackOfClipCells (c.players, 1));
    for (int i = 0; i < c.players; ++i)
        ASSERT_TRUE (p.requestSampleLoad ((std::uint32_t) (1 + i), 0, files[(size_t) i], false));
    ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    rig.render (256, 64);

    // The audio thread enters a block and stays there.
    std::array<SampleSlotView, numSamplePublications * numSampleSlots> views{};
    p.sampleAssets.buildSampleSlotViews (views);

    for (int round = 0; round < c.rounds; ++round)
    {
        SCOPED_TRACE (::testing::Message() << "round " << round + 1);
        if (c.byPatch)
            ASSERT_NO_FATAL_FAILURE (replaceByPatchUnderNewIds (p, folder, 100 * (std::uint32_t) (round + 1)));
        else
        {
            ASSERT_NO_FATAL_FAILURE (removeAllAsOneStep (p));
            p.undo();
        }
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));

        // Nothing failed: a slot whose audio found no room shows it loading.
        int loading = 0, failed = 0;
        for (const auto id : playerIds (p))
        {
            const auto request = p.sampleAssets.getSampleRequest (id, 0);
            ASSERT_TRUE (request.has_value()) << "module " << id;
            loading += request->status == SampleLoadStatus::loading ? 1 : 0;
            failed += request->status == SampleLoadStatus::failed ? 1 : 0;
        }
        EXPECT_EQ (failed, 0) << "slots whose load failed";
        if (2 * c.players > numSamplePublications)
        {
            EXPECT_GT (loading, 0) << "the removed players' publications left no room";
        }
    }

    p.sampleAssets.endAudioBlock();
    if (c.blocksAfter)
        for (int pass = 0; pass < 8 && p.sampleAssets.updateSamplePublications(); ++pass)
            rig.render (64, 64);
    ASSERT_TRUE (settles (rig, c.blocksAfter)) << "the hand-over still waits, or a slot still loads";
    rig.render (256, 64);

    const auto ids = playerIds (p);
    ASSERT_EQ (ids.size(), (size_t) c.players);
    int silent = 0;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        const auto request = p.sampleAssets.getSampleRequest (ids[i], 0);
        const bool ready = request.has_value() && request->status == SampleLoadStatus::ready;
        if (ready && slotHolds (p, ids[i], 0, &identities[i]) && enginePlays (p, ids[i], 0, identities[i]))
            continue;
        if (++silent == 1) // the first in full
        {
            SCOPED_TRACE (::testing::Message() << "module " << ids[i]);
            EXPECT_TRUE (ready) << (request.has_value() ? request->message : juce::String ("no request"));
            EXPECT_TRUE (slotHolds (p, ids[i], 0, &identities[i]));
            EXPECT_TRUE (enginePlays (p, ids[i], 0, identities[i]));
        }
    }
    EXPECT_EQ (silent, 0) << "slots that name their file and do not play it";
    p.sampleAssets.waitUntilReleased();
    EXPECT_EQ (p.sampleAssets.getMemoryBudget().usedBytes(), audioBytes) << "the players' audio, once each";
}

INSTANTIATE_TEST_SUITE_P (Rows, SampleLoadHeldBlock,
                          ::testing::Values (Case{ 33, false, 1 }, Case{ 40, false, 1 }, Case{ 64, false, 1 },
                                             Case{ 33, true, 1 }, Case{ 40, true, 1 }, Case{ 64, true, 1 },
                                             Case{ 33, false, 3 }, Case{ 40, false, 3 }, Case{ 64, false, 3 },
                                             Case{ 33, true, 3 }, Case{ 40, true, 3 }, Case{ 64, true, 3 },
                                             Case{ 48, false, 1, true }, Case{ 64, false, 1, true },
                                             Case{ 48, true, 1, true }, Case{ 64, true, 1, true },
                                             Case{ 48, false, 3, true }, Case{ 64, false, 3, true },
                                             Case{ 48, true, 3, true }, Case{ 64, true, 3, true },
                                             Case{ 48, false, 1, true, false }, Case{ 64, false, 1, true, false },
                                             Case{ 48, true, 1, true, false }, Case{ 64, true, 1, true, false }),
                          caseName);

namespace
{
// Two clip-cells and a budget with room for one of two files: the first player's audio, on its
// way out while a block holds it, keeps the second's load waiting for memory.
struct WaitingForMemory
{
    WaitingForMemory()
    {
        rig.install (rackOfClipCells (2, 1));
        EXPECT_TRUE (p().requestSampleLoad (1, 0, first.file, false));
        EXPECT_TRUE (waitForDecodes (p().sampleAssets));
        rig.render (256, 64);
        p().sampleAssets.buildSampleSlotViews (views); // the block that stays open
        removeAsOneStep (1);
        const auto edit = p().beginEdit();
        auto snapshot = p().makeUndoSnapshot();
        EXPECT_TRUE (p().requestSampleLoad (2, 0, second.file, false));
        p().pushUndoSnapshot (std::move (snapshot));
    }

    OrvekProcessor& p() { return *rig.processor; }
    void removeAsOneStep (std::uint32_t id)
    {
        const auto edit = p().beginEdit();
        auto snapshot = p().makeUndoSnapshot();
        ASSERT_TRUE (p().removeModule (id));
        p().pushUndoSnapshot (std::move (snapshot));
    }
    // The two players, the second naming the file.
    static RackState rackNaming (const FileIdentity& file)
    {
        auto rack = rackOfClipCells (2, 1);
        rack.findPlacement (2)->samples[0].location = file.file.getFullPathName();
        return rack;
    }

    TemporaryFolder folder;
    const FileIdentity first = FileIdentity::of (distinctSampleFile (folder, 1));
    const FileIdentity second = FileIdentity::of (distinctSampleFile (folder, 2));
    const std::int64_t fileBytes = (std::int64_t) first.frames * 4; // mono, both of one length
    ProcessorRig rig{ SampleMemoryLimit{ fileBytes * 3 / 2 } };
    std::array<SampleSlotView, numSamplePublications * numSampleSlots> views{};
};
} // namespace

TEST (SampleLoadHeldBlockMemory, ALoadWaitingForAudioToGoIsKeptOrDroppedAsTheRackSays)
{
    // What the second player plays once the block ended: nothing when it holds nothing, or is gone.
    enum class Plays
    {
        secondFile,
        firstFile,
        nothing,
    };
    struct Case
    {
        const char* name;
        std::function<void (WaitingForMemory&)> step; // taken while the load waits
        Plays plays;
    };
    const auto replaceInDocument = [] (WaitingForMemory& w, RackState rack)
    {
        const auto edit = w.p().beginEdit();
        w.p().pushUndoCheckpoint();
        ASSERT_TRUE (w.p().applyRackState (std::move (rack), true, true));
    };
    const Case cases[] = {
        { "nothing more", [] (WaitingForMemory&) {}, Plays::secondFile },
        // A load under way survives an edit that leaves its slot alone.
        { "a rack replacement leaving the slot alone",
          [&] (WaitingForMemory& w) { replaceInDocument (w, rackOfClipCells (2, 1)); }, Plays::secondFile },
        { "a rack replacement naming the first file in the slot",
          [&] (WaitingForMemory& w) { replaceInDocument (w, WaitingForMemory::rackNaming (w.first)); },
          Plays::firstFile },
        { "its player removed", [] (WaitingForMemory& w) { w.removeAsOneStep (2); }, Plays::nothing },
        { "its player removed and brought back by UNDO",
          [] (WaitingForMemory& w)
          {
              w.removeAsOneStep (2);
              w.p().undo();
          },
          Plays::secondFile },
        { "the pick undone", [] (WaitingForMemory& w) { w.p().undo(); }, Plays::nothing },
        { "the pick undone and redone",
          [] (WaitingForMemory& w)
          {
              w.p().undo();
              w.p().redo();
          },
          Plays::secondFile },
        { "NEW", [] (WaitingForMemory& w) { w.p().startDefaultRack(); }, Plays::nothing },
        { "a patch naming the file",
          [] (WaitingForMemory& w) {
              ASSERT_EQ (
                  loadAsPatchFile (w.p(), WaitingForMemory::rackNaming (w.second), w.folder.file ("same.vmopatch")),
                  "");
          },
          Plays::secondFile },
        { "a patch without it",
          [] (WaitingForMemory& w)
          { ASSERT_EQ (loadAsPatchFile (w.p(), rackOfClipCells (2, 1), w.folder.file ("empty.vmopatch")), ""); },
          Plays::nothing },
        { "a host state naming the file",
          [] (WaitingForMemory& w) { setStateAsHost (w.p(), WaitingForMemory::rackNaming (w.second)); },
          Plays::secondFile },
        { "a host state without it", [] (WaitingForMemory& w) { setStateAsHost (w.p(), rackOfClipCells (2, 1)); },
          Plays::nothing },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaitingForMemory w;
        auto& p = w.p();
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        ASSERT_TRUE (isLoading (p, 2, 0)) << "the second file waits for the first's audio to go";
        ASSERT_TRUE (p.sampleHandOver.isRunning());
        ASSERT_NO_FATAL_FAILURE (c.step (w));
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));

        p.sampleAssets.endAudioBlock();
        ASSERT_TRUE (settles (w.rig, false)) << "the hand-over still waits, or the slot still loads";
        w.rig.render (256, 64);

        const auto rack = p.rackStore.copyState();
        const auto* player = rack.findPlacement (2);
        if (c.plays != Plays::nothing)
        {
            const auto& file = c.plays == Plays::secondFile ? w.second : w.first;
            EXPECT_TRUE (slotHolds (p, 2, 0, &file));
            EXPECT_TRUE (enginePlays (p, 2, 0, file));
        }
        else if (player != nullptr && player->type == ModuleType::clipCell)
        {
            EXPECT_TRUE (slotHolds (p, 2, 0, nullptr));
        }
        p.sampleAssets.waitUntilReleased();
        EXPECT_EQ (p.sampleAssets.getMemoryBudget().usedBytes(), c.plays == Plays::nothing ? 0 : w.fileBytes);
    }
}

TEST (SampleLoadHeldBlockMemory, AProcessorDestroyedWhileALoadWaitsForMemoryLeavesNothingBehind)
{
    // Under the sanitizers, a leak or a late use of the waiting load is a report.
    WaitingForMemory w;
    ASSERT_TRUE (waitForDecodes (w.p().sampleAssets));
    ASSERT_TRUE (isLoading (w.p(), 2, 0));
    w.rig.processor.reset();
}

TEST (SampleLoadHeldBlockThreads, PlayersRemovedAndUndoneWhileARealAudioThreadHoldsSomeBlocksAllPlayInTheEnd)
{
    // The audio thread plays blocks and now and then stays in one for up to 20 ms or 300 ms (longer
    // than the decode thread's own retries), while the user
    // removes every player and brings them back in a tight budget: loads wait for room and for
    // memory, and land as the held blocks end. Seeded runs, each of many rounds.
    constexpr int players = 24, runs = 4, rounds = 12;
    for (int run = 0; run < runs; ++run)
    {
        SCOPED_TRACE (::testing::Message() << "run " << run + 1);
        TemporaryFolder folder;
        const PlayerFiles made (folder, players);
        const auto& [files, identities, audioBytes] = made;
        ProcessorRig rig (SampleMemoryLimit{ audioBytes * 3 / 2 });
        auto& p = *rig.processor;
        rig.install (rackOfClipCells (players, 1));
        for (int i = 0; i < players; ++i)
            ASSERT_TRUE (p.requestSampleLoad ((std::uint32_t) (1 + i), 0, files[(size_t) i], false));
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        rig.render (256, 64);

        std::atomic<bool> running{ true };
        std::thread audio (
            [&, seed = (unsigned) run]
            {
                std::mt19937 random (seed);
                juce::AudioBuffer<float> block (2, 64);
                juce::MidiBuffer midi;
                std::array<SampleSlotView, numSamplePublications * numSampleSlots> views{};
                while (running.load())
                {
                    if (random() % 8 == 0)
                    {
                        p.sampleAssets.buildSampleSlotViews (views);
                        // Past the decode thread's own retries now and then.
                        const auto heldMs = random() % 4 == 0 ? 300 : random() % 21;
                        std::this_thread::sleep_for (std::chrono::milliseconds (heldMs));
                        p.sampleAssets.endAudioBlock();
                    }
                    else
                    {
                        block.clear();
                        p.processBlock (block, midi);
                    }
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                }
            });
        std::mt19937 random (100u + (unsigned) run);
        for (int round = 0; round < rounds; ++round)
        {
            ASSERT_NO_FATAL_FAILURE (removeAllAsOneStep (p));
            ProcessorRig::pumpMessages ((int) (random() % 10));
            p.undo();
            ProcessorRig::pumpMessages ((int) (random() % 10));
        }
        running = false;
        audio.join();

        ASSERT_TRUE (settles (rig, true)) << "the hand-over still waits, or a slot still loads";
        rig.render (256, 64);
        const auto ids = playerIds (p);
        ASSERT_EQ (ids.size(), (size_t) players);
        for (size_t i = 0; i < ids.size(); ++i)
        {
            EXPECT_TRUE (slotHolds (p, ids[i], 0, &identities[i]));
            EXPECT_TRUE (enginePlays (p, ids[i], 0, identities[i]));
        }
        p.sampleAssets.waitUntilReleased();
        EXPECT_EQ (p.sampleAssets.getMemoryBudget().usedBytes(), audioBytes);
    }
}

TEST (SampleLoadHeldBlockThreads, ReleasesWhileABlockIsHeldReadNoWaitingFileAgainUntilItsRoomIsFreed)
{
    // Six players' WAV files fill the budget but for a little room, and the audio thread stays in
    // one block. The first player is removed, and FLAC and Ogg Vorbis files as long are picked into
    // six other players: each fits only once the removed audio goes, so all wait for memory. The
    // other players are removed one by one, each removal followed by a hand-over pass: their audio
    // is on its way out, not freed, so no waiting file is read again for it. A short file picked
    // meanwhile lands with the one decode it needs. Once the block ends, every waiting file is read
    // once more, and lands.
    constexpr int resident = 6, waiting = 6, frames = 100000;
    constexpr std::int64_t fileBytes = std::int64_t{ frames } * 4; // mono
    constexpr std::uint32_t firstWaiting = resident + 1, picked = resident + waiting + 1;
    TemporaryFolder folder;
    std::vector<juce::File> residentFiles;
    std::vector<FileIdentity> waitingFiles;
    for (int i = 0; i < resident; ++i)
        residentFiles.push_back (writeSampleFile (folder.file ("resident-" + juce::String (i) + ".wav"),
                                                  makeNoisyTestAudio (1, frames), 48000.0));
    for (int i = 0; i < waiting; ++i)
        waitingFiles.push_back (FileIdentity::of (
            writeSampleFile (folder.file ("waiting-" + juce::String (i) + (i % 2 == 0 ? ".flac" : ".ogg")),
                             makeNoisyTestAudio (1, frames), 48000.0)));
    const auto shortFile = FileIdentity::of (distinctSampleFile (folder, 1));

    ProcessorRig rig (SampleMemoryLimit{ resident * fileBytes + 1000 });
    auto& p = *rig.processor;
    rig.install (rackOfClipCells (resident + waiting + 1, 1));
    for (int i = 0; i < resident; ++i)
        ASSERT_TRUE (p.requestSampleLoad ((std::uint32_t) (1 + i), 0, residentFiles[(size_t) i], false));
    ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    rig.render (256, 64);

    std::array<SampleSlotView, numSamplePublications * numSampleSlots> views{};
    p.sampleAssets.buildSampleSlotViews (views); // the block that stays open
    const auto removeAsOneStep = [&p] (std::uint32_t id)
    {
        const auto edit = p.beginEdit();
        auto snapshot = p.makeUndoSnapshot();
        ASSERT_TRUE (p.removeModule (id));
        p.pushUndoSnapshot (std::move (snapshot));
    };
    const auto started = [&p] { return p.sampleAssets.getDecodeCounts().started; };

    ASSERT_NO_FATAL_FAILURE (removeAsOneStep (1));
    for (int i = 0; i < waiting; ++i)
        ASSERT_TRUE (p.requestSampleLoad (firstWaiting + (std::uint32_t) i, 0, waitingFiles[(size_t) i].file, false));
    ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    for (int i = 0; i < waiting; ++i)
        ASSERT_TRUE (isLoading (p, firstWaiting + (std::uint32_t) i, 0)) << "waiting file " << i;

    for (std::uint32_t id = 2; id <= resident; ++id)
    {
        SCOPED_TRACE (::testing::Message() << "player " << id << " removed");
        const auto before = started();
        ASSERT_NO_FATAL_FAILURE (removeAsOneStep (id));
        p.sampleAssets.updateSamplePublications();
        if (id == 4)
        {
            // Picked right after the pass: nothing is read before it.
            ASSERT_TRUE (p.requestSampleLoad (picked, 0, shortFile.file, false));
            ASSERT_TRUE (waitForDecodes (p.sampleAssets));
            EXPECT_TRUE (slotHolds (p, picked, 0, &shortFile));
            EXPECT_EQ (started() - before, 1u) << "decodes begun until the pick landed";
            continue;
        }
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        EXPECT_LE (started() - before, 1u) << "decodes begun for one release";
        for (int i = 0; i < waiting; ++i)
            EXPECT_TRUE (isLoading (p, firstWaiting + (std::uint32_t) i, 0)) << "waiting file " << i;
    }

    const auto beforeTheEnd = started();
    p.sampleAssets.endAudioBlock();
    ASSERT_TRUE (settles (rig, true)) << "the hand-over still waits, or a slot still loads";
    EXPECT_EQ (started() - beforeTheEnd, (std::uint64_t) waiting) << "each waiting file read once more";
    rig.render (256, 64);
    for (int i = 0; i < waiting; ++i)
    {
        const auto id = firstWaiting + (std::uint32_t) i;
        EXPECT_TRUE (slotHolds (p, id, 0, &waitingFiles[(size_t) i]));
        EXPECT_TRUE (enginePlays (p, id, 0, waitingFiles[(size_t) i]));
    }
    p.sampleAssets.waitUntilReleased();
    EXPECT_EQ (p.sampleAssets.getMemoryBudget().usedBytes(), waiting * fileBytes + (std::int64_t) shortFile.frames * 4);
}
