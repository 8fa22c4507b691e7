// The hand-over of decoded audio to the audio thread, played out step by step on one thread: the
// test calls the message side (publish, update) and the audio side (build the block's views, end
// the block) in turn and watches every asset's life through weak pointers. An asset must outlive
// the audio thread's last block that could read it and must be released soon after, also when no
// block runs any more.

#include "core/SampleAssetStore.h"
#include "support/AllocationGuard.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
std::shared_ptr<DecodedSampleAsset> makeAsset (int channels, int frames, double rate = 48000.0)
{
    auto asset = std::make_shared<DecodedSampleAsset>();
    asset->buffer = makeTestAudio (channels, frames);
    asset->sampleRate = rate;
    asset->overview[0] = { -(float) frames, (float) frames }; // tells assets apart
    return asset;
}

struct Bench
{
    SampleRack rack;
    std::atomic<int> waitingReports{ 0 };
    SampleAssetStore store{ rack.store, [] {}, defaultSampleMemoryLimitBytes, [this] { ++waitingReports; } };
    std::array<SampleSlotView, 512> views{};
    int viewCount = 0;

    // An audio block starts: it picks up the hand-overs and acknowledges them, and runs (may read
    // what its views show) until endBlock.
    void audioBlock() { viewCount = store.buildSampleSlotViews (views); }
    void endBlock() { store.endAudioBlock(); }

    const SampleSlotView* view (std::uint32_t moduleId, int slot) const
    {
        for (int i = 0; i < viewCount; ++i)
            if (views[(size_t) i].moduleId == moduleId && views[(size_t) i].slot == slot)
                return &views[(size_t) i];
        return nullptr;
    }

    // Whether the asset is gone, once the release thread has freed what the store let go of.
    bool freed (const std::weak_ptr<const DecodedSampleAsset>& asset)
    {
        store.waitUntilReleased();
        return asset.expired();
    }

    const float* played (std::uint32_t moduleId, int slot) const
    {
        const auto* v = view (moduleId, slot);
        return v != nullptr ? v->left : nullptr;
    }

    void removeFromRack (std::uint32_t moduleId)
    {
        auto state = rack.store.copyState();
        std::erase_if (state.placements, [moduleId] (auto& p) { return p.id == moduleId; });
        rack.store.replaceState (state);
    }
};
} // namespace

TEST (SampleAssetPublication, AnAssetIsReleasedOnlyAfterTheAudioThreadAcknowledgedANewerOne)
{
    Bench bench;
    const auto id = bench.rack.clipCell;
    auto a = makeAsset (2, 100), b = makeAsset (2, 200), c = makeAsset (1, 300), d = makeAsset (1, 400);
    const float *dataA = a->buffer.getReadPointer (0), *dataB = b->buffer.getReadPointer (0),
                *dataC = c->buffer.getReadPointer (0), *dataD = d->buffer.getReadPointer (0);
    std::weak_ptr<const DecodedSampleAsset> weakA = a, weakB = b, weakC = c, weakD = d;

    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, std::move (a)));
    bench.audioBlock();
    ASSERT_EQ (bench.viewCount, 8);
    EXPECT_EQ (bench.played (id, 0), dataA);
    EXPECT_EQ (bench.view (id, 0)->generation, 1u);

    // B is handed over at once (A's hand-over was taken), but A stays while the audio thread
    // has not yet switched.
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, std::move (b)));
    bench.store.updateSamplePublications();
    EXPECT_FALSE (bench.freed (weakA));
    bench.audioBlock();
    EXPECT_EQ (bench.played (id, 0), dataB);
    EXPECT_EQ (bench.view (id, 0)->generation, 2u);
    EXPECT_FALSE (bench.freed (weakA)) << "released only by the message side's next pass";
    bench.store.updateSamplePublications();
    EXPECT_TRUE (bench.freed (weakA));

    // C and D before the next block: C is handed over, D waits for C's acknowledgement.
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, std::move (c)));
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, std::move (d)));
    bench.audioBlock();
    EXPECT_EQ (bench.played (id, 0), dataC);
    EXPECT_EQ (bench.view (id, 0)->generation, 3u);
    EXPECT_FALSE (bench.freed (weakB));
    bench.store.updateSamplePublications(); // takes C's acknowledgement, hands D over
    EXPECT_TRUE (bench.freed (weakB));
    EXPECT_FALSE (bench.freed (weakC)) << "the audio thread still plays C";
    bench.audioBlock();
    EXPECT_EQ (bench.played (id, 0), dataD);
    EXPECT_EQ (bench.view (id, 0)->generation, 4u);
    bench.store.updateSamplePublications();
    EXPECT_TRUE (bench.freed (weakC));
    EXPECT_FALSE (bench.freed (weakD));

    // An unchanged slot keeps its view and generation from block to block.
    bench.audioBlock();
    EXPECT_EQ (bench.played (id, 0), dataD);
    EXPECT_EQ (bench.view (id, 0)->generation, 4u);
}

