// Closing never waits on a decode: every stage of one (the audio block by block, the hash
// megabyte by megabyte) asks whether it should stop, a stopped decode gives a result of its own
// that nobody is told of, and destroying the store or the processor with four minutes of audio
// being decoded returns at once, the memory budget whole again. A decode held at each of its
// stages in every format, then stopped by a newer pick or by the processor's destruction, ends:
// every codec's reader takes the stopped input as the end of its work. Then the same with real
// threads and picks back to back (scripts/sanitize runs that test under ThreadSanitizer).

#include "core/ProcessorTestRig.h"
#include "core/SampleDecoding.h"
#include "core/SampleHistoryBench.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <juce_cryptography/juce_cryptography.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Four minutes of stereo at 48 kHz, the longest a slot takes, as WAV and as FLAC; written once.
class SampleDecodeCancelLongFile : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<TemporaryFolder>();
        const auto audio = makeNoisyTestAudio (2, (int) maxDecodedSampleFrames);
        for (const char* name : { "long.wav", "long.flac" })
            writeSampleFile (folder->file (name), audio, 48000.0);
    }
    static void TearDownTestSuite() { folder.reset(); }

    static juce::File file (const char* name) { return folder->file (name); }

    static inline std::unique_ptr<TemporaryFolder> folder;
};

// Waits until the decode thread has taken a share of the budget: the decode is under way.
bool waitUntilDecoding (const SampleMemoryBudget& budget)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (budget.usedBytes() == 0)
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return true;
}

template <typename Destroy> double millisecondsToRun (Destroy&& destroy)
{
    const auto start = std::chrono::steady_clock::now();
    destroy();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

// A generous bound that only a decode which does not ask whether to stop breaks (a few ms are
// measured; the whole decode takes about a second). A sanitizer slows every step, the freeing of
// the half-decoded 92 MB buffer among them: 310-580 ms were measured under ThreadSanitizer.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double destroyBoundMs = 2000.0;
#else
constexpr double destroyBoundMs = 500.0;
#endif

const char* nameOf (SampleDecodeStage stage)
{
    switch (stage)
    {
    case SampleDecodeStage::opening:
        return "opening";
    case SampleDecodeStage::chunks:
        return "the chunk walk";
    case SampleDecodeStage::firstBlock:
        return "the first block";
    case SampleDecodeStage::laterBlocks:
        return "a later block";
    case SampleDecodeStage::hashing:
        return "hashing";
    }
    return "?";
}

// 0.2 s and 4 s of stereo at 48 kHz (one block of audio, and three) in every format the decoder
// reads; written once.
class SampleDecodeStopFiles : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<TemporaryFolder>();
        for (const char* format : formats)
            for (const bool isLong : { false, true })
                writeSampleFile (file (format, isLong), makeNoisyTestAudio (2, isLong ? 4 * 48000 : 9600), 48000.0);
    }
    static void TearDownTestSuite() { folder.reset(); }

    static juce::File file (const char* format, bool isLong)
    {
        return folder->file (juce::String (isLong ? "long." : "short.") + format);
    }

    static constexpr const char* formats[] = { "wav", "aiff", "flac", "ogg" };
    static inline std::unique_ptr<TemporaryFolder> folder;
};

// The same files, for the test on real threads.
class SampleDecodeStopThreads : public SampleDecodeStopFiles
{
};

// The stages a decode of the file passes: the chunk walk is WAV's and AIFF's, later blocks the
// long files'.
std::vector<SampleDecodeStage> stagesOf (const juce::String& format, bool isLong)
{
    std::vector<SampleDecodeStage> stages{ SampleDecodeStage::opening };
    if (format == "wav" || format == "aiff")
        stages.push_back (SampleDecodeStage::chunks);
    stages.push_back (SampleDecodeStage::firstBlock);
    if (isLong)
        stages.push_back (SampleDecodeStage::laterBlocks);
    stages.push_back (SampleDecodeStage::hashing);
    return stages;
}
} // namespace

