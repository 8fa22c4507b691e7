// Sample load requests through the real decode thread: the status and message of every outcome,
// what a ready load stores in the rack, relinking by identity, results that are no longer
// current, and shut-down. A gate holds the decode thread where a test needs jobs to wait.

#include "core/SampleAssetStore.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr const char* knownDigest = "c42052a700f992d93bcfa6611f57b61ade665f023cfecee129d552383e420134";

struct Bench
{
    explicit Bench (std::int64_t memoryLimit = defaultSampleMemoryLimitBytes)
        : store (
              rack.store, [this] { ++rackChanges; }, memoryLimit)
    {
    }

    SampleRack rack;
    std::atomic<int> rackChanges{ 0 };
    SampleAssetStore store;
    TemporaryFolder folder;

    juce::File knownFile (const char* name = "known.wav") const
    {
        const auto file = folder.file (name);
        writeBytes (file, makePcm16WavBytes (8000, { 0, 1000, -1000, 0, 500 }));
        return file;
    }

    juce::File wav (const char* name, int channels, double rate, int frames) const
    {
        return writeSampleFile (folder.file (name), makeTestAudio (channels, frames), rate);
    }

    // Requests and waits for the job; the action runs while the decode thread is held.
    bool load (std::uint32_t moduleId, int slot, const juce::File& file, bool verify = false,
               const std::function<void()>& whileQueued = {})
    {
        bool queued;
        {
            DecodeGate gate (store);
            queued = store.requestSampleLoad (moduleId, slot, file, verify);
            if (whileQueued)
                whileQueued();
        }
        EXPECT_TRUE (waitForDecodes (store));
        return queued;
    }

    // The open block ends, and passes run with the decodes they queue until nothing waits and the
    // slot no longer loads.
    void endBlockAndSettle (std::uint32_t moduleId, int slot)
    {
        store.endAudioBlock();
        for (int pass = 0; pass < 100; ++pass)
        {
            const bool waits = store.updateSamplePublications();
            ASSERT_TRUE (waitForDecodes (store));
            if (! waits && ! store.isLoading (moduleId, slot))
                break;
            juce::Thread::sleep (1);
        }
    }

    // The asset the audio thread would play in that slot, after one audio block.
    const float* playedData (std::uint32_t moduleId, int slot)
    {
        std::array<SampleSlotView, 512> views{};
        const int count = store.buildSampleSlotViews (views);
        for (int i = 0; i < count; ++i)
            if (views[(size_t) i].moduleId == moduleId && views[(size_t) i].slot == slot)
                return views[(size_t) i].left;
        return nullptr;
    }
};
} // namespace