TEST (SampleAssetPublication, OfAssetsQueuedWhileTheAudioThreadIsBehindOnlyTheLatestIsHandedOver)
{
    Bench bench;
    const auto id = bench.rack.sliceHarbor;
    bench.audioBlock(); // a block runs throughout, so hand-overs wait for its acknowledgements
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, makeAsset (1, 10))); // handed over, not yet taken
    std::weak_ptr<const DecodedSampleAsset> skipped;
    {
        auto middle = makeAsset (1, 20);
        skipped = middle;
        ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, middle));
    }
    auto last = makeAsset (1, 30);
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, last));
    EXPECT_TRUE (bench.freed (skipped)) << "replaced before it was handed over";

    bench.audioBlock();
    EXPECT_EQ (bench.view (id, 0)->frames, 10u);
    bench.store.updateSamplePublications();
    bench.audioBlock();
    EXPECT_EQ (bench.view (id, 0)->frames, 30u);
    EXPECT_EQ (bench.view (id, 0)->generation, 2u);
}

TEST (SampleAssetPublication, ClearingASlotSilencesItWithTheNextBlock)
{
    Bench bench;
    const auto id = bench.rack.hitConstellation;
    auto first = makeAsset (2, 100);
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 5, first));
    bench.audioBlock();
    auto second = makeAsset (2, 200);
    std::weak_ptr<const DecodedSampleAsset> weakSecond = second;
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 5, std::move (second))); // handed over, not yet taken

    // Cleared before the audio thread even took the second asset: the next block plays nothing.
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 5, nullptr));
    bench.audioBlock();
    ASSERT_NE (bench.view (id, 5), nullptr);
    EXPECT_EQ (bench.played (id, 5), nullptr);
    EXPECT_FALSE (bench.freed (weakSecond)) << "the audio thread has just taken it";

    bench.store.updateSamplePublications(); // the empty hand-over
    bench.audioBlock();
    EXPECT_EQ (bench.played (id, 5), nullptr);
    bench.store.updateSamplePublications();
    EXPECT_TRUE (bench.freed (weakSecond));

    SampleOverview overview;
    EXPECT_FALSE (bench.store.getSampleOverview (id, 5, overview));

    // A new asset plays again.
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 5, makeAsset (1, 50)));
    bench.audioBlock();
    EXPECT_EQ (bench.view (id, 5)->frames, 50u);
}

TEST (SampleAssetPublication, ViewsDescribeTheAssetOrNothing)
{
    Bench bench;
    const auto id = bench.rack.hitConstellation;
    auto mono = makeAsset (1, 64, 22050.0);
    auto stereo = makeAsset (2, 2, 96000.0);
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, mono));
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 1, stereo));
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 2, makeAsset (1, 1)));
    bench.audioBlock();
    ASSERT_EQ (bench.viewCount, 8);

    const auto* monoView = bench.view (id, 0);
    EXPECT_EQ (monoView->left, mono->buffer.getReadPointer (0));
    EXPECT_EQ (monoView->right, monoView->left);
    EXPECT_EQ (monoView->channels, 1);
    EXPECT_EQ (monoView->frames, 64u);
    EXPECT_EQ (monoView->sampleRate, 22050.0);
    EXPECT_EQ (monoView->generation, 1u);

    const auto* stereoView = bench.view (id, 1);
    EXPECT_EQ (stereoView->right, stereo->buffer.getReadPointer (1));
    EXPECT_EQ (stereoView->channels, 2);
    EXPECT_EQ (stereoView->frames, 2u);

    // One frame is not enough to play; empty slots show nothing.
    for (int slot : { 2, 3, 7 })
    {
        const auto* v = bench.view (id, slot);
        ASSERT_NE (v, nullptr) << slot;
        EXPECT_EQ (v->moduleId, id);
        EXPECT_EQ (v->left, nullptr) << slot;
        EXPECT_EQ (v->right, nullptr) << slot;
        EXPECT_EQ (v->frames, 0u) << slot;
        EXPECT_EQ (v->sampleRate, 0.0) << slot;
        EXPECT_EQ (v->generation, 0u) << slot;
        EXPECT_EQ (v->channels, 0) << slot;
    }

    // Views come eight per module in the order the modules took their entries.
    ASSERT_TRUE (bench.store.publishSampleAsset (bench.rack.clipCell, 4, makeAsset (1, 10)));
    bench.audioBlock();
    ASSERT_EQ (bench.viewCount, 16);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (bench.views[(size_t) i].moduleId, i < 8 ? id : bench.rack.clipCell) << i;
        EXPECT_EQ (bench.views[(size_t) i].slot, i % 8) << i;
    }
}