TEST (SampleDecodeCancel, EachStageStopsWhenAskedAndTheBudgetIsWhole)
{
    // 3 s of stereo: several blocks of audio, and a file of more than a megabyte to hash.
    TemporaryFolder folder;
    const auto audio = makeNoisyTestAudio (2, 3 * 48000);
    for (const char* name : { "a.wav", "a.aiff", "a.flac", "a.ogg" })
    {
        const auto file = writeSampleFile (folder.file (name), audio, 48000.0);
        for (const int askedOnCall : { 1, 2 })
        {
            SampleMemoryBudget budget;
            int calls = 0;
            auto result = decodeSampleFile (
                file, [&budget] (std::int64_t bytes) { return budget.reserve (bytes); },
                [&calls, askedOnCall] { return ++calls >= askedOnCall; });
            EXPECT_EQ (result.error, SampleDecodeError::cancelled) << name << ", asked on call " << askedOnCall;
            EXPECT_EQ (result.message, "") << name;
            EXPECT_EQ (result.asset, nullptr) << name;
            EXPECT_EQ (budget.usedBytes(), 0) << name << ", asked on call " << askedOnCall;
        }

        // Asked only once the audio is decoded: the hash stops.
        bool hashing = false;
        SampleDecodeProgress progress;
        progress.checking = [&hashing] (SampleDecodeStage stage) { hashing = stage == SampleDecodeStage::hashing; };
        const auto identified = decodeSampleFile (
            file, {}, [&hashing] { return hashing; }, progress);
        EXPECT_EQ (identified.error, SampleDecodeError::cancelled) << name;
        EXPECT_TRUE (hashing) << name;
    }
}

TEST (SampleDecodeCancel, TheHashReadInBlocksIsTheFilesSha256AndStopsWhenAsked)
{
    TemporaryFolder folder;
    for (const int bytes : { 1, 63, 64, (1 << 20) - 1, 1 << 20, 3 * (1 << 20) + 17 })
    {
        juce::MemoryBlock content ((size_t) bytes);
        for (int i = 0; i < bytes; ++i)
            static_cast<char*> (content.getData())[i] = (char) (i * 131 + i / 977);
        const auto file = folder.file ("bytes.bin");
        file.replaceWithData (content.getData(), content.getSize());

        EXPECT_EQ (hashFileSha256 (file, bytes), juce::SHA256 (content).toHexString().toLowerCase()) << bytes;
        // Asked to stop once the first megabyte was read: only a file that fits in it is hashed.
        int calls = 0;
        const auto stopped = hashFileSha256 (file, -1, [&calls] { return ++calls > 1; });
        EXPECT_EQ (stopped, bytes <= (1 << 20) ? hashFileSha256 (file) : juce::String()) << bytes;
    }
}

TEST_F (SampleDecodeCancelLongFile, DestroyingTheStoreWithADecodeUnderWayReturnsAtOnce)
{
    for (const char* name : { "long.wav", "long.flac" })
    {
        SampleRack rack;
        std::atomic<bool> published{ false };
        auto store = std::make_unique<SampleAssetStore> (rack.store, [&published] { published = true; });
        const auto budget = store->getMemoryBudget(); // shares the store's ledger, which outlives it

        ASSERT_TRUE (store->requestSampleLoad (rack.clipCell, 0, file (name), false)) << name;
        ASSERT_TRUE (waitUntilDecoding (budget)) << name;
        const auto ms = millisecondsToRun ([&store] { store.reset(); });
        std::printf ("[ destroyed ] the store with %s being decoded: %.1f ms\n", name, ms);

        EXPECT_LT (ms, destroyBoundMs) << name;
        EXPECT_FALSE (published.load()) << name << ": the decode was cut short, never published";
        EXPECT_EQ (budget.usedBytes(), 0) << name;
    }
}

TEST_F (SampleDecodeCancelLongFile, DestroyingTheProcessorWithADecodeUnderWayReturnsAtOnce)
{
    for (const char* name : { "long.wav", "long.flac" })
    {
        ProcessorRig rig;
        SampleRack rack;
        rig.install (rack.store.copyState());
        const auto budget = rig.processor->sampleAssets.getMemoryBudget();

        ASSERT_TRUE (rig.processor->requestSampleLoad (rack.clipCell, 0, file (name), false)) << name;
        ASSERT_TRUE (waitUntilDecoding (budget)) << name;
        const auto ms = millisecondsToRun ([&rig] { rig.processor.reset(); });
        std::printf ("[ destroyed ] the processor with %s being decoded: %.1f ms\n", name, ms);

        EXPECT_LT (ms, destroyBoundMs) << name;
        EXPECT_EQ (budget.usedBytes(), 0) << name;
    }
}