TEST (SampleAssetStore, EveryRequestEndsWithItsStatusAndMessage)
{
    enum Module
    {
        clip,
        slice,
        hits,
        vco,
        absent
    };
    struct Case
    {
        const char* name;
        Module module;
        int slot;
        std::function<juce::File (Bench&)> file;
        bool verify;
        bool queued;
        std::optional<SampleLoadStatus> status; // none: no request was made
        const char* message;
    };
    const auto good = [] (Bench& b) { return b.wav ("good.wav", 2, 48000.0, 500); };
    const Case cases[] = {
        { "slot 8", clip, 8, good, false, false, std::nullopt, "" },
        { "slot -1", clip, -1, good, false, false, std::nullopt, "" },
        { "a vco", vco, 0, good, false, false, std::nullopt, "" },
        { "a module the rack lacks", absent, 0, good, false, false, std::nullopt, "" },
        { "verification of a slot with no stored hash", clip, 0, good, true, false, std::nullopt, "" },
        { "no path", clip, 0, [] (Bench&) { return juce::File(); }, false, false, SampleLoadStatus::missing,
          "Sample file is missing or unavailable." },
        { "a path that names nothing", slice, 1, [] (Bench& b) { return b.folder.file ("gone.wav"); }, false, false,
          SampleLoadStatus::missing, "Sample file is missing or unavailable." },
        { "a folder", hits, 2, [] (Bench& b) { return b.folder.path(); }, false, false, SampleLoadStatus::missing,
          "Sample file is missing or unavailable." },
        { "an empty file", clip, 0,
          [] (Bench& b)
          {
              writeBytes (b.folder.file ("empty.wav"), {});
              return b.folder.file ("empty.wav");
          },
          false, true, SampleLoadStatus::failed, "Encoded sample file is empty or exceeds the configured limit" },
        { "a damaged file", clip, 0,
          [] (Bench& b)
          {
              writeBytes (b.folder.file ("damaged.flac"), { 'f', 'L', 'a', 'C', 0, 0, 0, 7 });
              return b.folder.file ("damaged.flac");
          },
          false, true, SampleLoadStatus::failed, "Sample format is unsupported or the file is damaged" },
        { "three channels", slice, 0, [] (Bench& b) { return b.wav ("three.wav", 3, 48000.0, 100); }, false, true,
          SampleLoadStatus::failed, "Only bounded mono or stereo samples are supported" },
        { "2,000 Hz", hits, 3, [] (Bench& b) { return b.wav ("low.wav", 1, 2000.0, 100); }, false, true,
          SampleLoadStatus::failed, "Sample rate is outside the supported range" },
        { "a stereo file", clip, 0, good, false, true, SampleLoadStatus::ready, "" },
        { "a one-frame file", hits, 7, [] (Bench& b) { return b.wav ("one.wav", 1, 48000.0, 1); }, false, true,
          SampleLoadStatus::ready, "" },
        { "a mono AIFF in the last slot", slice, 7, [] (Bench& b) { return b.wav ("mono.aiff", 1, 22050.0, 300); },
          false, true, SampleLoadStatus::ready, "" },
    };

    for (auto& c : cases)
    {
        Bench bench;
        const std::uint32_t ids[] = { bench.rack.clipCell, bench.rack.sliceHarbor, bench.rack.hitConstellation,
                                      bench.rack.vco, 999 };
        const auto moduleId = ids[c.module];
        const auto revision = bench.rack.store.getRevision();

        EXPECT_EQ (bench.load (moduleId, c.slot, c.file (bench), c.verify), c.queued) << c.name;
        const auto request = bench.store.getSampleRequest (moduleId, c.slot);
        ASSERT_EQ (request.has_value(), c.status.has_value()) << c.name;
        if (! request)
        {
            EXPECT_TRUE (bench.store.getSampleRequests().empty()) << c.name;
            continue;
        }
        EXPECT_EQ (request->status, *c.status) << c.name;
        EXPECT_EQ (request->message, juce::String (c.message)) << c.name;
        EXPECT_EQ (request->requestId, 1u) << c.name;

        // Only a ready load changes the rack and the published audio.
        const bool ready = *c.status == SampleLoadStatus::ready;
        SampleOverview overview;
        EXPECT_EQ (bench.store.getSampleOverview (moduleId, c.slot, overview), ready) << c.name;
        EXPECT_EQ (bench.rack.stored (moduleId, c.slot).isEmpty(), ! ready) << c.name;
        EXPECT_EQ (bench.rack.store.getRevision() != revision, ready) << c.name;
        EXPECT_EQ (bench.rackChanges.load(), ready ? 1 : 0) << c.name;
    }
}

TEST (SampleAssetStore, AFileThatVanishesBeforeItsJobRunsIsMissing)
{
    Bench bench;
    const auto file = bench.knownFile();
    EXPECT_TRUE (bench.load (bench.rack.clipCell, 0, file, false, [&] { file.deleteFile(); }));
    const auto request = bench.store.getSampleRequest (bench.rack.clipCell, 0);
    ASSERT_TRUE (request.has_value());
    EXPECT_EQ (request->status, SampleLoadStatus::missing);
    EXPECT_EQ (request->message, "Sample file does not exist");
}