TEST (SampleAssetPublication, PublishingRefusesWhatTheRackLacks)
{
    Bench bench;
    EXPECT_FALSE (bench.store.publishSampleAsset (bench.rack.clipCell, 8, makeAsset (1, 10)));
    EXPECT_FALSE (bench.store.publishSampleAsset (bench.rack.clipCell, -1, makeAsset (1, 10)));
    EXPECT_FALSE (bench.store.publishSampleAsset (999, 0, makeAsset (1, 10)));
    EXPECT_TRUE (bench.store.publishSampleAsset (bench.rack.clipCell, 0, nullptr)) << "nothing to clear";
    bench.audioBlock();
    EXPECT_EQ (bench.viewCount, 0) << "clearing a slot takes no entry";
}

TEST (SampleAssetPublication, ARemovedModulesEntryIsFreedOnlyAfterTheAudioThreadLetGo)
{
    Bench bench;
    const auto id = bench.rack.clipCell;
    auto asset = makeAsset (2, 100);
    std::weak_ptr<const DecodedSampleAsset> weak = asset;
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, std::move (asset)));
    bench.audioBlock();

    bench.removeFromRack (id);
    bench.store.retireModulesMissingFrom (bench.rack.store.copyState());
    SampleOverview overview;
    EXPECT_FALSE (bench.store.getSampleOverview (id, 0, overview));
    for (int i = 0; i < 5; ++i)
        bench.store.updateSamplePublications();
    EXPECT_FALSE (bench.freed (weak)) << "no audio block has taken the empty hand-overs yet";

    bench.audioBlock();
    EXPECT_EQ (bench.viewCount, 8) << "still in use during that block";
    EXPECT_EQ (bench.played (id, 0), nullptr);
    bench.store.updateSamplePublications();
    EXPECT_TRUE (bench.freed (weak));
    bench.audioBlock();
    EXPECT_EQ (bench.viewCount, 0) << "the entry is free";

    // The free entry serves another module.
    ASSERT_TRUE (bench.store.publishSampleAsset (bench.rack.sliceHarbor, 0, makeAsset (1, 10)));
    bench.audioBlock();
    ASSERT_EQ (bench.viewCount, 8);
    EXPECT_EQ (bench.view (bench.rack.sliceHarbor, 0)->frames, 10u);
}

TEST (SampleAssetPublication, ARackReplacementKeepsASlotOnlyWhileItNamesTheSameFile)
{
    struct Case
    {
        const char* name;
        bool sameDocument;
        void (*change) (ModulePlacement&);
        bool keeps;
    };
    const Case cases[] = {
        { "nothing changed", true, [] (ModulePlacement&) {}, true },
        { "only the name changed", true, [] (ModulePlacement& p) { p.samples[2].name = "renamed.wav"; }, true },
        { "another slot changed", true, [] (ModulePlacement& p) { p.samples[3].location = "/x.wav"; }, true },
        { "the hash changed", true,
          [] (ModulePlacement& p) { p.samples[2].hash = juce::String::repeatedString ("b", 64); }, false },
        { "the location changed", true, [] (ModulePlacement& p) { p.samples[2].location = "/moved.wav"; }, false },
        { "the storage changed", true, [] (ModulePlacement& p) { p.samples[2].storage = 1; }, false },
        { "the type changed", true, [] (ModulePlacement& p) { p.type = ModuleType::sliceHarbor; }, false },
        { "a new document naming the same file", false, [] (ModulePlacement&) {}, true },
        { "a new document with an empty slot", false, [] (ModulePlacement& p) { p.samples[2] = {}; }, false },
    };
    for (auto& c : cases)
    {
        Bench bench;
        const auto id = bench.rack.clipCell;
        SampleAssetReference reference;
        reference.location = "/samples/kick.wav";
        reference.hash = juce::String::repeatedString ("a", 64);
        reference.name = "kick.wav";
        ASSERT_TRUE (bench.rack.store.setSampleSlot (id, 2, reference));
        ASSERT_TRUE (bench.store.publishSampleAsset (id, 2, makeAsset (1, 100)));
        bench.audioBlock();

        const auto previous = bench.rack.store.copyState();
        auto current = previous;
        c.change (*current.findPlacement (id));
        bench.store.clearSlotsChangedBetween (previous, current, c.sameDocument);
        bench.audioBlock();
        EXPECT_EQ (bench.played (id, 2) != nullptr, c.keeps) << c.name;
        SampleOverview overview;
        EXPECT_EQ (bench.store.getSampleOverview (id, 2, overview), c.keeps) << c.name;
    }
}

