// A load request that fails changes nothing: the slot and every copy of the rack end as had it
// failed the moment it was asked. The slot keeps the file it holds, or goes on loading the file
// asked for before, which then lands as it would have; a patch or host state saved while the
// failing pick waits opens with what the slot held before it, and with the pick when it loads. The
// decode is held so that the loads end at the named moments.

#include "core/PatchStream.h"
#include "core/SampleHistoryBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t clip = samplerClip;
using Bench = SampleHistoryBench;

juce::File randomBytesNamedWav (const TemporaryFolder& folder)
{
    const auto file = folder.file ("corrupt.wav");
    std::vector<std::uint8_t> bytes (4096);
    juce::Random random (96);
    for (auto& byte : bytes)
        byte = (std::uint8_t) random.nextInt (256);
    writeBytes (file, bytes);
    return file;
}

juce::File truncatedFlac (const TemporaryFolder& folder)
{
    const auto file = writeSampleFile (folder.file ("cut.flac"), makeNoisyTestAudio (2, 70001), 48000.0);
    auto bytes = readBytes (file);
    bytes.resize (bytes.size() * 3 / 4);
    writeBytes (file, bytes);
    return file;
}

// A file picked into the clip-cell as the editor picks it: its own undo step, kept only when the
// request was made.
bool pickAsOneStep (Bench& b, const juce::File& file, bool verifyIdentity = false)
{
    auto& p = b.p();
    const auto edit = p.beginEdit();
    auto snapshot = p.makeUndoSnapshot();
    if (! p.requestSampleLoad (clip, 0, file, verifyIdentity))
        return false;
    p.pushUndoSnapshot (std::move (snapshot));
    return true;
}

// A file that fails, the status its request ends with, and the request for it into the clip-cell's
// slot 0 (a different file is asked for under the identity the slot names).
struct FailingFile
{
    const char* name;
    SampleLoadStatus status;
    std::function<juce::File (const Bench&)> file;
    bool verifyIdentity = false;
};

const FailingFile failingFiles[] = {
    { "a missing file", SampleLoadStatus::missing, [] (const Bench& b) { return b.folder.file ("missing.wav"); } },
    { "random bytes named .wav", SampleLoadStatus::failed,
      [] (const Bench& b) { return randomBytesNamedWav (b.folder); } },
    { "a truncated FLAC", SampleLoadStatus::failed, [] (const Bench& b) { return truncatedFlac (b.folder); } },
    { "a different file under a hash check", SampleLoadStatus::differentFile,
      [] (const Bench& b) { return distinctSampleFile (b.folder, 3); }, true },
};

} // namespace