TEST (SampleAssetStore, AReadyLoadStoresTheFilesReferenceAndPublishesItsAudio)
{
    Bench bench;
    const auto file = bench.knownFile();
    ASSERT_TRUE (bench.load (bench.rack.sliceHarbor, 3, file));

    SampleAssetReference expected;
    expected.storage = 0;
    expected.location = file.getFullPathName();
    expected.hash = knownDigest;
    expected.name = "known.wav";
    expected.frames = 5;
    expected.sampleRate = 8000;
    expected.channels = 1;
    EXPECT_EQ (bench.rack.stored (bench.rack.sliceHarbor, 3), expected);

    const float* data = bench.playedData (bench.rack.sliceHarbor, 3);
    ASSERT_NE (data, nullptr);
    EXPECT_FLOAT_EQ (data[4], 500.0f / 32768.0f);
    EXPECT_EQ (bench.rackChanges.load(), 1);

    // The same file again changes nothing in the rack, so the host is not told again; its audio
    // is handed over anew.
    const auto revision = bench.rack.store.getRevision();
    ASSERT_TRUE (bench.load (bench.rack.sliceHarbor, 3, file));
    EXPECT_EQ (bench.store.getSampleRequest (bench.rack.sliceHarbor, 3)->status, SampleLoadStatus::ready);
    EXPECT_EQ (bench.rackChanges.load(), 1);
    EXPECT_EQ (bench.rack.stored (bench.rack.sliceHarbor, 3), expected);
    EXPECT_NE (bench.rack.store.getRevision(), revision); // the store counts every accepted write
    EXPECT_NE (bench.playedData (bench.rack.sliceHarbor, 3), nullptr);
}

TEST (SampleAssetStore, AVerifiedRelinkKeepsTheSoundWhateverTheFileItNames)
{
    Bench bench;
    const auto original = bench.knownFile ("original.wav");
    ASSERT_TRUE (bench.load (bench.rack.clipCell, 0, original));
    const float* playing = bench.playedData (bench.rack.clipCell, 0);
    ASSERT_NE (playing, nullptr);

    // The same bytes under another name relink: the location follows, the identity stays.
    const auto moved = bench.folder.file ("moved.wav");
    ASSERT_TRUE (original.moveFileTo (moved));
    ASSERT_TRUE (bench.load (bench.rack.clipCell, 0, moved, true));
    EXPECT_EQ (bench.store.getSampleRequest (bench.rack.clipCell, 0)->status, SampleLoadStatus::ready);
    EXPECT_EQ (bench.rack.stored (bench.rack.clipCell, 0).location, moved.getFullPathName());
    EXPECT_EQ (bench.rack.stored (bench.rack.clipCell, 0).hash, knownDigest);
    EXPECT_EQ (bench.rackChanges.load(), 2);
    playing = bench.playedData (bench.rack.clipCell, 0);

    // Other bytes are refused and the slot keeps what it plays.
    const auto other = bench.wav ("other.wav", 1, 8000.0, 5);
    const auto before = bench.rack.stored (bench.rack.clipCell, 0);
    EXPECT_TRUE (bench.load (bench.rack.clipCell, 0, other, true));
    const auto request = bench.store.getSampleRequest (bench.rack.clipCell, 0);
    EXPECT_EQ (request->status, SampleLoadStatus::differentFile);
    EXPECT_EQ (request->message, "Content differs from the saved sample. Choose the original file.");
    EXPECT_EQ (bench.rack.stored (bench.rack.clipCell, 0), before);
    EXPECT_EQ (bench.playedData (bench.rack.clipCell, 0), playing);
    EXPECT_EQ (bench.rackChanges.load(), 2);
}