TEST (SampleAssetPublication, OverviewComesFromTheLatestAsset)
{
    Bench bench;
    const auto id = bench.rack.clipCell;
    SampleOverview overview;
    EXPECT_FALSE (bench.store.getSampleOverview (id, 0, overview));
    EXPECT_FALSE (bench.store.getSampleOverview (id, 8, overview));

    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, makeAsset (1, 100)));
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, makeAsset (1, 300))); // waits for the audio thread
    ASSERT_TRUE (bench.store.getSampleOverview (id, 0, overview));
    EXPECT_EQ (overview[0], (SampleOverviewPair{ -300.0f, 300.0f }));
    EXPECT_FALSE (bench.store.getSampleOverview (id, 1, overview));
}

TEST (SampleAssetPublication, TheAudioSideNeitherAllocatesNorBlocks)
{
    Bench bench;
    ASSERT_TRUE (bench.store.publishSampleAsset (bench.rack.clipCell, 0, makeAsset (2, 100)));
    ASSERT_TRUE (bench.store.publishSampleAsset (bench.rack.hitConstellation, 7, makeAsset (1, 100)));
    bench.audioBlock();
    ASSERT_TRUE (bench.store.publishSampleAsset (bench.rack.clipCell, 0, makeAsset (1, 50))); // a new hand-over
    ASSERT_TRUE (bench.store.publishSampleAsset (bench.rack.hitConstellation, 7, nullptr));   // a clearing

    AllocationGuard guard;
    bench.audioBlock();
    bench.endBlock();
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.deallocations(), 0);
    EXPECT_EQ (guard.blockingCalls(), 0);
    EXPECT_EQ (bench.view (bench.rack.clipCell, 0)->frames, 50u);
    EXPECT_EQ (bench.played (bench.rack.hitConstellation, 7), nullptr);
}

TEST (SampleAssetPublication, BetweenBlocksReleasedAudioGoesWithoutAnAcknowledgement)
{
    // No block runs (none has started yet, or the host stopped calling): nothing reads the old
    // asset, and the next block takes the newest hand-over before it reads, so the old one goes
    // with the next pass.
    Bench bench;
    const auto id = bench.rack.clipCell;
    auto a = makeAsset (2, 100), b = makeAsset (1, 200);
    std::weak_ptr<const DecodedSampleAsset> weakA = a, weakB = b;
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, std::move (a)));
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, std::move (b)));
    EXPECT_FALSE (bench.freed (weakA)) << "kept through the pass that handed B over";
    EXPECT_FALSE (bench.store.updateSamplePublications()) << "A went; nothing waits";
    EXPECT_TRUE (bench.freed (weakA));

    // The first block plays B and leaves; clearing the slot then lets B go without another block.
    bench.audioBlock();
    EXPECT_EQ (bench.view (id, 0)->frames, 200u);
    EXPECT_EQ (bench.view (id, 0)->generation, 2u);
    bench.endBlock();
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, nullptr));
    EXPECT_FALSE (bench.freed (weakB));
    bench.store.updateSamplePublications();
    EXPECT_TRUE (bench.freed (weakB));

    // A block that has started and not ended may still read its asset: it stays until that block
    // ends or a later block acknowledges something newer.
    auto c = makeAsset (1, 300), d = makeAsset (1, 400);
    std::weak_ptr<const DecodedSampleAsset> weakC = c;
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, std::move (c)));
    bench.audioBlock();
    EXPECT_EQ (bench.view (id, 0)->frames, 300u);
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, std::move (d)));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (bench.store.updateSamplePublications());
    EXPECT_FALSE (bench.freed (weakC)) << "the running block reads it";
    bench.endBlock();
    EXPECT_FALSE (bench.store.updateSamplePublications());
    EXPECT_TRUE (bench.freed (weakC));
    bench.audioBlock();
    EXPECT_EQ (bench.view (id, 0)->frames, 400u);
    EXPECT_EQ (bench.view (id, 0)->generation, 5u);
}

