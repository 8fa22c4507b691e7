// Every copy of the rack that can come back carries the sample loads the user asked for, whenever
// the file lands: an UNDO or REDO into another document, an UNDO of the module's removal, an entry
// that waited for a load a newer request took the slot from, a drag's snapshot pushed after many
// loads landed, and the state a host saves while a file decodes. Each case takes its steps with the
// decode held, the file landing after each step in turn; every moment must give the rack of the
// earliest, when the file landed at once. Then real threads race loads against the user stepping
// back and forth across a patch load; scripts/sanitize runs that test under ThreadSanitizer.

#include "core/ProcessorAudioThread.h"
#include "core/SampleHistoryBench.h"
#include "support/RackComparison.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t clip = samplerClip;
using Bench = SampleHistoryBench;

struct Step
{
    const char* name;
    std::function<void (Bench&)> take;
};

const Step undo{ "UNDO", [] (Bench& b) { b.p().undo(); } };
const Step redo{ "REDO", [] (Bench& b) { b.p().redo(); } };
const Step loadPatch{ "a patch file loaded", [] (Bench& b) { b.loadPatch(); } };
const Step turnKnob{ "a knob turned", [] (Bench& b) { b.turnKnob (7.0f); } };
const Step removeClip{ "the clip-cell removed", [] (Bench& b) { b.removeClip(); } };
const Step askForAnother{ "another file asked for in the slot", [] (Bench& b) {
                             ASSERT_TRUE (b.p().requestSampleLoad (clip, 0, distinctSampleFile (b.folder, 2), false));
                         } };

juce::File damagedFile (const Bench& b)
{
    const auto file = b.folder.file ("damaged.wav");
    writeBytes (file, { 'R', 'I', 'F', 'F', 1, 2, 3 });
    return file;
}

struct Case
{
    const char* name;
    std::vector<Step> before; // taken before the file is asked for
    std::vector<Step> after;  // the file lands after the request, or after any one of these
    std::function<juce::File (const Bench&)> file;
    std::function<void (Bench&)> expect;
};

juce::File theBenchFile (const Bench& b)
{
    return b.file;
}

void expectTheFileWhole (Bench& b)
{
    EXPECT_TRUE (loadIsWhole (b.p(), clip, 0, b.file));
}
} // namespace

TEST (SampleLoadCopies, EveryMomentTheFileLandsGivesTheRackOfTheEarliest)
{
    const Case cases[] = {
        { "an UNDO across a patch load", {}, { loadPatch, undo }, theBenchFile, expectTheFileWhole },
        { "a REDO into the patch's document after the file was asked for there",
          { loadPatch },
          { undo, redo },
          theBenchFile,
          expectTheFileWhole },
        { "a second UNDO across a patch load, after an UNDO took the load out, and two REDOs",
          { loadPatch, turnKnob },
          { undo, undo, redo, redo },
          theBenchFile,
          [] (Bench& b)
          {
              EXPECT_EQ (b.coarseValue(), 7.0f);
              expectTheFileWhole (b);
          } },
        { "an UNDO of the module's removal", {}, { removeClip, undo }, theBenchFile, expectTheFileWhole },
        { "an UNDO to the entry a newer request took the slot from",
          {},
          { turnKnob, askForAnother, undo },
          theBenchFile,
          expectTheFileWhole },
        { "a failed load, across an UNDO",
          {},
          { turnKnob, undo },
          damagedFile,
          [] (Bench& b)
          {
              EXPECT_TRUE (b.slotLocation (0).isEmpty());
              const auto request = b.p().sampleAssets.getSampleRequest (clip, 0);
              ASSERT_TRUE (request.has_value());
              EXPECT_EQ (request->status, SampleLoadStatus::failed);
          } },
    };
    for (const auto& c : cases)
    {
        std::optional<RackState> earliest;
        for (size_t landing = 0; landing <= c.after.size(); ++landing)
        {
            SCOPED_TRACE (::testing::Message()
                          << c.name << ", landing after " << (landing == 0 ? "the request" : c.after[landing - 1].name)
                          << " (step " << landing << ")");
            Bench b;
            for (const auto& step : c.before)
                step.take (b);
            std::optional<DecodeGate> gate (std::in_place, b.p().sampleAssets);
            ASSERT_TRUE (b.p().requestSampleLoad (clip, 0, c.file (b), false));
            // Once the file has landed, every later load lands before the next step.
            for (size_t k = 0; k <= c.after.size(); ++k)
            {
                if (k >= landing)
                    b.landNow (gate);
                if (k < c.after.size())
                    c.after[k].take (b);
            }
            c.expect (b);
            if (! earliest)
                earliest = b.liveRackByFolder();
            else
                expectSameRack (b.liveRackByFolder(), *earliest);
        }
    }
}