TEST (SampleAssetStore, ALoadThatWouldPassTheMemoryLimitIsRefusedAndTheRackPlaysOn)
{
    // Room for two stereo files of 1,000 frames: 1,000 x 2 x 4 bytes each.
    Bench bench (16000);
    const auto file = bench.wav ("stereo.wav", 2, 48000.0, 1000);
    const auto clip = bench.rack.clipCell;
    ASSERT_TRUE (bench.load (clip, 0, file));
    ASSERT_TRUE (bench.load (clip, 1, file));
    const float* first = bench.playedData (clip, 0);
    const float* second = bench.playedData (clip, 1);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (bench.store.getMemoryBudget().usedBytes(), 16000);

    ASSERT_TRUE (bench.load (clip, 2, file));
    const auto refused = bench.store.getSampleRequest (clip, 2);
    EXPECT_EQ (refused->status, SampleLoadStatus::failed);
    EXPECT_EQ (refused->message, "Decoded samples would exceed the configured memory limit");
    EXPECT_TRUE (bench.rack.stored (clip, 2).isEmpty());
    EXPECT_EQ (bench.playedData (clip, 0), first);
    EXPECT_EQ (bench.playedData (clip, 1), second);
    EXPECT_EQ (bench.playedData (clip, 2), nullptr);
    EXPECT_EQ (bench.store.getMemoryBudget().usedBytes(), 16000);

    // A cleared slot's audio goes once the audio thread has let go of it; the decode thread hands
    // the clearing over itself before it would refuse, so the load then fits.
    ASSERT_TRUE (bench.store.publishSampleAsset (clip, 0, nullptr));
    EXPECT_EQ (bench.playedData (clip, 0), nullptr);
    ASSERT_TRUE (bench.load (clip, 2, file));
    EXPECT_EQ (bench.store.getSampleRequest (clip, 2)->status, SampleLoadStatus::ready);
    EXPECT_NE (bench.playedData (clip, 2), nullptr);
    EXPECT_EQ (bench.playedData (clip, 1), second);
    EXPECT_EQ (bench.store.getMemoryBudget().usedBytes(), 16000);
}

