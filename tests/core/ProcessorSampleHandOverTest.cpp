// Decoded audio the rack no longer uses goes back to the processor's memory budget within about a
// second, as a DAW meets it: mostly with the window closed, with the audio running on the host's
// thread, stopped after playing (a host that suspended the plug-in) or never started, and with the
// window open; and it is freed on a thread of the plug-in's own, never on the host's. Small files go
// through the real decode thread; the budget shows what is still held. scripts/sanitize runs these
// under ThreadSanitizer.

#include "core/PatchStream.h"
#include "core/ProcessorAudioThread.h"
#include "core/ProcessorTestRig.h"
#include "editor/OrvekEditor.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
enum class Audio
{
    running,
    stoppedAfterPlaying,
    neverStarted,
};

enum class Release
{
    moduleRemoved,  // a new document without the sample player
    slotEmptied,    // the same document with the slot's file taken out
    replacedByFile, // the decode thread publishes another file into the slot
};

struct Bench
{
    Bench()
    {
        rig.install (rack.store.copyState());
        writeSampleFile (longFile, makeTestAudio (2, 4000), 48000.0);
        writeSampleFile (shortFile, makeTestAudio (1, 500), 48000.0);
    }

    OrvekProcessor& p() { return *rig.processor; }
    std::int64_t usedBytes() { return p().sampleAssets.getMemoryBudget().usedBytes(); }

    void load (int slot, const juce::File& file)
    {
        ASSERT_TRUE (p().requestSampleLoad (rack.clipCell, slot, file, false));
        ASSERT_TRUE (waitForDecodes (p().sampleAssets));
        ASSERT_EQ (p().sampleAssets.getSampleRequest (rack.clipCell, slot)->status, SampleLoadStatus::ready);
    }

    ProcessorRig rig{ 2, 2, 48000.0, 64 };
    SampleRack rack;
    TemporaryFolder folder;
    juce::File longFile = folder.file ("long.wav");
    juce::File shortFile = folder.file ("short.wav");
};

// Assets whose freeing notes the thread it ran on.
class WatchedAssets
{
public:
    SharedSampleAsset make()
    {
        auto* asset = new DecodedSampleAsset();
        asset->buffer = makeTestAudio (2, 1000);
        asset->sampleRate = 48000.0;
        return SharedSampleAsset (asset,
                                  [this] (const DecodedSampleAsset* a)
                                  {
                                      delete a;
                                      const std::scoped_lock lock (mutex);
                                      freedOn.push_back (std::this_thread::get_id());
                                  });
    }

    int freedCount()
    {
        const std::scoped_lock lock (mutex);
        return (int) freedOn.size();
    }

    bool anyFreedOn (std::thread::id thread)
    {
        const std::scoped_lock lock (mutex);
        return std::find (freedOn.begin(), freedOn.end(), thread) != freedOn.end();
    }

private:
    std::mutex mutex;
    std::vector<std::thread::id> freedOn;
};

// The threads of this process with that name (Linux; elsewhere none are seen).
int threadsNamed (const juce::String& name)
{
    int count = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == name)
            ++count;
    return count;
}

void release (Bench& bench, Release how)
{
    auto& p = bench.p();
    switch (how)
    {
    case Release::moduleRemoved:
        p.applyRackState (RackStore().copyState(), false, false);
        break;
    case Release::slotEmptied:
    {
        auto rack = p.rackStore.copyState();
        rack.findPlacement (bench.rack.clipCell)->samples[0] = {};
        p.applyRackState (rack, true, false);
        break;
    }
    case Release::replacedByFile:
        bench.load (0, bench.shortFile);
        break;
    }
}
} // namespace

TEST (ProcessorSampleHandOver, ReleasedAudioIsGivenBackWithinAboutASecond)
{
    struct Case
    {
        const char* name;
        Audio audio;
        Release release;
        bool editorOpen;
    };
    const Case cases[] = {
        { "audio running, module removed", Audio::running, Release::moduleRemoved, false },
        { "audio running, slot emptied", Audio::running, Release::slotEmptied, false },
        { "audio running, file replaced", Audio::running, Release::replacedByFile, false },
        { "audio stopped, module removed", Audio::stoppedAfterPlaying, Release::moduleRemoved, false },
        { "audio stopped, slot emptied", Audio::stoppedAfterPlaying, Release::slotEmptied, false },
        { "audio stopped, file replaced", Audio::stoppedAfterPlaying, Release::replacedByFile, false },
        { "never played, module removed", Audio::neverStarted, Release::moduleRemoved, false },
        { "never played, file replaced", Audio::neverStarted, Release::replacedByFile, false },
        { "editor open, audio running", Audio::running, Release::moduleRemoved, true },
        { "editor open, audio stopped", Audio::stoppedAfterPlaying, Release::moduleRemoved, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bench bench;
        auto& p = bench.p();
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (c.editorOpen)
        {
            editor.reset (p.createEditorIfNeeded());
            ASSERT_NE (dynamic_cast<OrvekEditor*> (editor.get()), nullptr);
        }
        std::optional<AudioThread> audio;
        if (c.audio == Audio::running)
            audio.emplace (p);

        bench.load (1, bench.shortFile);
        const auto shortBytes = bench.usedBytes();
        bench.load (0, bench.longFile);
        ASSERT_GT (bench.usedBytes(), 3 * shortBytes);
        if (c.audio == Audio::stoppedAfterPlaying)
            bench.rig.render (640, 64); // the audio thread binds both files, then stops

        const auto releasedAt = juce::Time::getMillisecondCounterHiRes();
        release (bench, c.release);
        const std::int64_t expected = c.release == Release::moduleRemoved ? 0
                                      : c.release == Release::slotEmptied ? shortBytes
                                                                          : 2 * shortBytes;
        EXPECT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return bench.usedBytes() == expected; }))
            << bench.usedBytes() << " bytes still held";
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - releasedAt, 2000.0) << "not within about a second";

        // Then nothing is left that a pass could do: the hand-over stops, also while the audio stays
        // stopped (a removed module's entry waits for the next block, which frees it by itself) and
        // once it runs (again).
        EXPECT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return ! p.sampleHandOver.isRunning(); }));
        if (! audio)
            bench.rig.render (64, 64);
        EXPECT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return ! p.sampleHandOver.isRunning(); }));
        EXPECT_EQ (bench.usedBytes(), expected);

        audio.reset();
        if (editor)
            p.editorBeingDeleted (editor.get());
    }
}

