// A long random session at the processor: thousands of edits, undos and redos in any order.
// After every one the live rack must already be normalised (installing it again changes
// nothing), the engine must hold exactly the store's modules and cables, and it must still
// render finite audio.

#include "core/PatchStream.h"
#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "support/RackComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Every draw, from the choice of action to the notes of the rendered block, comes from one random
// engine, so adding or removing a draw anywhere changes the rest of the session. A step is act(),
// then rendersFiniteAudio(), then expectEngineFollowsTheStore(), since the slots are compared
// after a block has been rendered.
class Session
{
public:
    explicit Session (std::uint32_t seed) : random (seed)
    {
        // The rack is enlarged first so that there is a row 2 with columns 60, 80, 100, 120 and
        // 140 for the five modules. Counting nextModuleId up with each one keeps it past the ids
        // in use.
        auto rack = rig.processor->rackStore.copyState();
        rack.rows = 4;
        rack.columns = 160;
        int column = 60;
        for (auto type : { ModuleType::matrixSequencer, ModuleType::clipCell, ModuleType::noise,
                           ModuleType::attenuverter, ModuleType::multiple })
        {
            addDefaultPatchModule (rack, rack.nextModuleId++, type, column, 2);
            column += 20;
        }
        rig.install (rack);
    }

    // One random user action; returns its name for the failure report.
    const char* act()
    {
        auto& p = processor();
        // Actions pick from this copy, so the pointers anyPlacement returns stay valid while the
        // processor changes its own rack.
        const auto rack = p.rackStore.copyState();
        // An action's share is its number of labels out of 24. Undo has three, and redo gets the
        // unlisted 21, 22 and 23, so each comes up about once in eight steps.
        switch (pick (24))
        {
        case 0:
        case 1:
        case 2:
            p.pushUndoCheckpoint();
            // The index may lie past the parameters of the type, and anyValue looks only at the
            // range of parameter 0, so the value can be far outside the range of the parameter
            // being set.
            if (auto* placement = anyPlacement (rack))
                p.setModuleParameter (placement->id, (std::uint8_t) pick (maxParameters), anyValue (*placement));
            return "parameter";
        case 3:
        case 4:
        case 5:
            // The two numbers run from -10 to 189 and from -1 to 8, beyond both ends of a rack of
            // 160 columns and 4 rows.
            if (auto* placement = anyPlacement (rack))
                p.duplicateModule (*placement, rack.cables, pick (200) - 10, pick (10) - 1, pick (2) == 0);
            return "duplicate";
        case 6:
            p.pushUndoCheckpoint();
            if (auto* placement = anyPlacement (rack))
                p.removeModule (pick (10) == 0 ? 999 : placement->id);
            return "remove module";
        case 7:
            p.pushUndoCheckpoint();
            if (! rack.cables.empty())
                p.removeCable (rack.cables[(size_t) pick ((int) rack.cables.size())].id);
            return "remove cable";
        case 8:
        case 9:
        case 10:
            connectSomething (rack);
            return "connect";
        case 11:
            editWorkshop (rack);
            return "workshop";
        case 12:
            editSequencer (rack);
            return "sequencer";
        case 13:
            if (auto* placement = anyPlacement (rack))
                p.bindHostControl (pick (64), placement->id, (std::uint8_t) pick (8));
            return "bind";
        case 14:
            p.clearHostControl (pick (64));
            return "clear host control";
        case 15:
            p.setReservedHostControlValue (55 + pick (9), uniform (-0.2f, 1.2f));
            return "macro or morph";
        case 16:
            p.hostControls[(size_t) pick (64)]->setValueNotifyingHost (uniform (0.0f, 1.0f));
            return "host automation";
        case 17:
            // Saving and reloading comes up once in 240 steps, about ten times a session. The idle
            // steps still get all the checks.
            if (pick (10) == 0)
            {
                juce::MemoryBlock state;
                p.getStateInformation (state);
                p.setStateInformation (state.getData(), (int) state.getSize());
                return "host state";
            }
            return "nothing";
        case 18:
        case 19:
        case 20:
            p.undo();
            return "undo";
        default:
            p.redo();
            return "redo";
        }
    }