TEST (SampleAssetPublication, BetweenBlocksARemovedModulesEntryGoesOnceItsEmptyHandOversWentOut)
{
    // With no block running, a removed module's entry, its empty hand-overs made, goes with the next
    // pass: a suspended host may not run a block for hours, and the table's room must not run out
    // meanwhile. The engine keeps a module's binding from block to block until a view replaces it,
    // so the next block is told to let go of the bindings no view names.
    for (const bool moduleComesBack : { false, true })
    {
        SCOPED_TRACE (moduleComesBack ? "the module comes back" : "the module stays removed");
        Bench bench;
        const auto id = bench.rack.clipCell;
        auto asset = makeAsset (2, 100);
        std::weak_ptr<const DecodedSampleAsset> weak = asset;
        ASSERT_TRUE (bench.store.publishSampleAsset (id, 3, std::move (asset)));
        bench.audioBlock();
        bench.endBlock();
        EXPECT_FALSE (bench.store.takeEntriesFreedUnseen());

        const auto withModule = bench.rack.store.copyState();
        bench.removeFromRack (id);
        const int reports = bench.waitingReports.load();
        bench.store.retireModulesMissingFrom (bench.rack.store.copyState());
        EXPECT_GT (bench.waitingReports.load(), reports) << "the entry asks for a pass";
        EXPECT_FALSE (bench.store.updateSamplePublications()) << "which frees it";
        EXPECT_TRUE (bench.freed (weak));
        if (moduleComesBack)
        {
            bench.rack.store.replaceState (withModule);
            ASSERT_TRUE (bench.store.publishSampleAsset (id, 3, makeAsset (1, 50)));
        }

        bench.audioBlock();
        ASSERT_EQ (bench.viewCount, moduleComesBack ? 8 : 0);
        EXPECT_TRUE (bench.store.takeEntriesFreedUnseen()) << "the block lets go of bindings without views";
        bench.endBlock();
        if (moduleComesBack)
        {
            EXPECT_EQ (bench.view (id, 3)->frames, 50u);
            for (int k = 0; k < numSampleSlots; ++k)
            {
                if (k != 3)
                {
                    EXPECT_EQ (bench.played (id, k), nullptr) << "slot " << k;
                }
            }
        }
        bench.audioBlock();
        EXPECT_FALSE (bench.store.takeEntriesFreedUnseen()) << "once";
        bench.endBlock();
    }
}

TEST (SampleAssetPublication, WhileABlockRunsARemovedModulesEntryWaitsForItsAcknowledgement)
{
    Bench bench;
    const auto id = bench.rack.clipCell;
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, makeAsset (2, 100)));
    bench.audioBlock(); // and it goes on running
    bench.removeFromRack (id);
    bench.store.retireModulesMissingFrom (bench.rack.store.copyState());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (bench.store.updateSamplePublications()) << "the running block may still read the entry";
    bench.endBlock();
    bench.audioBlock();
    EXPECT_EQ (bench.viewCount, 8) << "this block takes the empty hand-overs";
    EXPECT_FALSE (bench.store.takeEntriesFreedUnseen());
    EXPECT_FALSE (bench.store.updateSamplePublications());
    bench.endBlock();
    bench.audioBlock();
    EXPECT_EQ (bench.viewCount, 0);
    EXPECT_FALSE (bench.store.takeEntriesFreedUnseen()) << "a block took them: no binding is left";
}