TEST (ProcessorSampleHandOver, TheHostsThreadNeverFreesSampleAudio)
{
    // A DAW switches projects with setState on its UI thread, which also runs the plug-in's timers;
    // unmapping hundreds of megabytes there stalls it for up to a second. Released audio is freed
    // on the plug-in's own release thread instead, whatever the audio thread does.
    for (const auto audio : { Audio::running, Audio::stoppedAfterPlaying, Audio::neverStarted })
    {
        SCOPED_TRACE (audio == Audio::running        ? "audio running"
                      : audio == Audio::neverStarted ? "never played"
                                                     : "audio stopped");
        WatchedAssets watched;
        Bench bench;
        auto& p = bench.p();
        std::optional<AudioThread> audioThread;
        if (audio == Audio::running)
            audioThread.emplace (p);
        ASSERT_TRUE (p.publishSampleAsset (bench.rack.clipCell, 0, watched.make()));
        ASSERT_TRUE (p.publishSampleAsset (bench.rack.sliceHarbor, 5, watched.make()));
        if (audio == Audio::stoppedAfterPlaying)
            bench.rig.render (640, 64);
        ASSERT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return ! p.sampleHandOver.isRunning(); }));
        ASSERT_EQ (watched.freedCount(), 0);

        const auto withoutSamples = writePatchStream (RackStore().copyState());
        p.setStateInformation (withoutSamples.getData(), (int) withoutSamples.getSize());
        EXPECT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return watched.freedCount() == 2; }));
        EXPECT_FALSE (watched.anyFreedOn (std::this_thread::get_id()))
            << "freed on the host's thread, in setState or in the hand-over's timer";
        audioThread.reset();
    }
}

TEST (ProcessorSampleHandOver, AfterAStopTheEngineHoldsOnlyWhatIsStillInUse)
{
    // While the audio is stopped the emptied slot's audio goes; the engine still holds its binding
    // into it, which the first block after the stop replaces before it plays.
    Bench bench;
    auto& p = bench.p();
    bench.load (1, bench.shortFile);
    const auto shortBytes = bench.usedBytes();
    bench.load (0, bench.longFile);
    bench.rig.render (640, 64);
    const int engineSlot = p.engine->findModuleSlot (bench.rack.clipCell);
    ASSERT_GE (engineSlot, 0);
    const auto& bound = p.engine->slots[(size_t) engineSlot].samples;
    ASSERT_EQ (bound[0].frames, 4000u);

    release (bench, Release::slotEmptied);
    ASSERT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return ! p.sampleHandOver.isRunning(); }));
    EXPECT_EQ (bench.usedBytes(), shortBytes);

    bench.rig.render (64, 64);
    EXPECT_EQ (bound[0].left, nullptr);
    EXPECT_EQ (bound[0].frames, 0u);
    EXPECT_EQ (bound[1].frames, 500u);
    EXPECT_EQ (bound[1].channels, 1);
}

TEST (ProcessorSampleHandOver, DestroyingTheProcessorWhileTheHandOverWaitsIsClean)
{
    // The hand-over's timer runs, a start from the decode thread is still queued and released audio
    // may still wait on the release thread when the processor goes: none of them may reach it
    // afterwards (AddressSanitizer), and the destructor returns with every asset freed, the one
    // still playing included, and no thread of the processor's left.
    WatchedAssets watched;
    Bench bench;
    auto& p = bench.p();
    bench.load (0, bench.longFile);
    ASSERT_TRUE (p.publishSampleAsset (bench.rack.sliceHarbor, 0, watched.make()));      // still playing
    ASSERT_TRUE (p.publishSampleAsset (bench.rack.hitConstellation, 0, watched.make())); // released
    bench.rig.render (64, 64);
    bench.load (0, bench.shortFile); // the long file waits to go; its start message is not yet delivered
    auto rack = p.rackStore.copyState();
    std::erase_if (rack.placements,
                   [&] (const auto& placement) { return placement.id == bench.rack.hitConstellation; });
    p.applyRackState (rack, true, false);
    EXPECT_TRUE (p.sampleHandOver.isRunning());
    p.updateSamplePublications(); // hands the removed module's audio to the release thread
#if JUCE_LINUX
    EXPECT_EQ (threadsNamed ("Sample release"), 1);
#endif

    bench.rig.processor.reset();
    EXPECT_EQ (watched.freedCount(), 2);
    EXPECT_EQ (threadsNamed ("Sample release"), 0);
    ProcessorRig::pumpMessages (300);
}