TEST (SampleAssetStore, ALoadWaitsForMemoryOnlyWhileAudioOnItsWayOutHoldsTheRoomItNeeds)
{
    // Room for two stereo files of 1,000 frames, held by the clip-cell's slot 0 and the
    // slice-harbor's. A block stays open while the case lets audio go or not and a third file is
    // asked for: it waits for the room the open block holds, or fails at once when that cannot be.
    struct Case
    {
        const char* name;
        int frames; // of the third file, stereo
        std::function<void (Bench&)> letGo;
        bool waits;
        std::int64_t bytesAfter; // the budget's use once everything let go of is freed
    };
    const auto clear = [] (Bench& b, std::uint32_t id) { ASSERT_TRUE (b.store.publishSampleAsset (id, 0, nullptr)); };
    const auto remove = [] (Bench& b, std::uint32_t id)
    {
        auto state = b.rack.store.copyState();
        std::erase_if (state.placements, [id] (const ModulePlacement& p) { return p.id == id; });
        b.rack.store.replaceState (state);
        b.store.retireModulesMissingFrom (b.rack.store.copyState());
    };
    const Case cases[] = {
        { "nothing on its way out", 1000, [] (Bench&) {}, false, 16000 },
        { "a cleared slot's audio on its way out", 1000, [&] (Bench& b) { clear (b, b.rack.clipCell); }, true, 16000 },
        { "a removed module's audio on its way out", 1000, [&] (Bench& b) { remove (b, b.rack.sliceHarbor); }, true,
          16000 },
        { "both on their way out, for a file that fills the budget", 2000,
          [&] (Bench& b)
          {
              clear (b, b.rack.clipCell);
              remove (b, b.rack.sliceHarbor);
          },
          true, 16000 },
        { "too little on its way out", 2000, [&] (Bench& b) { clear (b, b.rack.clipCell); }, false, 8000 },
        { "a file larger than the budget", 2001,
          [&] (Bench& b)
          {
              clear (b, b.rack.clipCell);
              remove (b, b.rack.sliceHarbor);
          },
          false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bench bench (16000);
        const auto clip = bench.rack.clipCell;
        ASSERT_TRUE (bench.load (clip, 0, bench.wav ("first.wav", 2, 48000.0, 1000)));
        ASSERT_TRUE (bench.load (bench.rack.sliceHarbor, 0, bench.wav ("second.wav", 2, 48000.0, 1000)));
        ASSERT_NE (bench.playedData (clip, 0), nullptr); // the block opens and stays open
        c.letGo (bench);

        ASSERT_TRUE (bench.load (clip, 2, bench.wav ("third.wav", 2, 48000.0, c.frames)));
        const auto asked = bench.store.getSampleRequest (clip, 2);
        ASSERT_TRUE (asked.has_value());
        if (c.waits)
        {
            EXPECT_EQ (asked->status, SampleLoadStatus::loading) << asked->message;
            EXPECT_TRUE (bench.store.updateSamplePublications()) << "passes go on while it waits";
            EXPECT_TRUE (bench.rack.stored (clip, 2).isEmpty());
        }
        else
        {
            // Refused while the block is still open: nothing was waited for.
            EXPECT_EQ (asked->status, SampleLoadStatus::failed);
            EXPECT_EQ (asked->message, sampleMessages::overMemoryLimit);
        }

        // The block ends: the audio it held goes and a waiting load lands, without another block.
        ASSERT_NO_FATAL_FAILURE (bench.endBlockAndSettle (clip, 2));
        const auto ended = bench.store.getSampleRequest (clip, 2);
        EXPECT_EQ (ended->status, c.waits ? SampleLoadStatus::ready : SampleLoadStatus::failed) << ended->message;
        EXPECT_EQ (bench.rack.stored (clip, 2).isEmpty(), ! c.waits);
        EXPECT_EQ (bench.playedData (clip, 2) != nullptr, c.waits);
        bench.store.endAudioBlock();
        bench.store.waitUntilReleased();
        EXPECT_EQ (bench.store.getMemoryBudget().usedBytes(), c.bytesAfter);
    }
}

TEST (SampleAssetStore, AFileThatCannotFitEvenOnceAudioOnItsWayOutGoesFailsAtOnceInEveryFormat)
{
    // Room for two mono files of 200,000 frames (more than three blocks of decoding), held by the
    // clip-cell's slot 0 and the slice-harbor's. A block stays open while slot 0 is cleared, so its
    // audio is on its way out. A third file as long fits once that audio goes: it waits, and lands
    // when the block ends. One twice as long cannot fit even then, though a block of it would: it
    // fails while the block is still open, with the memory message, whatever its format.
    constexpr int frames = 200000;
    constexpr std::int64_t fileBytes = std::int64_t{ frames } * 4;
    struct Format
    {
        const char* name;
        const char* extension;
        bool lengthTold;
    };
    const Format formats[] = {
        { "WAV", "wav", true },
        { "FLAC", "flac", true },
        { "Ogg Vorbis", "ogg", true },
        { "FLAC whose STREAMINFO gives no length", "flac", false },
    };
    for (const auto& format : formats)
    {
        for (const bool fits : { true, false })
        {
            SCOPED_TRACE (::testing::Message() << format.name << (fits ? ", as long" : ", twice as long"));
            Bench bench (2 * fileBytes);
            const auto clip = bench.rack.clipCell;
            ASSERT_TRUE (bench.load (clip, 0, bench.wav ("first.wav", 1, 48000.0, frames)));
            ASSERT_TRUE (bench.load (bench.rack.sliceHarbor, 0, bench.wav ("second.wav", 1, 48000.0, frames)));
            ASSERT_NE (bench.playedData (clip, 0), nullptr); // the block opens and stays open
            ASSERT_TRUE (bench.store.publishSampleAsset (clip, 0, nullptr));

            const auto third = writeSampleFile (bench.folder.file (juce::String ("third.") + format.extension),
                                                makeNoisyTestAudio (1, fits ? frames : 2 * frames), 48000.0);
            if (! format.lengthTold)
                setFlacTotalFrames (third, 0);
            ASSERT_TRUE (bench.load (clip, 2, third));
            const auto asked = bench.store.getSampleRequest (clip, 2);
            ASSERT_TRUE (asked.has_value());
            if (fits)
            {
                EXPECT_EQ (asked->status, SampleLoadStatus::loading) << asked->message;
            }
            else
            {
                EXPECT_EQ (asked->status, SampleLoadStatus::failed) << "refused while the block is still open";
                EXPECT_EQ (asked->message, sampleMessages::overMemoryLimit);
            }

            ASSERT_NO_FATAL_FAILURE (bench.endBlockAndSettle (clip, 2));
            const auto ended = bench.store.getSampleRequest (clip, 2);
            EXPECT_EQ (ended->status, fits ? SampleLoadStatus::ready : SampleLoadStatus::failed) << ended->message;
            EXPECT_EQ (bench.playedData (clip, 2) != nullptr, fits);
            bench.store.endAudioBlock();
            bench.store.waitUntilReleased();
            EXPECT_EQ (bench.store.getMemoryBudget().usedBytes(), fits ? 2 * fileBytes : fileBytes);
        }
    }
}

TEST (SampleAssetStore, AudioLetGoOfButNotFreedYetIsWaitedForLikeAudioABlockStillReads)
{
    // A load asks for the room a file holds that a block reads on its way out. While it retries, the
    // block ends and a pass lets that audio go, but the release thread is still busy freeing audio
    // of another player let go of before it: out of the publications and not freed, it still holds
    // the room, and the load waits for it to be freed rather than fail.
    Bench bench (4000); // one mono file of 1,000 frames
    std::promise<void> freeIt;
    const auto mayFree = freeIt.get_future().share();
    // Audio whose freeing takes until the test says, published first so that it goes first.
    ASSERT_TRUE (bench.store.publishSampleAsset (bench.rack.hitConstellation, 0,
                                                 SharedSampleAsset (new DecodedSampleAsset(),
                                                                    [mayFree] (const DecodedSampleAsset* asset)
                                                                    {
                                                                        mayFree.wait_for (std::chrono::seconds (10));
                                                                        delete asset;
                                                                    })));
    const auto clip = bench.rack.clipCell;
    ASSERT_TRUE (bench.load (clip, 0, bench.wav ("first.wav", 1, 48000.0, 1000)));
    ASSERT_NE (bench.playedData (clip, 0), nullptr); // the block opens and stays open
    ASSERT_TRUE (bench.store.publishSampleAsset (bench.rack.hitConstellation, 0, nullptr));
    ASSERT_TRUE (bench.store.publishSampleAsset (clip, 0, nullptr));

    std::thread freeing;
    int asks = 0;
    const auto letGoWhileItRetries = [&]
    {
        if (++asks == 2)
        {
            bench.store.endAudioBlock();
            bench.store.updateSamplePublications();
            freeing = std::thread (
                [&]
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (100));
                    freeIt.set_value();
                });
        }
        return false;
    };
    SampleAssetStore::MemoryRefusal refusal;
    auto share = bench.store.reserveSampleMemory (4000, letGoWhileItRetries, &refusal);
    if (freeing.joinable())
        freeing.join();
    else
        freeIt.set_value();
    EXPECT_GE (asks, 2);
    EXPECT_TRUE (share) << "refused, " << (refusal.untilAudioLeaves ? "to wait" : "at once");
    EXPECT_EQ (share.bytes(), 4000);
    share = {};
    bench.store.waitUntilReleased();
    EXPECT_EQ (bench.store.getMemoryBudget().usedBytes(), 0);
}