// A decode stops as it goes once nobody waits for it, whichever way the last one let go: the
// decode thread reads no more of the file, lands nothing and gives the budget back. One that only
// an entry of the history waits for is set aside while the live rack waits for another file, and
// read again, whole, when a REDO brings it back.
TEST_F (SampleDecodeCancelLongFile, ADecodeNobodyWaitsForStopsAndOneOnlyHistoryWantsWaits)
{
    struct Case
    {
        const char* name;
        bool afterATurn;                                 // the file is picked after a knob turn
        std::function<void (SampleHistoryBench&)> letGo; // once the decode is under way
        bool landsAtLast;                                // a REDO brings it back at the end
    };
    const auto pickAnother = [] (SampleHistoryBench& b)
    { ASSERT_TRUE (b.p().requestSampleLoad (samplerClip, 0, distinctSampleFile (b.folder, 2), false)); };
    const Case cases[] = {
        { "another file asked for in the slot", false, pickAnother, false },
        { "an UNDO took it out, then a new edit emptied the REDO list", true,
          [] (SampleHistoryBench& b)
          {
              b.p().undo();
              b.turnKnob (3.0f);
          },
          false },
        { "a patch loaded, then 64 edits pushed its entry off the history", false,
          [] (SampleHistoryBench& b)
          {
              b.loadPatch();
              for (int i = 0; i < maxUndoEntries; ++i)
                  b.turnKnob ((float) (i % 12));
          },
          false },
        { "an UNDO took it out and another file was asked for", true,
          [pickAnother] (SampleHistoryBench& b)
          {
              b.p().undo();
              pickAnother (b);
          },
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SampleHistoryBench b;
        auto& p = b.p();
        const auto budget = p.sampleAssets.getMemoryBudget();
        const auto before = p.sampleAssets.getDecodeCounts();
        const auto longFile = file ("long.flac");
        if (c.afterATurn)
            b.turnKnob (7.0f);
        ASSERT_TRUE (p.requestSampleLoad (samplerClip, 0, longFile, false));
        ASSERT_TRUE (waitUntilDecoding (budget));
        c.letGo (b);
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        EXPECT_EQ (p.sampleAssets.getDecodeCounts().stopped - before.stopped, 1u);
        EXPECT_NE (b.slotLocation (0), longFile.getFullPathName());
        if (c.landsAtLast)
        {
            p.redo();
            ASSERT_TRUE (waitForDecodes (p.sampleAssets));
            EXPECT_TRUE (loadIsWhole (p, samplerClip, 0, longFile));
        }
        else
        {
            // What is left is the other file's few frames, if any.
            p.sampleAssets.waitUntilReleased();
            EXPECT_LT (budget.usedBytes(), 1024) << "the long file's audio given back";
        }
    }
}

// A decode told to stop at any one of the checks it makes (at every read of the file, between
// its blocks and stages) ends there as cancelled, its budget share given back.
TEST_F (SampleDecodeStopFiles, ADecodeStoppedAtAnyOfItsChecksEndsAsCancelled)
{
    for (const char* format : formats)
        for (const bool isLong : { false, true })
        {
            const auto name = file (format, isLong).getFileName();
            int checks = 0;
            SampleDecodeProgress counting;
            counting.checking = [&checks] (SampleDecodeStage) { ++checks; };
            ASSERT_TRUE (decodeSampleFile (file (format, isLong), {}, {}, counting).succeeded()) << name;
            for (int stopAt = 1; stopAt <= checks; ++stopAt)
            {
                SampleMemoryBudget budget;
                const auto result = decodeWithin10Seconds (
                    [&]
                    {
                        int asked = 0;
                        return decodeSampleFile (
                            file (format, isLong), [&budget] (std::int64_t bytes) { return budget.reserve (bytes); },
                            [&asked, stopAt] { return ++asked >= stopAt; });
                    });
                EXPECT_EQ (result.error, SampleDecodeError::cancelled)
                    << name << ", check " << stopAt << " of " << checks;
                EXPECT_EQ (budget.usedBytes(), 0) << name << ", check " << stopAt;
            }
        }
}

// A file picked into a slot, its decode held at one stage, then another file picked into the slot:
// the held decode stops there, the decode thread goes idle, the newer file lands, and the
// processor's destruction returns at once.
TEST_F (SampleDecodeStopFiles, ADecodeHeldAtEachStageStopsForANewerPick)
{
    for (const char* format : formats)
        for (const bool isLong : { false, true })
            for (const auto stage : stagesOf (format, isLong))
            {
                SCOPED_TRACE (::testing::Message()
                              << (isLong ? "long." : "short.") << format << ", held at " << nameOf (stage));
                SampleHistoryBench b;
                auto& p = b.p();
                const auto budget = p.sampleAssets.getMemoryBudget();
                const auto before = p.sampleAssets.getDecodeCounts();
                StageHold hold (p.sampleAssets, stage);
                ASSERT_TRUE (p.requestSampleLoad (samplerClip, 0, file (format, isLong), false));
                ASSERT_TRUE (hold.reached());

                const auto newer = distinctSampleFile (b.folder, 2);
                ASSERT_TRUE (p.requestSampleLoad (samplerClip, 0, newer, false));
                hold.release();
                ASSERT_TRUE (waitForDecodes (p.sampleAssets)) << "the decode thread is still busy";
                EXPECT_TRUE (loadIsWhole (p, samplerClip, 0, newer));
                EXPECT_EQ (p.sampleAssets.getDecodeCounts().stopped - before.stopped, 1u);
                p.sampleAssets.waitUntilReleased();
                EXPECT_LT (budget.usedBytes(), 1024) << "the held file's audio given back";

                const auto ms = millisecondsToRun ([&b] { b.rig.processor.reset(); });
                EXPECT_LT (ms, destroyBoundMs);
            }
}

// The processor destroyed while a decode is held at each stage (let go as the destruction
// begins): the destruction returns at once and nothing lands.
TEST_F (SampleDecodeStopFiles, DestroyingTheProcessorWithADecodeHeldAtEachStageReturns)
{
    for (const char* format : formats)
        for (const auto stage : stagesOf (format, true))
        {
            SCOPED_TRACE (::testing::Message() << "long." << format << ", held at " << nameOf (stage));
            ProcessorRig rig;
            SampleRack rack;
            rig.install (rack.store.copyState());
            const auto budget = rig.processor->sampleAssets.getMemoryBudget();
            StageHold hold (rig.processor->sampleAssets, stage);
            ASSERT_TRUE (rig.processor->requestSampleLoad (rack.clipCell, 0, file (format, true), false));
            ASSERT_TRUE (hold.reached());

            const auto ms = millisecondsToRun (
                [&]
                {
                    hold.release();
                    rig.processor.reset();
                });
            EXPECT_LT (ms, destroyBoundMs);
            EXPECT_EQ (budget.usedBytes(), 0);
        }
}

// Files of every format picked into a slot with another file picked after a random delay of up
// to 3 ms, try after try, on the real decode thread: whatever the first decode was doing, the
// thread goes idle, the newer file lands, and the processor's destruction returns at the end.
TEST_F (SampleDecodeStopThreads, PicksBackToBackAlwaysLandTheNewerFile)
{
    constexpr int tries = 200;
    std::mt19937 random (95);
    std::uniform_int_distribution<int> delayMicroseconds (0, 3000);
    for (const char* format : formats)
    {
        SCOPED_TRACE (format);
        SampleHistoryBench b;
        auto& p = b.p();
        const auto newer = distinctSampleFiles (b.folder, 2, 2);
        for (int i = 0; i < tries; ++i)
        {
            const auto& next = newer[(size_t) (i % 2)];
            ASSERT_TRUE (p.requestSampleLoad (samplerClip, 0, file (format, i % 3 == 0), false));
            std::this_thread::sleep_for (std::chrono::microseconds (delayMicroseconds (random)));
            ASSERT_TRUE (p.requestSampleLoad (samplerClip, 0, next, false));
            ASSERT_TRUE (waitForDecodes (p.sampleAssets)) << "try " << i << ": the decode thread is still busy";
            ASSERT_TRUE (loadIsWhole (p, samplerClip, 0, next)) << "try " << i;
        }
        const auto ms = millisecondsToRun ([&b] { b.rig.processor.reset(); });
        EXPECT_LT (ms, destroyBoundMs);
    }
}