TEST (SampleAssetPublication, RemovingAndBringingBackModulesWithoutBlocksNeverRunsOutOfEntries)
{
    // More removals than the table has entries, each module back with new audio before any block:
    // every publication lands, and the first block plays the newest audio of each, and nothing else.
    Bench bench;
    const std::uint32_t ids[] = { bench.rack.clipCell, bench.rack.sliceHarbor };
    const auto withModules = bench.rack.store.copyState();
    for (int cycle = 0; cycle < 3 * numSamplePublications; ++cycle)
    {
        SCOPED_TRACE (cycle);
        for (const auto id : ids)
            ASSERT_TRUE (bench.store.publishSampleAsset (id, cycle % numSampleSlots, makeAsset (1, 10 + cycle)));
        bench.removeFromRack (ids[0]);
        bench.removeFromRack (ids[1]);
        bench.store.retireModulesMissingFrom (bench.rack.store.copyState());
        bench.rack.store.replaceState (withModules);
    }
    const int last = 3 * numSamplePublications - 1;
    for (const auto id : ids)
        ASSERT_TRUE (bench.store.publishSampleAsset (id, last % numSampleSlots, makeAsset (1, 10 + last)));
    bench.audioBlock();
    for (const auto id : ids)
        for (int k = 0; k < numSampleSlots; ++k)
        {
            const auto* v = bench.view (id, k);
            ASSERT_NE (v, nullptr);
            EXPECT_EQ (v->frames, k == last % numSampleSlots ? 10u + last : 0u) << "module " << id << " slot " << k;
        }
    bench.endBlock();
}

// While one block runs, the clip-cell is given audio, removed and brought back until every entry
// is a removed module's, each waiting for that block to end.
void fillTheTableWithRetiringEntries (Bench& bench)
{
    const auto id = bench.rack.clipCell;
    const auto withModules = bench.rack.store.copyState();
    bench.audioBlock();
    for (int i = 0; i < numSamplePublications; ++i)
    {
        ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, makeAsset (1, 10)));
        bench.removeFromRack (id);
        bench.store.retireModulesMissingFrom (bench.rack.store.copyState());
        bench.rack.store.replaceState (withModules);
    }
}

TEST (SampleAssetPublication, AudioThatFindsEveryEntryTakenWaitsForTheFirstThatFrees)
{
    Bench bench;
    const auto clip = bench.rack.clipCell, slice = bench.rack.sliceHarbor;
    ASSERT_NO_FATAL_FAILURE (fillTheTableWithRetiringEntries (bench));

    auto asset = makeAsset (2, 100);
    std::weak_ptr<const DecodedSampleAsset> weak = asset;
    const int reports = bench.waitingReports.load();
    EXPECT_TRUE (bench.store.publishSampleAsset (clip, 2, std::move (asset))) << "it waits; it does not fail";
    EXPECT_TRUE (bench.store.publishSampleAsset (slice, 0, makeAsset (1, 20)));
    EXPECT_GT (bench.waitingReports.load(), reports) << "the wait asks for passes";
    EXPECT_TRUE (bench.store.isWaitingForRoom (clip, 2));
    EXPECT_FALSE (bench.store.isWaitingForRoom (clip, 1)) << "only the slot given audio";
    SampleOverview overview;
    EXPECT_TRUE (bench.store.getSampleOverview (clip, 2, overview)) << "the slot's audio, not yet played";
    const auto shown = bench.store.getSampleRequest (clip, 2);
    ASSERT_TRUE (shown.has_value());
    EXPECT_EQ (shown->status, SampleLoadStatus::loading);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (bench.store.updateSamplePublications()) << "the running block holds every entry";
    EXPECT_FALSE (bench.freed (weak));

    // The block ends: the removed modules' entries go, and the waiting modules take them in the
    // order they came, their audio handed over by the passes that follow.
    bench.endBlock();
    for (int i = 0; i < 4 && bench.store.updateSamplePublications(); ++i)
        ;
    EXPECT_FALSE (bench.store.updateSamplePublications()) << "nothing waits any more";
    EXPECT_FALSE (bench.store.isWaitingForRoom (clip, 2));
    bench.audioBlock();
    EXPECT_EQ (bench.viewCount, 16) << "two entries, nothing else";
    ASSERT_NE (bench.view (clip, 2), nullptr);
    EXPECT_EQ (bench.view (clip, 2)->frames, 100u);
    EXPECT_EQ (bench.view (slice, 0)->frames, 20u);
    EXPECT_EQ (bench.played (clip, 0), nullptr) << "the entry starts empty";
    bench.endBlock();
}