    // A block with a note now and then.
    bool rendersFiniteAudio()
    {
        // The two events are drawn separately, so one block can hold both, the note at sample 0
        // and its release at sample 32. A note without a release stays held into later blocks and
        // edits.
        std::vector<TimedMidi> midi;
        if (pick (8) == 0)
            midi.push_back ({ 0, juce::MidiMessage::noteOn (1, 48 + pick (24), (juce::uint8) 100) });
        if (pick (8) == 0)
            midi.push_back ({ 32, juce::MidiMessage::allNotesOff (1) });
        const auto out = rig.render (64, 64, midi);
        for (int c = 0; c < out.getNumChannels(); ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                if (! std::isfinite (out.getSample (c, i)))
                    return false;
        return true;
    }

    // The engine after a block holds the store's modules, with their types, and its cables.
    void expectEngineFollowsTheStore()
    {
        const auto rack = processor().rackStore.copyState();
        // Sets leave the order of the engine's slots out of the comparison, and a module left over
        // in the engine fails it just as a missing one does.
        std::set<std::pair<std::uint32_t, ModuleType>> stored, playing;
        for (const auto& placement : rack.placements)
            stored.insert ({ placement.id, placement.type });
        for (const auto& slot : processor().engine->slots)
            if (slot.active)
                playing.insert ({ slot.moduleId, slot.type });
        EXPECT_EQ (playing, stored);
        for (const auto& cable : rack.cables)
            EXPECT_GE (processor().engine->findCableSlot ((std::int32_t) cable.id), 0) << "cable " << cable.id;
    }

    OrvekProcessor& processor() { return *rig.processor; }

private:
    // Both bounds of the distribution are inclusive, hence count - 1. The count must be at least
    // 1, as an upper bound of -1 is undefined behaviour; callers check for empty lists and missing
    // ports first.
    int pick (int count) { return std::uniform_int_distribution<int> (0, count - 1) (random); }
    float uniform (float low, float high) { return std::uniform_real_distribution<float> (low, high) (random); }

    const ModulePlacement* anyPlacement (const RackState& rack)
    {
        if (rack.placements.empty())
            return nullptr;
        return &rack.placements[(size_t) pick ((int) rack.placements.size())];
    }

    // Within the range, beyond it, or not a number at all.
    float anyValue (const ModulePlacement& placement)
    {
        if (pick (30) == 0)
            return std::numeric_limits<float>::quiet_NaN();
        // The range is widened by a fifth of its span at each end. A type without parameters falls
        // back to -1 to 1, a span of 2, which gives values from -1.4 to 1.4.
        const auto descriptor = getParameterDescriptor (placement.type, 0);
        const float low = descriptor ? descriptor->minimum : -1.0f, high = descriptor ? descriptor->maximum : 1.0f;
        const float span = high - low;
        return uniform (low - 0.2f * span, high + 0.2f * span);
    }

    // A cable as the editor adds one: a checkpoint, then the rack with the cable, which may
    // name ports the types lack.
    void connectSomething (const RackState& rack)
    {
        auto* source = anyPlacement (rack);
        auto* target = anyPlacement (rack);
        // One check covers both pointers, as an empty rack yields null twice. Source and target
        // may be the same module.
        if (source == nullptr)
            return;
        // Mostly ports the types have.
        const bool anyPorts = pick (5) == 0;
        const int outputs = getModuleDescriptor (source->type).numOutputs();
        const int inputs = getModuleDescriptor (target->type).numInputs();
        // A type without outputs also draws from 8, because pick must not be given 0. The input
        // below follows the same rule.
        const int sourcePort = anyPorts || outputs == 0 ? pick (8) : pick (outputs);
        const int targetPort = anyPorts || inputs == 0 ? pick (8) : pick (inputs);

        processor().pushUndoCheckpoint();
        auto next = rack;
        next.cables.push_back ({ next.nextCableId++, source->id, (std::uint8_t) sourcePort, target->id,
                                 (std::uint8_t) targetPort, (std::uint8_t) pick (8) });
        processor().applyRackState (std::move (next), true, false);
    }

    // A workshop action: a macro target, a scene capture or the morph switch.
    void editWorkshop (const RackState& rack)
    {
        auto* placement = anyPlacement (rack);
        if (placement == nullptr)
            return;
        auto next = rack;
        auto& workshop = next.workshop;
        const auto parameter = (std::uint8_t) pick (6);
        switch (pick (3))
        {
        case 0:
            workshop.macros[(size_t) pick (8)].targets.push_back ({ placement->id, placement->type, parameter,
                                                                    uniform (0.0f, 1.0f), uniform (0.0f, 1.0f),
                                                                    uniform (0.25f, 4.0f) });
            break;
        case 1:
            workshop.scenes[(size_t) pick (2)].controls.push_back (
                { placement->id, placement->type, parameter, anyValue (*placement) });
            break;
        default:
            workshop.morphEnabled = ! workshop.morphEnabled;
            break;
        }
        // The edit so far is in a copy, so the checkpoint still comes before any change to the
        // live rack.
        processor().pushUndoCheckpoint();
        processor().applyRackState (std::move (next), true, false);
    }

    void editSequencer (const RackState& rack)
    {
        // The loop does not stop at the first match, so the last sequencer in the rack gets the
        // edit, often a duplicate.
        const ModulePlacement* sequencer = nullptr;
        for (const auto& placement : rack.placements)
            if (placement.type == ModuleType::matrixSequencer)
                sequencer = &placement;
        if (sequencer == nullptr)
            return;

        processor().pushUndoCheckpoint();
        auto& p = processor();
        switch (pick (3))
        {
        case 0:
        {
            SequencerStep step;
            step.gate = 1;
            step.note = (std::uint8_t) pick (140);
            step.ratchet = (std::uint8_t) pick (12);
            // Track and step run to 16, one past the last index, so about one edit in nine (1 -
            // 256/289) has to be refused. Notes reach 139 and the ratchet can be 0.
            p.applySequencerStepEdit (sequencer->id, (std::uint8_t) pick (17), (std::uint8_t) pick (17), step);
            break;
        }
        case 1:
            p.applySequencerLaneEdit (sequencer->id, (std::uint8_t) pick (5), (std::uint8_t) pick (17),
                                      (std::uint8_t) pick (256));
            break;
        default:
        {
            auto pattern = makeDefaultSequencerPattern();
            pattern.steps[(size_t) pick (16)][(size_t) pick (16)].gate = 1;
            pattern.tracks[(size_t) pick (16)].length = (std::uint8_t) pick (40);
            p.applySequencerBankEdit (sequencer->id, (std::uint8_t) pick (9), pattern);
            break;
        }
        }
    }

    ProcessorRig rig{ 2, 2, 48000.0, 64 };
    // The standard fixes this engine's numbers for a seed but not how the distributions use them,
    // so another standard library may play a different session.
    std::mt19937 random;
};
} // namespace