// A panel takes its undo snapshot as the mouse goes down and pushes it with its first write. Taken
// while nine hit-constellations load 72 files, it must hold every one of them however many land
// before the push: UNDO of the drag keeps all 72.
TEST (SampleLoadCopies, ADragsSnapshotPushedAfterManyLoadsLandedHoldsEveryOne)
{
    enum class Landing
    {
        beforeTheSnapshot,
        insideTheDrag,
        afterThePush,
    };
    constexpr std::uint32_t vco = 1;
    constexpr int banks = 9;
    std::optional<RackState> earliest;
    for (const auto landing : { Landing::beforeTheSnapshot, Landing::insideTheDrag, Landing::afterThePush })
    {
        SCOPED_TRACE (::testing::Message() << "landing " << (int) landing);
        Bench b;
        auto& p = b.p();
        {
            RackState rack;
            rack.columns = 120;
            rack.rows = maxRackRows;
            addDefaultPatchModule (rack, vco, ModuleType::vco, 100, 0);
            for (int k = 0; k < banks; ++k)
                addDefaultPatchModule (rack, (std::uint32_t) (2 + k), ModuleType::hitConstellation, (k % 2) * 50,
                                       k / 2);
            rack.nextModuleId = 2 + banks;
            b.rig.install (std::move (rack));
        }
        std::vector<juce::File> files;
        std::optional<DecodeGate> gate (std::in_place, p.sampleAssets);
        for (int k = 0; k < banks * numSampleSlots; ++k)
        {
            files.push_back (distinctSampleFile (b.folder, 10 + k));
            ASSERT_TRUE (p.requestSampleLoad ((std::uint32_t) (2 + k / numSampleSlots), k % numSampleSlots,
                                              files.back(), false));
        }

        if (landing == Landing::beforeTheSnapshot)
            b.landNow (gate);
        auto snapshot = p.makeUndoSnapshot();
        if (landing == Landing::insideTheDrag)
            b.landNow (gate);
        {
            const auto edit = p.beginEdit();
            ASSERT_TRUE (p.setModuleParameter (vco, b.coarse, 7.0f));
            p.pushUndoSnapshot (std::move (snapshot));
        }
        b.landNow (gate);

        p.undo();
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        int whole = 0;
        for (int k = 0; k < banks * numSampleSlots; ++k)
            whole += loadIsWhole (p, (std::uint32_t) (2 + k / numSampleSlots), k % numSampleSlots, files[(size_t) k])
                         ? 1
                         : 0;
        EXPECT_EQ (whole, banks * numSampleSlots) << "files kept by UNDO of the drag";
        if (! earliest)
            earliest = b.liveRackByFolder();
        else
            expectSameRack (b.liveRackByFolder(), *earliest);
    }
}