// What came before the failing pick, by the file the slot must end with: one landed; one landed and
// another picked over it, still decoding; a restored state reloading the file it names, saved once
// the file had landed or while it decoded. The pick,
// then a knob turn; UNDO of the turn brings back the entry taken while the pick waited, REDO turns
// the knob again. Wherever the pick fails, the live slot and each step give the slot what came
// before, whole: its file named with its identity and its audio playing.
TEST (SampleLoadFailure, AFailingPickLeavesTheSlotAndItsHistoryWithWhatCameBefore)
{
    struct Before
    {
        const char* name;
        int endsWith; // the index of distinctSampleFile the slot ends with
        std::function<void (Bench&, std::optional<DecodeGate>&)> take;
        bool namesAHash = true; // an identity can be checked against the slot
    };
    const Before befores[] = {
        { "a landed file", 1,
          [] (Bench& b, std::optional<DecodeGate>& gate)
          {
              ASSERT_TRUE (b.p().requestSampleLoad (clip, 0, b.file, false));
              ASSERT_TRUE (waitForDecodes (b.p().sampleAssets));
              gate.emplace (b.p().sampleAssets);
          } },
        { "a pick still decoding", 2,
          [] (Bench& b, std::optional<DecodeGate>& gate)
          {
              ASSERT_TRUE (b.p().requestSampleLoad (clip, 0, b.file, false));
              ASSERT_TRUE (waitForDecodes (b.p().sampleAssets));
              gate.emplace (b.p().sampleAssets);
              ASSERT_TRUE (pickAsOneStep (b, distinctSampleFile (b.folder, 2)));
          } },
        { "a restored state's reload", 1,
          [] (Bench& b, std::optional<DecodeGate>& gate)
          {
              // The clip-cell's slot 0 names the file as a state saved once it had landed names it.
              const auto identity = FileIdentity::of (b.file);
              auto rack = samplerRack();
              rack.findPlacement (clip)->samples[0] = {
                  0, b.file.getFullPathName(), identity.sha256, b.file.getFileName(), identity.frames, 8000, 1
              };
              gate.emplace (b.p().sampleAssets);
              setStateAsHost (b.p(), std::move (rack));
              ASSERT_TRUE (isLoading (b.p(), clip, 0));
          } },
        { "a restored state saved while its file decoded", 1,
          [] (Bench& b, std::optional<DecodeGate>& gate)
          {
              juce::MemoryBlock state;
              {
                  ProcessorRig saving;
                  saving.install (samplerRack());
                  const DecodeGate held (saving.processor->sampleAssets);
                  ASSERT_TRUE (saving.processor->requestSampleLoad (clip, 0, b.file, false));
                  saving.processor->getStateInformation (state);
              }
              gate.emplace (b.p().sampleAssets);
              b.p().setStateInformation (state.getData(), (int) state.getSize());
              ASSERT_TRUE (isLoading (b.p(), clip, 0));
          },
          false },
    };
    const char* const stepNames[] = { "the pick", "a knob turn", "UNDO", "REDO" };
    const std::function<void (Bench&)> steps[] = {
        [] (Bench& b) { b.turnKnob (7.0f); },
        [] (Bench& b) { b.p().undo(); },
        [] (Bench& b) { b.p().redo(); },
    };

    for (const auto& failing : failingFiles)
    {
        for (const auto& before : befores)
        {
            if (failing.verifyIdentity && ! before.namesAHash)
                continue;
            for (size_t landing = 0; landing <= std::size (steps); ++landing)
            {
                SCOPED_TRACE (::testing::Message() << failing.name << " over " << before.name
                                                   << ", the decode let go after " << stepNames[landing]);
                Bench b;
                const auto expected = FileIdentity::of (distinctSampleFile (b.folder, before.endsWith));
                std::optional<DecodeGate> gate;
                before.take (b, gate);
                const auto file = failing.file (b);
                EXPECT_EQ (pickAsOneStep (b, file, failing.verifyIdentity),
                           failing.status != SampleLoadStatus::missing);

                for (size_t k = 0; k <= std::size (steps); ++k)
                {
                    if (k == landing)
                    {
                        b.landNow (gate);
                        if (k == 0)
                        {
                            // The failure reaches the user as the slot's request.
                            const auto request = b.p().sampleAssets.getSampleRequest (clip, 0);
                            ASSERT_TRUE (request.has_value());
                            EXPECT_EQ (request->status, failing.status);
                            EXPECT_TRUE (request->message.isNotEmpty());
                        }
                    }
                    if (k >= landing)
                    {
                        ASSERT_TRUE (waitForDecodes (b.p().sampleAssets));
                        EXPECT_TRUE (slotHolds (b.p(), clip, 0, &expected)) << "after " << stepNames[k];
                    }
                    if (k < std::size (steps))
                        steps[k](b);
                }
                EXPECT_EQ (b.coarseValue(), 7.0f);
            }
        }
    }
}

