// Steps recorded from MIDI reach the rack model however the project is used: on saving, on a
// new preparation, on the editor's timer, and on the processor's own timer while no editor is
// open; only into the document they were recorded in. The editor shell's duties are checked here too.

#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "editor/OrvekEditor.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Both the recording rack and the host's rack use this id on purpose: a step matched by module id
// alone would land in the wrong document, and the tests would see it there.
constexpr std::uint32_t sequencerId = 9;
constexpr int recordedNote = 50; // not in the default bank

// The default patch with a running matrix sequencer recording onto track 0.
void installRecordingRack (ProcessorRig& rig)
{
    // The order matters: the rack is installed first because arming works on the sequencer in the
    // processor's store, and the publish comes last so that the engine gets the rack with
    // recording armed.
    RackStore store;
    auto rack = store.copyState();
    addDefaultPatchModule (rack, sequencerId, ModuleType::matrixSequencer, 0, 1);
    rack.nextModuleId = sequencerId + 1;
    rack.columns = 120;
    rig.install (rack);
    // A failed ASSERT leaves only this helper, not the calling test, which would go on and fail
    // later for want of a recorded note.
    ASSERT_TRUE (rig.processor->rackStore.setSequencerRecordArm (sequencerId, true, 0, false));
    rig.processor->publishRackToEngine (true, nullptr, sequencerId);
}

void playRecordedNote (ProcessorRig& rig)
{
    // Event positions count from the start of the whole render, not of a block: with blocks of 480
    // samples, the note starts in the first block and ends at sample 2000, in the fifth (1920 to
    // 2399).
    rig.render (4800, 480,
                { { 100, juce::MidiMessage::noteOn (1, recordedNote, (juce::uint8) 100) },
                  { 2000, juce::MidiMessage::noteOff (1, recordedNote) } });
}

// Scans the whole of track 0 in pattern 0, since the step the note falls on depends on timing. The
// rack must contain the sequencer: the placement is dereferenced unchecked.
bool holdsTheRecordedNote (const RackState& rack)
{
    const auto& bank = *rack.findPlacement (sequencerId)->sequencerBank;
    for (auto& step : bank.patterns[0].steps[0])
        if (step.gate != 0 && step.note == recordedNote)
            return true;
    return false;
}

bool rackHoldsTheRecordedNote (OrvekProcessor& processor)
{
    return holdsTheRecordedNote (processor.rackStore.copyState());
}

// The rack a host or a patch file brings: a matrix sequencer with the recording sequencer's id,
// elsewhere, not recording, with a track 0 of its own.
RackState hostRackWithTheSameSequencerId()
{
    RackStore store;
    auto rack = store.copyState();
    addDefaultPatchModule (rack, sequencerId, ModuleType::matrixSequencer, 20, 2);
    rack.nextModuleId = sequencerId + 1;
    rack.columns = 120;
    // A placement holds its bank through a shared pointer, so the edit goes into a fresh copy that
    // then replaces the old one; other holders of the old bank keep it unchanged.
    auto bank = std::make_shared<SequencerBank> (*rack.findPlacement (sequencerId)->sequencerBank);
    // Fills every step of the recorded track with note 64, so a stray recorded note 50 must
    // replace one of these and show up in the comparison.
    for (auto& step : bank->patterns[0].steps[0])
        step = { .gate = 1, .note = 64, .gateLength = 50, .velocity = 90 };
    rack.findPlacement (sequencerId)->sequencerBank = std::move (bank);
    return rack;
}

std::string describe (const SequencerStep& s)
{
    // The casts to int make byte-sized fields print as numbers; a stream would write them as
    // characters.
    std::ostringstream text;
    text << "gate " << (int) s.gate << " skip " << (int) s.skip << " note " << (int) s.note << " length "
         << (int) s.gateLength << " velocity " << (int) s.velocity << " probability " << (int) s.probability
         << " ratchet " << (int) s.ratchet << " offset " << (int) s.timingOffset << " condition " << (int) s.condition
         << " slide " << (int) s.slide;
    return text.str();
}

// Every step of every pattern, field by field; only the steps that differ are reported.
void expectSameSteps (const SequencerBank& actual, const SequencerBank& expected, const std::string& where)
{
    for (int p = 0; p < sequencerPatterns; ++p)
        for (int t = 0; t < sequencerTracks; ++t)
            for (int s = 0; s < sequencerSteps; ++s)
            {
                const auto& a = actual.patterns[(size_t) p].steps[(size_t) t][(size_t) s];
                const auto& e = expected.patterns[(size_t) p].steps[(size_t) t][(size_t) s];
                EXPECT_EQ (describe (a), describe (e)) << where << ": pattern " << p << " track " << t << " step " << s;
            }
}

// The reference points into the bank the rack holds, so the rack must outlive its use.
const SequencerBank& bankOf (const RackState& rack)
{
    return *rack.findPlacement (sequencerId)->sequencerBank;
}

