// Steps recorded from MIDI reach the rack model however the project is used: on saving, on a
// new preparation, on the editor's timer, and on the processor's own timer while no editor is
// open. The editor shell's duties are checked here too.

#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "editor/OrvekEditor.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t sequencerId = 9;
constexpr int recordedNote = 50; // not in the default bank

// The default patch with a running matrix sequencer recording onto track 0.
void installRecordingRack (ProcessorRig& rig)
{
    RackStore store;
    auto rack = store.copyState();
    addDefaultPatchModule (rack, sequencerId, ModuleType::matrixSequencer, 0, 1);
    rack.nextModuleId = sequencerId + 1;
    rack.columns = 120;
    rig.install (rack);
    ASSERT_TRUE (rig.processor->rackStore.setSequencerRecordArm (sequencerId, true, 0, false));
    rig.processor->publishRackToEngine (true, nullptr, sequencerId);
}

void playRecordedNote (ProcessorRig& rig)
{
    rig.render (4800, 480,
                { { 100, juce::MidiMessage::noteOn (1, recordedNote, (juce::uint8) 100) },
                  { 2000, juce::MidiMessage::noteOff (1, recordedNote) } });
}

bool rackHoldsTheRecordedNote (OrvekProcessor& processor)
{
    const auto rack = processor.rackStore.copyState();
    const auto& bank = *rack.findPlacement (sequencerId)->sequencerBank;
    for (auto& step : bank.patterns[0].steps[0])
        if (step.gate != 0 && step.note == recordedNote)
            return true;
    return false;
}

struct CountingListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        stateChanges += details.nonParameterStateChanged ? 1 : 0;
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }
    int stateChanges = 0;
    std::map<int, int> ends;
};
} // namespace

TEST (ProcessorRecordedSteps, EveryWayOfCollectingThemStoresTheStep)
{
    struct Case
    {
        const char* name;
        bool reportsChange;
        std::function<void (ProcessorRig&)> collect;
    };
    const Case cases[] = {
        { "saving", false,
          [] (ProcessorRig& rig)
          {
              juce::MemoryBlock state;
              rig.processor->getStateInformation (state);
          } },
        { "preparing again", true, [] (ProcessorRig& rig) { rig.processor->prepareToPlay (48000.0, 480); } },
        { "the processor's own timer", true, [] (ProcessorRig&) { ProcessorRig::pumpMessages (400); } },
        { "the editor's timer", true,
          [] (ProcessorRig& rig)
          {
              std::unique_ptr<juce::AudioProcessorEditor> editor (rig.processor->createEditorIfNeeded());
              ASSERT_NE (dynamic_cast<OrvekEditor*> (editor.get()), nullptr);
              ProcessorRig::pumpMessages (400);
              rig.processor->editorBeingDeleted (editor.get());
          } },
        { "draining directly", true, [] (ProcessorRig& rig) { EXPECT_GE (rig.processor->drainRecordedSteps(), 1u); } },
    };
    for (auto& c : cases)
    {
        ProcessorRig rig;
        installRecordingRack (rig);
        CountingListener host;
        rig.processor->addListener (&host);
        playRecordedNote (rig);
        ASSERT_FALSE (rackHoldsTheRecordedNote (*rig.processor)) << c.name;
        c.collect (rig);
        EXPECT_TRUE (rackHoldsTheRecordedNote (*rig.processor)) << c.name;
        // The host hears that its project changed, unless the steps went into the state it saves.
        EXPECT_EQ (host.stateChanges >= 1, c.reportsChange) << c.name;
        EXPECT_EQ (rig.processor->drainRecordedSteps(), 0u) << c.name;
        rig.processor->removeListener (&host);
    }
}

TEST (ProcessorRecordedSteps, NothingRecordedReportsNothing)
{
    ProcessorRig rig;
    CountingListener host;
    rig.processor->addListener (&host);
    EXPECT_EQ (rig.processor->drainRecordedSteps(), 0u);
    ProcessorRig::pumpMessages (200);
    EXPECT_EQ (host.stateChanges, 0);
    rig.processor->removeListener (&host);
}

TEST (ProcessorEditorShell, ClosingTheEditorEndsOpenGestures)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    EXPECT_TRUE (p.hasEditor());
    CountingListener host;
    p.addListener (&host);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1320);
        EXPECT_EQ (editor->getHeight(), 820);
        p.beginParameterGesture (3, 0);
        p.beginHostControlGesture (57);
        EXPECT_EQ (p.gestureDepth[1], 1);
        p.editorBeingDeleted (editor.get());
    }
    EXPECT_EQ (host.ends[1], 1);
    EXPECT_EQ (host.ends[57], 1);
    EXPECT_EQ (p.gestureDepth[57], 0);
    p.removeListener (&host);
}