TEST (SampleAssetPublication, WaitingAudioFollowsTheRackAsAnEntrysWould)
{
    struct Case
    {
        const char* name;
        std::function<void (Bench&)> change;
        bool slotKeepsItsAudio;
    };
    const auto clip = SampleRack().clipCell;
    const Case cases[] = {
        { "the slot cleared", [&] (Bench& b) { b.store.publishSampleAsset (clip, 2, nullptr); }, false },
        { "another slot cleared", [&] (Bench& b) { b.store.publishSampleAsset (clip, 5, nullptr); }, true },
        { "the module removed",
          [&] (Bench& b)
          {
              const auto withModules = b.rack.store.copyState();
              b.removeFromRack (clip);
              b.store.retireModulesMissingFrom (b.rack.store.copyState());
              b.rack.store.replaceState (withModules);
          },
          false },
        { "a rack replacement naming another file",
          [&] (Bench& b)
          {
              const auto previous = b.rack.store.copyState();
              auto current = previous;
              current.findPlacement (clip)->samples[2].location = "/other.wav";
              b.store.clearSlotsChangedBetween (previous, current, true);
          },
          false },
        { "a rack replacement naming the same file",
          [&] (Bench& b)
          {
              const auto rack = b.rack.store.copyState();
              b.store.clearSlotsChangedBetween (rack, rack, true);
          },
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bench bench;
        ASSERT_NO_FATAL_FAILURE (fillTheTableWithRetiringEntries (bench));
        auto asset = makeAsset (2, 100);
        std::weak_ptr<const DecodedSampleAsset> weak = asset;
        ASSERT_TRUE (bench.store.publishSampleAsset (clip, 2, std::move (asset)));
        c.change (bench);
        EXPECT_EQ (bench.store.isWaitingForRoom (clip, 2), c.slotKeepsItsAudio);
        EXPECT_EQ (bench.freed (weak), ! c.slotKeepsItsAudio) << "let go of at once";

        bench.endBlock();
        for (int i = 0; i < 4 && bench.store.updateSamplePublications(); ++i)
            ;
        bench.audioBlock();
        EXPECT_EQ (bench.played (clip, 2) != nullptr, c.slotKeepsItsAudio);
        bench.endBlock();
    }
}

TEST (SampleAssetPublication, EveryChangeThatLeavesSomethingWaitingSaysSo)
{
    Bench bench;
    const auto id = bench.rack.hitConstellation;
    bench.audioBlock(); // a block runs throughout, so nothing goes without an acknowledgement

    // A first asset in an empty slot leaves nothing to release.
    ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, makeAsset (1, 10)));
    EXPECT_EQ (bench.waitingReports.load(), 0);
    EXPECT_FALSE (bench.store.updateSamplePublications());

    struct Step
    {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        { "a replacement", [&] { bench.store.publishSampleAsset (id, 0, makeAsset (1, 20)); } },
        { "a clearing", [&] { bench.store.publishSampleAsset (id, 0, nullptr); } },
        { "a rack replacement that empties a slot",
          [&]
          {
              bench.store.publishSampleAsset (id, 1, makeAsset (1, 30));
              bench.audioBlock();
              bench.store.updateSamplePublications();
              const auto previous = bench.rack.store.copyState();
              auto current = previous;
              current.findPlacement (id)->samples[1].location = "/other.wav";
              bench.store.clearSlotsChangedBetween (previous, current, true);
          } },
        { "a removed module holding audio",
          [&]
          {
              bench.store.publishSampleAsset (id, 2, makeAsset (1, 40));
              bench.audioBlock();
              bench.store.updateSamplePublications();
              bench.removeFromRack (id);
              bench.store.retireModulesMissingFrom (bench.rack.store.copyState());
          } },
    };
    for (const auto& step : steps)
    {
        const int before = bench.waitingReports.load();
        step.change();
        EXPECT_GT (bench.waitingReports.load(), before) << step.name;
        EXPECT_TRUE (bench.store.updateSamplePublications()) << step.name;
        bench.audioBlock();
        bench.store.updateSamplePublications();
        bench.audioBlock();
        EXPECT_FALSE (bench.store.updateSamplePublications()) << step.name << ": all taken and released";
    }
}