// A host saves its project while a file decodes, and restores it later (a project reverted, a crash
// recovered): the state names the file, with its hash when the load checked it (a relink), and
// what the slot held before; the restore holds that and asks for the file again, which lands as in
// a state saved after the file landed. A file gone by then fails as any request that fails: the
// slot keeps what it held before the request (a state saved after the file landed names the file,
// which is then missing as any saved file).
TEST (SampleLoadCopies, AStateSavedWhileAFileDecodesNamesItAndARestoreLoadsIt)
{
    for (const bool relink : { false, true })
    {
        std::optional<RackState> earliest;
        for (const bool landsBeforeTheSave : { true, false })
        {
            SCOPED_TRACE (::testing::Message() << (relink ? "a relink" : "a new file") << ", landing "
                                               << (landsBeforeTheSave ? "before" : "after") << " the save");
            Bench b;
            auto& p = b.p();
            juce::String hash;
            if (relink)
            {
                // The slot names the file's content at a place it has left.
                ASSERT_TRUE (p.requestSampleLoad (clip, 0, b.file, false));
                ASSERT_TRUE (waitForDecodes (p.sampleAssets));
                auto rack = p.rackStore.copyState();
                hash = rack.findPlacement (clip)->samples[0].hash;
                rack.findPlacement (clip)->samples[0].location = b.folder.file ("moved.wav").getFullPathName();
                ASSERT_TRUE (p.applyRackState (std::move (rack), false, false));
                ASSERT_TRUE (waitForDecodes (p.sampleAssets));
            }

            std::optional<DecodeGate> gate (std::in_place, p.sampleAssets);
            ASSERT_TRUE (p.requestSampleLoad (clip, 0, b.file, relink));
            if (landsBeforeTheSave)
                b.landNow (gate);
            juce::MemoryBlock state;
            p.getStateInformation (state);
            b.landNow (gate);

            {
                ProcessorRig restored;
                auto& q = *restored.processor;
                {
                    std::optional<DecodeGate> held (std::in_place, q.sampleAssets);
                    q.setStateInformation (state.getData(), (int) state.getSize());
                    // Until the file lands, the slot holds what it held when the state was saved.
                    const auto named = q.rackStore.copyState().findPlacement (clip)->samples[0];
                    const auto before = landsBeforeTheSave ? b.file.getFullPathName()
                                        : relink           ? b.folder.file ("moved.wav").getFullPathName()
                                                           : juce::String();
                    EXPECT_EQ (named.location, before);
                    EXPECT_EQ (named.hash.isNotEmpty(), relink || landsBeforeTheSave);
                    if (relink)
                    {
                        EXPECT_EQ (named.hash, hash);
                    }
                    EXPECT_TRUE (isLoading (q, clip, 0));
                }
                ASSERT_TRUE (waitForDecodes (q.sampleAssets));
                EXPECT_TRUE (loadIsWhole (q, clip, 0, b.file));
                if (! earliest)
                    earliest = byFolder (q.rackStore.copyState(), b.folder);
                else
                    expectSameRack (byFolder (q.rackStore.copyState(), b.folder), *earliest);
            }

            // The same state once the file has gone.
            ASSERT_TRUE (b.file.moveFileTo (b.folder.file ("gone.wav")));
            ProcessorRig restored;
            auto& q = *restored.processor;
            q.setStateInformation (state.getData(), (int) state.getSize());
            ASSERT_TRUE (waitForDecodes (q.sampleAssets));
            const auto kept = q.rackStore.copyState().findPlacement (clip)->samples[0];
            EXPECT_EQ (kept.location, landsBeforeTheSave ? b.file.getFullPathName()
                                      : relink           ? b.folder.file ("moved.wav").getFullPathName()
                                                         : juce::String());
            if (relink)
            {
                EXPECT_EQ (kept.hash, hash);
            }
            const auto request = q.sampleAssets.getSampleRequest (clip, 0);
            ASSERT_TRUE (request.has_value());
            EXPECT_EQ (request->status, SampleLoadStatus::missing);
        }
    }
}

// The user asks for a file, loads a patch file, and steps back and forth across the two documents
// with UNDO and REDO while the decode thread finishes the file and the audio thread plays. Each
// UNDO gives the first document with the file or with its load under way; once the file is in, it
// stays whole, and so do the files asked for before it.
TEST (SampleLoadDocumentThreads, EveryLoadFinishingWhileTheUserStepsAcrossAPatchLoadIsKept)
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
        ASSERT_TRUE (p.requestSampleLoad (clip, slot, file, false));
        b.loadPatch();

        const auto end = juce::Time::getMillisecondCounter() + 10000u;
        for (;;)
        {
            ASSERT_LT (juce::Time::getMillisecondCounter(), end) << "load " << i << " never landed";
            p.undo();
            ++steps;
            // Read as one: the load's outcome lands before or after, not in between.
            const auto edit = p.beginEdit();
            if (b.slotLocation (slot) == file.getFullPathName())
                break;
            if (! isLoading (p, clip, slot))
            {
                ADD_FAILURE() << "load " << i << ": UNDO gave neither the file nor its load";
                ++lost;
                break;
            }
            p.redo();
        }
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        if (! loadIsWhole (p, clip, slot, file))
            ++lost;
    }
    audio.stop();
    EXPECT_EQ (lost, 0) << "of " << loads << " loads, over " << steps << " UNDOs across a patch load";
    for (int slot = 0; slot < numSampleSlots; ++slot)
        EXPECT_TRUE (loadIsWhole (p, clip, slot, files[(size_t) (loads - numSampleSlots + slot)]));
    EXPECT_TRUE (audio.outputWasFinite());
}