TEST (SampleAssetStore, ResultsOfRequestsNoLongerCurrentAreDropped)
{
    struct Case
    {
        const char* name;
        std::function<void (Bench&, std::uint32_t)> whileQueued;
        std::optional<SampleLoadStatus> status;
        bool stored;
    };
    const Case cases[] = {
        { "a new document",
          [] (Bench& b, std::uint32_t)
          {
              const auto held = b.store.lockRequests();
              b.store.startNewDocument (held);
          },
          std::nullopt, false },
        { "the module's requests dropped",
          [] (Bench& b, std::uint32_t id)
          {
              const auto held = b.store.lockRequests();
              b.store.dropModuleRequests (held, id);
          },
          std::nullopt, false },
        { "a rack replacement that changed the slot",
          [] (Bench& b, std::uint32_t id)
          {
              auto before = b.rack.store.copyState();
              auto after = before;
              after.findPlacement (id)->samples[0].location = "/elsewhere.wav";
              const auto held = b.store.lockRequests();
              b.store.dropRequestsChangedBetween (held, before, after);
          },
          std::nullopt, false },
        { "a rack replacement that left the slot alone",
          [] (Bench& b, std::uint32_t id)
          {
              auto before = b.rack.store.copyState();
              auto after = before;
              after.findPlacement (id)->samples[1].location = "/elsewhere.wav";
              const auto held = b.store.lockRequests();
              b.store.dropRequestsChangedBetween (held, before, after);
          },
          SampleLoadStatus::ready, true },
        // The store refuses the reference once the module has gone: the request must not stay
        // loading for ever.
        { "the module removed behind the requests' back",
          [] (Bench& b, std::uint32_t id)
          {
              const std::scoped_lock lock (b.rack.store.mutex);
              std::erase_if (b.rack.store.state.placements, [id] (auto& p) { return p.id == id; });
          },
          SampleLoadStatus::failed, false },
    };
    for (auto& c : cases)
    {
        Bench bench;
        const auto id = bench.rack.hitConstellation;
        EXPECT_TRUE (bench.load (id, 0, bench.knownFile(), false, [&] { c.whileQueued (bench, id); })) << c.name;
        const auto request = bench.store.getSampleRequest (id, 0);
        ASSERT_EQ (request.has_value(), c.status.has_value()) << c.name;
        if (request)
        {
            EXPECT_EQ (request->status, *c.status) << c.name;
            EXPECT_EQ (request->message,
                       *c.status == SampleLoadStatus::failed ? "The sample could not be published." : "")
                << c.name;
        }
        EXPECT_EQ (! bench.rack.stored (id, 0).isEmpty(), c.stored) << c.name;
        EXPECT_EQ (bench.playedData (id, 0) != nullptr, c.stored) << c.name;
    }
}