TEST (RackSoak, RandomEditsUndosAndRedosKeepTheRackNormalisedAndTheEnginePlaying)
{
    for (std::uint32_t seed : { 20240611u, 99u })
    {
        SCOPED_TRACE (::testing::Message() << "seed " << seed);
        Session session (seed);
        RackStore probe;
        int undos = 0;

        for (int step = 0; step < 2500; ++step)
        {
            const char* action = session.act();
            SCOPED_TRACE (::testing::Message() << "step " << step << ": " << action);
            // Wrapping the name in a juce::String compares the text; two plain char pointers would
            // compare addresses.
            undos += juce::String (action) == "undo";

            const auto live = session.processor().rackStore.copyState();
            probe.replaceState (live);
            expectSameRack (probe.copyState(), live);
            ASSERT_TRUE (session.rendersFiniteAudio());
            session.expectEngineFollowsTheStore();
            EXPECT_LE (session.processor().undoEntries().size(), 64u);
            EXPECT_LE (session.processor().redoEntries().size(), 64u);
            // Stops at the first bad step, whose number and action the trace reports, since later
            // steps would only build on a broken rack.
            if (HasFailure())
                return;
        }
        // Guards against a session that hardly undoes anything: 2500 steps at one in eight give
        // about 312 undo calls, so 250 leaves room for chance. Calls that find nothing to undo
        // count too.
        EXPECT_GT (undos, 250);
    }
}
