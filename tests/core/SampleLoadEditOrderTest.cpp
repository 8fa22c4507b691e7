// A sample load that finishes while the user edits lands between two edits, never inside one. An
// edit that works from a copy of the rack (a workshop change, a duplicate, a paste, an assistant's
// result) and does not touch the load's slot then keeps the load whole: the slot names the file,
// the request is ready and the audio is there. First the load's store is made to come at the worst
// moment, between an edit's copy and its replacement; then real threads race a file decoding after
// another against edits back to back. scripts/sanitize runs the threaded test under ThreadSanitizer.

#include "core/ProcessorAudioThread.h"
#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "support/ParameterLookup.h"
#include "support/SampleLoads.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t clip = samplerClip, vco = samplerVco, vcf = samplerVcf;
const std::uint8_t coarse = (std::uint8_t) parameterIndexOf (ModuleType::vco, "coarse");

struct Bench
{
    Bench() { rig.install (samplerRack()); }

    OrvekProcessor& p() { return *rig.processor; }
    RackState live() { return p().rackStore.copyState(); }
    bool loading (int slot) { return isLoading (p(), clip, slot); }

    ProcessorRig rig;
    TemporaryFolder folder;
};
} // namespace

// The workshop's edits copy the rack, change the copy and replace the rack with it. A load whose
// decode finishes after the copy is stored after the replacement, not undone by it.
TEST (SampleLoadEditOrder, ALoadFinishingBetweenAnEditsCopyAndItsReplacementIsKept)
{
    Bench b;
    const auto file = distinctSampleFile (b.folder, 1);
    auto& p = b.p();
    DecodeGate gate (p.sampleAssets);
    ASSERT_TRUE (p.requestSampleLoad (clip, 0, file, false));
    {
        const auto edit = p.beginEdit();
        auto copy = p.getCurrentRack();
        gate.release();
        ASSERT_TRUE (waitForLoadOutcome (p, clip, 0));
        EXPECT_TRUE (b.loading (0)) << "the load was stored inside the edit";
        copy.workshop.scenes[0].name = "VERSE";
        ASSERT_TRUE (p.applyRackState (std::move (copy), true, false));
    }
    ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    EXPECT_TRUE (loadIsWhole (p, clip, 0, file));
    EXPECT_EQ (b.live().workshop.scenes[0].name, "VERSE");

    // A failed load's outcome waits for the edit the same way.
    const auto damaged = b.folder.file ("damaged.wav");
    writeBytes (damaged, { 'R', 'I', 'F', 'F', 1, 2, 3 });
    DecodeGate second (p.sampleAssets);
    ASSERT_TRUE (p.requestSampleLoad (clip, 1, damaged, false));
    {
        const auto edit = p.beginEdit();
        second.release();
        ASSERT_TRUE (waitForLoadOutcome (p, clip, 1));
        EXPECT_TRUE (b.loading (1)) << "the failure was stored inside the edit";
    }
    ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    const auto failed = p.sampleAssets.getSampleRequest (clip, 1);
    ASSERT_TRUE (failed.has_value());
    EXPECT_EQ (failed->status, SampleLoadStatus::failed);
    EXPECT_TRUE (loadIsWhole (p, clip, 0, file));
}

// The user edits back to back on the message thread while the decode thread finishes one load
// after another and the audio thread plays. Every edit leaves the clip-cell alone, so every load
// must be kept.
TEST (SampleLoadThreads, EveryLoadFinishedWhileTheUserEditsBackToBackIsKept)
{
    struct Edit
    {
        const char* name;
        std::function<void (OrvekProcessor&, int round)> run;
    };
    const auto vcoAsCopied = [] (OrvekProcessor& p) { return *p.getCurrentRack().findPlacement (vco); };
    const Edit edits[] = {
        { "a workshop change",
          [] (OrvekProcessor& p, int round)
          {
              auto workshop = p.rackStore.copyState().workshop;
              workshop.scenes[1].name = "TAKE " + juce::String (round);
              p.applyWorkshopState (workshop);
          } },
        { "a duplicate, then its removal",
          [vcoAsCopied] (OrvekProcessor& p, int)
          {
              if (const auto copy = p.duplicateModule (vcoAsCopied (p), {}, 60, 2, false))
                  p.removeModule (*copy);
          } },
        { "a paste with its cable, then its removal",
          [vcoAsCopied] (OrvekProcessor& p, int)
          {
              const auto rack = p.rackStore.copyState();
              const std::vector<ShownModule> ends{ ShownModule::of (*rack.findPlacement (vcf), rack.document) };
              if (const auto pasted = p.duplicateModule (vcoAsCopied (p), rack.cables, 60, 2, true, nullptr, &ends))
                  p.removeModule (*pasted);
          } },
        { "a knob's turn",
          [] (OrvekProcessor& p, int round) { p.setModuleParameter (vco, coarse, (float) (round % 12)); } },
    };

    constexpr int loads = 40;
    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.name);
        Bench b;
        auto& p = b.p();
        std::vector<juce::File> files;
        for (int i = 0; i < loads; ++i)
            files.push_back (distinctSampleFile (b.folder, i));

        AudioThread audio (p);
        int lost = 0, edited = 0;
        for (int i = 0; i < loads; ++i)
        {
            const int slot = i % numSampleSlots;
            ASSERT_TRUE (p.requestSampleLoad (clip, slot, files[(size_t) i], false));
            const auto end = juce::Time::getMillisecondCounter() + 10000u;
            while (b.loading (slot) && juce::Time::getMillisecondCounter() < end)
                edit.run (p, edited++);
            ASSERT_FALSE (b.loading (slot)) << "load " << i << " never finished";
            // One more edit after the load, which must keep it too.
            edit.run (p, edited++);
            if (! loadIsWhole (p, clip, slot, files[(size_t) i]))
                ++lost;
        }
        audio.stop();
        EXPECT_EQ (lost, 0) << "of " << loads << " loads, over " << edited << " edits";
        EXPECT_TRUE (audio.outputWasFinite());
    }
}