TEST (SampleAssetStore, OfTwoQuickRequestsForOneSlotOnlyTheSecondIsStored)
{
    Bench bench;
    const auto first = bench.wav ("first.wav", 1, 48000.0, 100);
    const auto second = bench.wav ("second.wav", 2, 44100.0, 200);
    {
        DecodeGate gate (bench.store);
        EXPECT_TRUE (bench.store.requestSampleLoad (bench.rack.clipCell, 0, first, false));
        EXPECT_TRUE (bench.store.requestSampleLoad (bench.rack.clipCell, 0, second, false));
        EXPECT_EQ (bench.store.getDecodePool()->getNamesOfAllJobs (false).joinIntoString (","),
                   "gate,Vemla sample decode,Vemla sample decode");
    }
    ASSERT_TRUE (waitForDecodes (bench.store));

    const auto request = bench.store.getSampleRequest (bench.rack.clipCell, 0);
    EXPECT_EQ (request->requestId, 2u);
    EXPECT_EQ (request->status, SampleLoadStatus::ready);
    EXPECT_EQ (bench.rack.stored (bench.rack.clipCell, 0).location, second.getFullPathName());
    EXPECT_EQ (bench.rackChanges.load(), 1);

    std::array<SampleSlotView, 512> views{};
    const int count = bench.store.buildSampleSlotViews (views);
    ASSERT_EQ (count, 8);
    EXPECT_EQ (views[0].frames, 200u);
    EXPECT_EQ (views[0].generation, 1u) << "the first file was never handed over";
}

TEST (SampleAssetStore, ShutDownRemovesQueuedJobsAndStopsTheDecodeThread)
{
    Bench bench;
    const auto file = bench.knownFile();
    {
        DecodeGate gate (bench.store);
        ASSERT_TRUE (bench.store.requestSampleLoad (bench.rack.clipCell, 0, file, false));
        bench.store.shutDown(); // interrupts the running gate, drops the queued decode
    }
    EXPECT_EQ (bench.store.getDecodePool(), nullptr);
    EXPECT_EQ (bench.store.getSampleRequest (bench.rack.clipCell, 0)->status, SampleLoadStatus::loading);
    EXPECT_TRUE (bench.rack.stored (bench.rack.clipCell, 0).isEmpty());
    EXPECT_FALSE (bench.store.requestSampleLoad (bench.rack.clipCell, 1, file, false));
    EXPECT_FALSE (bench.store.getSampleRequest (bench.rack.clipCell, 1).has_value());
}