TEST (SampleAssetPublication, HandOverIsSafeWhileAnAudioThreadRuns)
{
    // A real second thread runs blocks as fast as it can, pausing now and then as a host between
    // blocks does, and reads every sample of what each block is given, while this thread
    // publishes, clears and updates; a freed asset would be read after release (caught by
    // sanitizers, and usually by the checksum below).
    Bench bench;
    const auto id = bench.rack.clipCell;
    std::atomic<bool> running{ true };
    std::atomic<double> checksum{ 0.0 };
    std::thread audio (
        [&]
        {
            std::array<SampleSlotView, 512> views{};
            double sum = 0.0;
            for (int block = 0; running.load(); ++block)
            {
                const int count = bench.store.buildSampleSlotViews (views);
                for (int i = 0; i < count; ++i)
                    for (std::uint64_t f = 0; f < views[(size_t) i].frames; ++f)
                        sum += views[(size_t) i].left[f] + views[(size_t) i].right[f];
                bench.store.endAudioBlock();
                if (block % 16 == 0)
                    std::this_thread::yield();
            }
            checksum = sum;
        });
    for (int round = 0; round < 2000; ++round)
    {
        bench.store.publishSampleAsset (id, round % 8, round % 5 == 4 ? nullptr : makeAsset (1 + round % 2, 256));
        bench.store.updateSamplePublications();
    }
    running = false;
    audio.join();
    EXPECT_TRUE (std::isfinite (checksum.load()));
}

TEST (SampleAssetPublication, WaitingForRoomIsSafeWhileAnAudioThreadRuns)
{
    // A real audio thread runs blocks and reads every sample it is given. Now and then the test
    // keeps it inside a block while the players are removed and brought back with new audio until
    // every entry is taken and audio waits for room; then lets it go and goes on changing things
    // while the waiting audio takes the entries that free.
    Bench bench;
    const std::uint32_t ids[] = { bench.rack.clipCell, bench.rack.sliceHarbor, bench.rack.hitConstellation };
    const auto withModules = bench.rack.store.copyState();
    std::atomic<bool> running{ true }, holdNextBlock{ false }, holding{ false };
    std::atomic<double> checksum{ 0.0 };
    std::thread audio (
        [&]
        {
            std::array<SampleSlotView, 512> views{};
            double sum = 0.0;
            const auto read = [&] (int count)
            {
                for (int i = 0; i < count; ++i)
                    for (std::uint64_t f = 0; f < views[(size_t) i].frames; ++f)
                        sum += views[(size_t) i].left[f] + views[(size_t) i].right[f];
            };
            while (running.load())
            {
                const int count = bench.store.buildSampleSlotViews (views);
                read (count);
                if (holdNextBlock.exchange (false))
                {
                    holding = true;
                    while (holding.load())
                        std::this_thread::sleep_for (std::chrono::microseconds (100));
                    read (count); // still this block's audio
                }
                bench.store.endAudioBlock();
                std::this_thread::yield();
            }
            checksum = sum;
        });

    // True when audio waited for room.
    const auto changeEverything = [&] (int round)
    {
        bool waits = false;
        for (const auto id : ids)
        {
            const int slot = round % numSampleSlots;
            bench.store.publishSampleAsset (id, slot, makeAsset (1 + round % 2, 64 + round));
            waits = waits || bench.store.isWaitingForRoom (id, slot);
        }
        for (const auto id : ids)
            bench.removeFromRack (id);
        bench.store.retireModulesMissingFrom (bench.rack.store.copyState());
        bench.rack.store.replaceState (withModules);
        bench.store.updateSamplePublications();
        return waits;
    };
    int round = 0;
    for (int hold = 0; hold < 10; ++hold)
    {
        holdNextBlock = true;
        while (! holding.load())
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        bool waited = false;
        for (int i = 0; i < numSamplePublications / 3 + 2; ++i)
            waited = changeEverything (round++) || waited;
        EXPECT_TRUE (waited) << "hold " << hold << ": the held block kept every entry";
        holding = false;
        for (int i = 0; i < 50; ++i)
            changeEverything (round++);
    }
    for (const auto id : ids)
        ASSERT_TRUE (bench.store.publishSampleAsset (id, 0, makeAsset (1, 999)));
    running = false;
    audio.join();
    EXPECT_TRUE (std::isfinite (checksum.load()));

    // With no block running, the passes hand everything over.
    for (int i = 0; i < 8 && bench.store.updateSamplePublications(); ++i)
        ;
    bench.audioBlock();
    for (const auto id : ids)
    {
        ASSERT_NE (bench.view (id, 0), nullptr) << "module " << id;
        EXPECT_EQ (bench.view (id, 0)->frames, 999u) << "module " << id;
    }
    bench.endBlock();
}