struct CountingListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Counts only notifications that flag a non-parameter state change; others, such as a
        // latency change alone, leave the count as it is.
        stateChanges += details.nonParameterStateChanged ? 1 : 0;
    }
    // The map creates a missing entry at zero, so the first end of a gesture gives 1, and an index
    // that never ended reads as 0.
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
              // The editor stays open during the wait, so the step has to be collected while a
              // window exists.
              ProcessorRig::pumpMessages (400);
              // JUCE expects the processor to be told before the editor is destroyed, which
              // happens when the unique_ptr leaves this scope.
              rig.processor->editorBeingDeleted (editor.get());
          } },
        { "draining directly", true, [] (ProcessorRig& rig) { EXPECT_GE (rig.processor->drainRecordedSteps(), 1u); } },
    };
    for (auto& c : cases)
    {
        ProcessorRig rig;
        installRecordingRack (rig);
        CountingListener host;
        // Listens only after the rack is installed, so changes reported during the setup don't
        // count.
        rig.processor->addListener (&host);
        playRecordedNote (rig);
        // The step must still be pending here, or the case would pass without its way of
        // collecting having done anything. No messages are pumped before this point, so no timer
        // has collected it.
        ASSERT_FALSE (rackHoldsTheRecordedNote (*rig.processor)) << c.name;
        c.collect (rig);
        EXPECT_TRUE (rackHoldsTheRecordedNote (*rig.processor)) << c.name;
        // The host hears that its project changed, unless the steps went into the state it saves.
        EXPECT_EQ (host.stateChanges >= 1, c.reportsChange) << c.name;
        // Collecting takes the steps out: a second drain finds none, so no step is stored twice.
        EXPECT_EQ (rig.processor->drainRecordedSteps(), 0u) << c.name;
        // The listener is declared after the rig and so destroyed before it; it has to be removed
        // while both exist.
        rig.processor->removeListener (&host);
    }
}

TEST (ProcessorRecordedSteps, StepsOfAnEarlierDocumentAreDroppedNotStored)
{
    struct Arrival
    {
        const char* name;
        // Brings the rack as a new document; none keeps the document the step was recorded in.
        std::function<void (OrvekProcessor&, const RackState&, const juce::File&)> bring;
    };
    // The first entry has an empty function and serves as the control: the same recording and
    // collecting must store the step when no document arrives.
    const Arrival arrivals[] = {
        { "no new document", nullptr },
        { "a host's state",
          [] (OrvekProcessor& p, const RackState& rack, const juce::File&) { setStateAsHost (p, rack); } },
        { "a patch file", [] (OrvekProcessor& p, const RackState& rack, const juce::File& file)
          { ASSERT_EQ (loadAsPatchFile (p, rack, file), ""); } },
    };

    // What a way of collecting leaves: the count it reports (saving reports none) and every rack
    // that must show the outcome.
    struct Collected
    {
        // Empty means that this way reports no count, which differs from a reported count of 0.
        std::optional<std::uint64_t> stored;
        std::vector<RackState> racks;
    };
    struct Way
    {
        const char* name;
        std::function<Collected (OrvekProcessor&)> collect;
    };
    const Way ways[] = {
        { "draining",
          [] (OrvekProcessor& p) {
              // Braced initialisers are evaluated from left to right, so the drain runs before the
              // rack is copied and the copy shows its result.
              return Collected{ p.drainRecordedSteps(), { p.rackStore.copyState() } };
          } },
        { "saving",
          [] (OrvekProcessor& p)
          {
              juce::MemoryBlock state;
              p.getStateInformation (state);
              auto saved = readHostStateStream (state.getData(), state.getSize());
              // EXPECT instead of ASSERT, because ASSERT returns without a value and this lambda
              // must return one. If reading fails, only the live rack is passed on.
              EXPECT_TRUE (saved.has_value());
              Collected collected{ std::nullopt, { p.rackStore.copyState() } };
              if (saved)
                  collected.racks.push_back (std::move (*saved));
              return collected;
          } },
    };

    const auto hostRack = hostRackWithTheSameSequencerId();
    for (const auto& arrival : arrivals)
        for (const auto& way : ways)
        {
            const auto name = std::string (arrival.name) + ", " + way.name;
            ProcessorRig rig;
            TemporaryFolder folder;
            installRecordingRack (rig);
            playRecordedNote (rig);
            // The document arrives after the note was played but before anything collected it, so
            // the pending step belongs to the document being replaced.
            if (arrival.bring)
                arrival.bring (*rig.processor, hostRack, folder.file ("host.vmopatch"));

            const auto collected = way.collect (*rig.processor);
            ASSERT_FALSE (collected.racks.empty()) << name;
            for (size_t i = 0; i < collected.racks.size(); ++i)
            {
                const auto where = name + (i == 0 ? " (live rack)" : " (saved state)");
                // Comparing the whole bank also catches a step stored in another pattern or track,
                // which a search of track 0 would miss.
                if (arrival.bring)
                    expectSameSteps (bankOf (collected.racks[i]), bankOf (hostRack), where);
                else
                    EXPECT_TRUE (holdsTheRecordedNote (collected.racks[i])) << where;
            }
            if (collected.stored.has_value())
            {
                if (arrival.bring)
                    EXPECT_EQ (*collected.stored, 0u) << name;
                else
                    EXPECT_GE (*collected.stored, 1u) << name;
            }
            // Holds for dropped steps as well: they are discarded for good and can't turn up in a
            // later drain.
            EXPECT_EQ (rig.processor->drainRecordedSteps(), 0u) << name;
        }
}

TEST (ProcessorRecordedSteps, NothingRecordedReportsNothing)
{
    ProcessorRig rig;
    CountingListener host;
    rig.processor->addListener (&host);
    EXPECT_EQ (rig.processor->drainRecordedSteps(), 0u);
    // Gives the timers a chance to run, since an idle pass must not tell the host that its project
    // changed.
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
        // Two gestures are left open on purpose, one begun through a module parameter, which the
        // host sees as index 1, and one begun directly on host index 57.
        p.beginParameterGesture (3, 0);
        p.beginHostControlGesture (57);
        EXPECT_EQ (p.gestureDepth[1], 1);
        p.editorBeingDeleted (editor.get());
    }
    // Exactly one end each: none would leave the host's gesture open, and two would mean it was
    // closed twice.
    EXPECT_EQ (host.ends[1], 1);
    EXPECT_EQ (host.ends[57], 1);
    EXPECT_EQ (p.gestureDepth[57], 0);
    p.removeListener (&host);
}
