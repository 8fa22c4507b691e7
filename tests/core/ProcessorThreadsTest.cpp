// The processor as a DAW drives it: its own audio thread renders without pause while a host thread
// moves Rack Controls and the message thread edits, saves and collects. Host-control values must
// land, and a grain-bank saved on the audio thread must reach the saved state whole. scripts/sanitize
// runs these under ThreadSanitizer, which reports any access the hand-offs leave unordered.

#include "core/ProcessorAudioThread.h"
#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "hosted/grain/GrainBank.h"
#include "support/GrainBankFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

TEST (ProcessorThreads, RackControlsMovedByAHostThreadLandWhileTheRackChanges)
{
    // The default patch (Rack Control 02 drives the filter's cutoff) plus a sequencer that records.
    constexpr std::uint32_t sequencerId = 9;
    ProcessorRig rig;
    auto& p = *rig.processor;
    auto rack = RackStore().copyState();
    addDefaultPatchModule (rack, sequencerId, ModuleType::matrixSequencer, 0, 1);
    rack.nextModuleId = sequencerId + 1;
    rack.columns = 120;
    rig.install (rack);
    ASSERT_TRUE (p.rackStore.setSequencerRecordArm (sequencerId, true, 0, false));
    p.publishRackToEngine (true, nullptr, sequencerId);

    AudioThread audio (p);
    std::atomic<bool> hosting{ true };
    constexpr float finalValue = 0.25f;
    std::thread host (
        [&]
        {
            for (int i = 0; hosting.load(); ++i)
                for (int k : { 0, 1, 2, 20 })
                    p.hostControls[(size_t) k]->setValue ((float) ((i + k) % 100) * 0.01f);
            p.hostControls[1]->setValue (finalValue);
        });

    // The message thread: knob edits, publications, a binding made and taken away, saving and
    // collecting, all while both other threads run.
    for (int round = 0; round < 40; ++round)
    {
        EXPECT_TRUE (p.setModuleParameter (2, 1, (float) (round % 5) * 0.1f));
        if (round % 5 == 0)
            p.publishRackToEngine (true, nullptr, 0);
        if (round % 10 == 3)
        {
            EXPECT_TRUE (p.bindHostControl (9, 7, 0));
        }
        if (round % 10 == 8)
        {
            EXPECT_TRUE (p.unbindHostControl (9));
        }
        juce::MemoryBlock state;
        p.getStateInformation (state);
        p.drainRecordedSteps();
        audio.waitForBlocks (1);
    }

    hosting = false;
    host.join();
    audio.waitForBlocks (2);
    audio.stop();

    // The host's last value is what the engine plays and what the rack stores.
    const auto cutoff = getModuleDescriptor (ModuleType::vcf).parameters[0];
    const float expected = cutoff.fromNormalisedClamped (finalValue);
    EXPECT_EQ (p.hostControls[1]->getValue(), finalValue);
    EXPECT_FLOAT_EQ (rig.engineParameter (3, 0), expected);
    EXPECT_FLOAT_EQ (p.getCurrentRack().findPlacement (3)->parameters[0], expected);
    EXPECT_TRUE (audio.outputWasFinite());
}

TEST (ProcessorThreads, ABankSavedOnTheAudioThreadReachesTheSavedStateWhole)
{
    auto rack = grainCitadelRecordingRack();

    ProcessorRig rig;
    auto& p = *rig.processor;
    rig.install (rack);
    AudioThread audio (p);
    audio.waitForBlocks (200); // over a second of the sine in the recording

    // SAVE pressed; the state is saved over and over while the audio thread writes the bank, as a
    // host that saves its project meanwhile does.
    ASSERT_TRUE (p.setModuleParameter (2, 27, 1.0f));
    std::vector<std::uint32_t> saved;
    for (int attempt = 0; attempt < 5000 && saved.empty(); ++attempt)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        const auto banks = p.rackStore.copyState().findPlacement (2)->grainBanks;
        if (banks != nullptr && ! banks->banks[0].empty())
            saved = banks->banks[0];
        else
            audio.waitForBlocks (1);
    }
    ASSERT_TRUE (p.setModuleParameter (2, 27, 0.0f));
    audio.stop();

    ASSERT_FALSE (saved.empty());
    EXPECT_TRUE (GrainBankBlob::isValid (saved.data(), saved.size()));
    EXPECT_EQ (saved.size(), 29707u);

    // The saved state carries the same bank into another instance.
    juce::MemoryBlock state;
    p.getStateInformation (state);
    ProcessorRig other;
    other.processor->setStateInformation (state.getData(), (int) state.getSize());
    const auto restored = other.processor->rackStore.copyState().findPlacement (2)->grainBanks;
    ASSERT_NE (restored, nullptr);
    EXPECT_TRUE (restored->banks[0] == saved);
    EXPECT_TRUE (audio.outputWasFinite());
}