// A file lands in slot 0, another is picked into slot 1 and waits on the decode thread, and a file
// is picked into slot 0 behind it; a patch file and a host state are saved meanwhile. Each names the
// pick in slot 0, as before, and what the slot held before it; opened, the slot holds that file
// when the pick fails, and the pick when it loads, as the rack they were saved from ends.
TEST (SampleLoadFailure, APatchOrStateSavedWhileAPickWaitsOpensWithWhatTheRackEndsWith)
{
    struct Pick
    {
        const char* name;
        std::function<juce::File (const Bench&)> file;
        bool verifyIdentity = false;
        bool loads = false;
        bool failsAtOnce = false;
    };
    std::vector<Pick> picks;
    for (const auto& failing : failingFiles)
        picks.push_back (
            { failing.name, failing.file, failing.verifyIdentity, false, failing.status == SampleLoadStatus::missing });
    picks.push_back (
        { "a file that loads", [] (const Bench& b) { return distinctSampleFile (b.folder, 2); }, false, true, false });

    for (const bool asPatchFile : { true, false })
    {
        for (const auto& pick : picks)
        {
            SCOPED_TRACE (::testing::Message()
                          << pick.name << ", saved as " << (asPatchFile ? "a patch file" : "host state"));
            Bench b;
            auto& p = b.p();
            const auto landed = FileIdentity::of (b.file);
            const auto waiting = FileIdentity::of (distinctSampleFile (b.folder, 4));
            const auto picked = pick.loads ? std::optional (FileIdentity::of (pick.file (b))) : std::nullopt;
            const auto& endsWith = picked.has_value() ? *picked : landed;

            ASSERT_TRUE (p.requestSampleLoad (clip, 0, b.file, false));
            ASSERT_TRUE (waitForDecodes (p.sampleAssets));
            const auto before = p.rackStore.copyState().findPlacement (clip)->samples[0];
            std::optional<DecodeGate> gate (std::in_place, p.sampleAssets);
            ASSERT_TRUE (p.requestSampleLoad (clip, 1, waiting.file, false));
            const auto file = pick.file (b);
            EXPECT_EQ (p.requestSampleLoad (clip, 0, file, pick.verifyIdentity), ! pick.failsAtOnce);

            ProcessorRig opened;
            auto& q = *opened.processor;
            if (asPatchFile)
            {
                const auto patch = b.folder.file ("saved.vmopatch");
                ASSERT_EQ (p.savePatchFile (patch), "");
                ASSERT_EQ (q.loadPatchFile (patch), "");
            }
            else
            {
                juce::MemoryBlock state;
                p.getStateInformation (state);
                // A reader that knows no fall-backs reads the slot as it did: the pick's file.
                const auto saved = readHostStateStream (state.getData(), state.getSize());
                ASSERT_TRUE (saved.has_value());
                const auto& named = saved->findPlacement (clip)->samples[0];
                EXPECT_EQ (named.location, pick.failsAtOnce ? before.location : file.getFullPathName());
                const auto fallbacks = std::find_if (saved->sampleFallbacks.begin(), saved->sampleFallbacks.end(),
                                                     [] (const SampleFallbacks& f) { return f.slot == 0; });
                if (pick.failsAtOnce)
                {
                    EXPECT_EQ (fallbacks, saved->sampleFallbacks.end());
                }
                else
                {
                    ASSERT_NE (fallbacks, saved->sampleFallbacks.end());
                    EXPECT_EQ (fallbacks->module, clip);
                    EXPECT_EQ (fallbacks->references, std::vector<SampleAssetReference>{ before });
                }
                q.setStateInformation (state.getData(), (int) state.getSize());
            }
            ASSERT_TRUE (waitForDecodes (q.sampleAssets));
            EXPECT_TRUE (slotHolds (q, clip, 0, &endsWith)) << "opened";
            EXPECT_TRUE (slotHolds (q, clip, 1, &waiting)) << "opened";

            b.landNow (gate);
            EXPECT_TRUE (slotHolds (p, clip, 0, &endsWith)) << "the rack saved from";
            EXPECT_TRUE (slotHolds (p, clip, 1, &waiting)) << "the rack saved from";
        }
    }
}

// The slot holds a file; with the decode thread busy, a good file is picked into it, then many
// broken ones, each at a path of its own, and a patch file and a host state are saved meanwhile.
// Opened, each ends the slot with the file the live slot ends with: a slot waits for as many loads
// as a saved slot brings back, so the good pick counts only while it is among them.
TEST (SampleLoadFailure, ManyPicksWaitingEndTheSlotAsTheRackSavedFromEndsIt)
{
    for (const int brokenPicks : { 14, 15, 16, 19 })
    {
        for (const bool asPatchFile : { true, false })
        {
            SCOPED_TRACE (::testing::Message() << brokenPicks << " broken picks, saved as "
                                               << (asPatchFile ? "a patch file" : "host state"));
            Bench b;
            auto& p = b.p();
            const auto held = FileIdentity::of (b.file);
            const auto good = FileIdentity::of (distinctSampleFile (b.folder, 2));
            const auto broken = truncatedFlac (b.folder);
            const auto& endsWith = brokenPicks < SampleFallbacks::maxRead ? good : held;

            ASSERT_TRUE (p.requestSampleLoad (clip, 0, b.file, false));
            ASSERT_TRUE (waitForDecodes (p.sampleAssets));
            std::optional<DecodeGate> gate (std::in_place, p.sampleAssets);
            ASSERT_TRUE (pickAsOneStep (b, good.file));
            for (int i = 0; i < brokenPicks; ++i)
            {
                const auto copy = b.folder.file ("cut-" + juce::String (i) + ".flac");
                ASSERT_TRUE (broken.copyFileTo (copy));
                ASSERT_TRUE (pickAsOneStep (b, copy));
            }

            ProcessorRig opened;
            auto& q = *opened.processor;
            if (asPatchFile)
            {
                const auto patch = b.folder.file ("saved.vmopatch");
                ASSERT_EQ (p.savePatchFile (patch), "");
                ASSERT_EQ (q.loadPatchFile (patch), "");
            }
            else
            {
                juce::MemoryBlock state;
                p.getStateInformation (state);
                q.setStateInformation (state.getData(), (int) state.getSize());
            }
            ASSERT_TRUE (waitForDecodes (q.sampleAssets));
            EXPECT_TRUE (slotHolds (q, clip, 0, &endsWith)) << "opened";

            b.landNow (gate);
            EXPECT_TRUE (slotHolds (p, clip, 0, &endsWith)) << "the rack saved from";
        }
    }
}
