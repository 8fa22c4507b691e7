// Full snapshots through the triple buffer: keep versus reset, the merge of commands and pattern
// updates by sequence number, the installation of modules, cables, banks, modulation and
// bindings, and the rings that carry patterns and parameter feedback.

#include "engine/RackEngine.h"
#include "support/Rig.h"
#include "support/SnapshotWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
int activeCables (const RackEngine& engine)
{
    int count = 0;
    for (auto& cable : engine.cables)
        count += cable.active ? 1 : 0;
    return count;
}

// An update replaces a whole pattern, not one step. Only the note of one step in track 0 is set
// here; the other steps carry their default values, and these overwrite the bank too.
SequencerPatternUpdate patternWith (std::uint32_t moduleId, int pattern, int step, int note)
{
    SequencerPatternUpdate update;
    update.moduleId = moduleId;
    update.pattern = (std::uint8_t) pattern;
    update.patternData.steps[0][(size_t) step].note = (std::uint8_t) note;
    return update;
}

// Changes a single step of pattern 0, track 0, and leaves its neighbours as they are. The merge
// test relies on this difference from a pattern update to tell in which order the two were
// applied.
EngineCommand stepCommand (std::uint32_t moduleId, int step, int note)
{
    EngineCommand command;
    command.type = EngineCommandType::setSequencerStep;
    command.moduleId = moduleId;
    command.pattern = 0;
    command.track = 0;
    command.step = (std::uint8_t) step;
    command.stepData.note = (std::uint8_t) note;
    return command;
}
} // namespace

TEST (EngineSnapshotIntake, TheNextBlockInstallsTheSubmittedRack)
{
    Rig rig;
    auto& engine = rig.engine();
    {
        SnapshotWriter writer (engine);
        writer.module (5, ModuleType::vco).parameters[0] = 12.0f;
        writer.module (9, ModuleType::audioOutput);
        writer.cable (3, 5, 0, 9, 0);
        writer.submit (false);
    }
    // Submitting only hands the snapshot over. The slots change when a block takes it, so the
    // module is not there yet.
    EXPECT_EQ (engine.findModuleSlot (5), -1);

    rig.apply();
    // In an empty rack the modules take slots in the order they were written.
    ASSERT_EQ (engine.findModuleSlot (5), 0);
    ASSERT_EQ (engine.findModuleSlot (9), 1);
    EXPECT_FLOAT_EQ (engine.slots[0].parameters[0], 12.0f);
    EXPECT_EQ (activeCables (engine), 1);
    // Nothing was pushed after the submission, so the snapshot's number is still the newest one
    // given out.
    EXPECT_EQ (engine.lastSnapshotSequence, engine.publicationSequence);
    EXPECT_EQ (engine.lastSnapshotEpoch, 1u);
    // The read-outs are indexed by slot, and slot 1 holds module 9.
    EXPECT_EQ (engine.readouts.publishedModuleId[1].load(), 9);

    // Nothing new waits: the next block installs nothing again.
    engine.slots[0].parameters[0] = 3.0f;
    // A second install would write 12 over the 3 set by hand.
    rig.apply();
    EXPECT_FLOAT_EQ (engine.slots[0].parameters[0], 3.0f);
}

TEST (EngineSnapshotIntake, KeepContinuesARunningOscillatorAndResetRestartsIt)
{
    struct Case
    {
        const char* name;
        bool firstKeep; // a submission made just before the one that is installed
        bool secondKeep;
        // When false, firstKeep has no effect, because only the second submission is made.
        bool submitFirst;
        bool expectContinued;
    };
    // The third row is the delicate one: the reset is replaced by a newer snapshot before any
    // block sees it, and its demand must still reach the audio thread. If only the newest keep
    // flag counted, the old phase would survive.
    const Case cases[] = {
        {"keep", false, true, false, true},
        {"reset", false, false, false, false},
        {"a reset overtaken by a keep still resets", false, true, true, false},
        {"two keeps keep", true, true, true, true},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        auto& engine = rig.engine();
        {
            SnapshotWriter writer (engine);
            writer.module (1, ModuleType::vco);
            writer.module (2, ModuleType::lfo);
            writer.submit (false);
        }
        rig.renderSamples (333);
        const double phase = rig.slot (1).channels[0].phase;
        // A phase of 0 would make a continued oscillator look the same as a restarted one.
        ASSERT_GT (phase, 0.0);

        if (c.submitFirst)
        {
            // No block runs between this submission and the next, so the engine takes only the
            // newer snapshot, yet has to honour both flags.
            SnapshotWriter writer (engine);
            writer.module (1, ModuleType::vco);
            writer.module (2, ModuleType::lfo);
            writer.submit (c.firstKeep);
        }
        {
            SnapshotWriter writer (engine);
            // The new parameter value is expected in each case: keeping preserves the running
            // state of a module, while its parameters come from the snapshot. It also shows that
            // the second snapshot was the one installed.
            writer.module (1, ModuleType::vco).parameters[1] = 0.5f;
            writer.module (2, ModuleType::lfo);
            writer.submit (c.secondKeep);
        }
        rig.apply();

        // The exact comparison works because apply() installs the snapshot without advancing the
        // oscillator.
        EXPECT_EQ (rig.slot (1).channels[0].phase, c.expectContinued ? phase : 0.0) << c.name;
        EXPECT_FLOAT_EQ (rig.slot (1).parameters[1], 0.5f) << c.name;
        EXPECT_EQ (rig.slotOf (1), 0) << c.name;
        EXPECT_EQ (rig.slotOf (2), 1) << c.name;
    }
}

TEST (EngineSnapshotIntake, KeepRemovesWhatIsGoneAndRecreatesAChangedType)
{
    Rig rig;
    auto& engine = rig.engine();
    {
        SnapshotWriter writer (engine);
        writer.module (1, ModuleType::vco);
        writer.module (2, ModuleType::vco);
        writer.module (3, ModuleType::vco);
        // Both ends of this cable change in the next snapshot: module 1 becomes another type and
        // module 2 leaves.
        writer.cable (1, 1, 0, 2, 0);
        writer.submit (false);
    }
    rig.renderSamples (100);
    const double keptPhase = rig.slot (3).channels[0].phase;
    {
        SnapshotWriter writer (engine);
        // Module 3 is now listed first, though it sits in slot 2, to show that modules are matched
        // by id and not by their place in the list.
        writer.module (3, ModuleType::vco);
        writer.module (1, ModuleType::lfo); // same id, other type
        writer.module (7, ModuleType::vcf);
        writer.submit (true);
    }
    rig.apply();

    EXPECT_EQ (rig.slotOf (2), -1);
    // A kept module stays in its slot. Moving it would separate it from the state held there.
    EXPECT_EQ (rig.slotOf (3), 2);
    EXPECT_EQ (rig.slot (3).channels[0].phase, keptPhase);
    ASSERT_GE (rig.slotOf (1), 0);
    EXPECT_EQ (rig.slot (1).type, ModuleType::lfo);
    // The oscillator that had this id ran for 100 samples. None of its state may pass to the new
    // lfo, so the phase starts at 0.
    EXPECT_EQ (rig.slot (1).channels[0].phase, 0.0);
    // Only its presence is checked: which of the free slots the new module takes is left open.
    EXPECT_GE (rig.slotOf (7), 0);
    EXPECT_EQ (activeCables (engine), 0); // cables come only from the snapshot
}

TEST (EngineSnapshotIntake, SkipsRepeatedIdsUnknownTypesAndCountsPastCapacity)
{
    Rig rig;
    auto& engine = rig.engine();
    {
        SnapshotWriter writer (engine);
        writer.module (4, ModuleType::vco).parameters[1] = 0.25f;
        // The first entry with an id wins, and the skipped one must not write its parameters
        // either, so 7.0 never appears.
        writer.module (4, ModuleType::lfo).parameters[1] = 7.0f; // repeated id: skipped
        writer.module (0, ModuleType::vco);
        writer.module (6, (ModuleType) 97);
        writer.module (8, ModuleType::lfo);
        // Five entries were written, but the count claims 1000. The install has to stop at the end
        // of the array instead of trusting the count.
        writer.snapshot.moduleCount = 1000;
        writer.submit (false);
    }
    rig.apply();
    EXPECT_EQ (rig.slot (4).type, ModuleType::vco);
    EXPECT_FLOAT_EQ (rig.slot (4).parameters[1], 0.25f);
    EXPECT_EQ (rig.slotOf (6), -1);
    // Module 4 has slot 0, so slot 1 here means that the repeated id, id 0 and the unknown type
    // used up no slots.
    EXPECT_EQ (rig.slotOf (8), 1);
}

TEST (EngineSnapshotIntake, ReadsAtMost256CablesAndOnlyThoseWithPortsInRange)
{
    Rig rig;
    auto& engine = rig.engine();
    {
        SnapshotWriter writer (engine);
        writer.module (1, ModuleType::vco);
        writer.module (2, ModuleType::lfo);
        for (int i = 0; i < maxCables; ++i)
        {
            // Cable ids are i + 1, so the bad ports belong to cables 11 and 201, and the missing
            // module to cable 101.
            const bool badPort = i == 10 || i == 200;
            const std::uint32_t target = i == 100 ? 55 : 2; // 55 is not in the rack
            // The port numbers repeat, so many cables join the same two ports. They are still
            // separate cables, told apart by id.
            writer.cable ((std::uint32_t) i + 1, 1, i % 4, target, badPort ? 38 : i % 2);
        }
        // The count claims 44 more cables than the array holds.
        writer.snapshot.cableCount = 300;
        writer.submit (false);
    }
    rig.apply();
    // 256 cables are read; two fall out for their port and one for its missing module, which
    // leaves 253.
    EXPECT_EQ (activeCables (engine), 253);
    EXPECT_EQ (engine.findCableSlot (101), -1);
    EXPECT_GE (engine.findCableSlot (256), 0);
    // Cable 256 is the last one read, so nothing past the array became a cable.
    EXPECT_EQ (engine.findCableSlot (257), -1);
    EXPECT_EQ (engine.findCableSlot (11), -1);
}

// Commands and snapshots draw numbers from one sequence. The snapshot already stands for
// everything pushed before it, so an older command must not run on top of it, while a newer one
// must.
TEST (EngineSnapshotMerge, ACommandPushedBeforeTheSnapshotIsDroppedOneAfterIsApplied)
{
    for (const bool commandAfter : {false, true})
    {
        Rig rig;
        auto& engine = rig.engine();
        const auto vco = rig.add (ModuleType::vco);
        rig.apply();

        // This value is expected in neither case. Seeing 0.5 would mean that the older command ran
        // after the install.
        engine.pushCommand (EngineCommand::setParameter (vco, 1, 0.5f));
        {
            SnapshotWriter writer (engine);
            writer.module (vco, ModuleType::vco).parameters[1] = 0.25f;
            writer.submit (true);
        }
        if (commandAfter)
            engine.pushCommand (EngineCommand::setParameter (vco, 1, 0.75f));
        rig.apply();
        EXPECT_FLOAT_EQ (rig.slot (vco).parameters[1], commandAfter ? 0.75f : 0.25f);
    }
}

// Commands and pattern updates wait in separate queues, so only their sequence numbers tell which
// came first. Each queue alone being in order is not enough for the result expected here.
TEST (EngineSnapshotMerge, CommandsAndPatternUpdatesApplyInPushOrder)
{
    Rig rig;
    auto& engine = rig.engine();
    const auto sequencer = rig.add (ModuleType::matrixSequencer);
    rig.apply();

    // Steps 0 and 1 start as 10 and 11, the command makes them 10 and 21, the second pattern 30
    // and 31, and the last command 40 and 31.
    auto first = patternWith (sequencer, 0, 0, 10);
    first.patternData.steps[0][1].note = 11;
    ASSERT_TRUE (engine.pushSequencerPattern (first));
    ASSERT_TRUE (engine.pushCommand (stepCommand (sequencer, 1, 21)));
    auto second = patternWith (sequencer, 0, 0, 30);
    second.patternData.steps[0][1].note = 31;
    ASSERT_TRUE (engine.pushSequencerPattern (second));
    ASSERT_TRUE (engine.pushCommand (stepCommand (sequencer, 0, 40)));
    rig.apply();

    const auto& steps = engine.banks[rig.slot (sequencer).sequencerBankIndex].patterns[0].steps[0];
    // The pair 40 and 31 comes only from the true order. All patterns first would leave 40 and 21,
    // and all commands first would leave 30 and 31.
    EXPECT_EQ (steps[0].note, 40);
    EXPECT_EQ (steps[1].note, 31);
}

TEST (EngineSnapshotMerge, PatternUpdatesThatNameNoBankAreDropped)
{
    Rig rig;
    auto& engine = rig.engine();
    const auto sequencer = rig.add (ModuleType::matrixSequencer);
    const auto vco = rig.add (ModuleType::vco);
    rig.apply();
    const auto& bank = engine.banks[rig.slot (sequencer).sequencerBankIndex];
    // A copy of the whole bank, so that a stray write to any pattern is noticed and not just one
    // to the step named in an update.
    const auto before = bank;

    // The module exists but is no sequencer, so it has no bank to write to.
    engine.pushSequencerPattern (patternWith (vco, 0, 0, 1));
    // Patterns run from 0 to 7, so 8 is the first number out of range. The update with pattern 7
    // below is accepted.
    engine.pushSequencerPattern (patternWith (sequencer, 8, 0, 1));
    engine.pushSequencerPattern (patternWith (77, 0, 0, 1));
    rig.apply();
    EXPECT_EQ (bank, before);

    engine.pushSequencerPattern (patternWith (sequencer, 7, 3, 99));
    rig.apply();
    EXPECT_EQ (bank.patterns[7].steps[0][3].note, 99);
    // The update replaced the whole pattern, and its untouched steps carry the default note 60.
    EXPECT_EQ (bank.patterns[7].steps[0][0].note, 60);
}

TEST (EngineSnapshotMerge, APatternUpdateOlderThanTheSnapshotIsDropped)
{
    Rig rig;
    auto& engine = rig.engine();
    const auto sequencer = rig.add (ModuleType::matrixSequencer);
    rig.apply();

    // The two updates go to different patterns, so one install shows both outcomes: pattern 2 was
    // sent before the snapshot and is dropped, pattern 3 after it and is applied.
    engine.pushSequencerPattern (patternWith (sequencer, 2, 0, 1));
    {
        SnapshotWriter writer (engine);
        writer.module (sequencer, ModuleType::matrixSequencer);
        writer.submit (true);
    }
    engine.pushSequencerPattern (patternWith (sequencer, 3, 0, 2));
    rig.apply();
    const auto& bank = engine.banks[rig.slot (sequencer).sequencerBankIndex];
    // The default note is still there, so note 1 from the older update was never written.
    EXPECT_EQ (bank.patterns[2].steps[0][0].note, 60);
    EXPECT_EQ (bank.patterns[3].steps[0][0].note, 2);
}

TEST (EngineSnapshotMerge, TheRingsRefuseWhenFull)
{
    Rig rig;
    auto& engine = rig.engine();
    // A ring takes one entry less than its size. No block runs in this test, because it would take
    // entries out and the ring would not fill up.
    for (int i = 0; i < (int) patternRingSize - 1; ++i)
        EXPECT_TRUE (engine.pushSequencerPattern (SequencerPatternUpdate{}));
    const auto sequence = engine.publicationSequence;
    EXPECT_FALSE (engine.pushSequencerPattern (SequencerPatternUpdate{}));
    EXPECT_EQ (engine.publicationSequence, sequence + 1); // the number is used up anyway

    for (int i = 0; i < (int) feedbackRingSize - 1; ++i)
        EXPECT_TRUE (engine.pushFeedback ({(std::uint32_t) i + 1, 5, {1, 2, 3}, {4, 5, 6}}));
    EXPECT_FALSE (engine.pushFeedback ({}));
    ParameterFeedback feedback;
    // Popping returns the oldest entry, the one with module id 1, and frees the one place that the
    // last push needs.
    ASSERT_TRUE (engine.popFeedback (feedback));
    EXPECT_EQ (feedback.moduleId, 1u);
    EXPECT_EQ (feedback.values[2], 6.0f);
    EXPECT_TRUE (engine.pushFeedback ({}));
}

TEST (EngineSnapshotBanks, ASequencerBankIsCopiedOnlyWhenItChanged)
{
    Rig rig;
    auto& engine = rig.engine();
    // Publishes module 3 with a default bank in which one note is changed. The note tells which
    // publication a bank came from, and the default note 60 elsewhere shows whether the whole bank
    // was copied.
    const auto publish = [&engine] (bool keep, bool changed, int note)
    {
        SnapshotWriter writer (engine);
        auto& entry = writer.module (3, ModuleType::matrixSequencer);
        entry.bankIndex = 0;
        entry.bankChanged = changed;
        writer.snapshot.bankCount = 1;
        writer.snapshot.banks[0] = makeDefaultSequencerBank();
        writer.snapshot.banks[0].patterns[1].steps[2][3].note = (std::uint8_t) note;
        writer.submit (keep);
    };

    publish (false, false, 20); // a new slot takes the bank whatever the flag says
    rig.apply();
    // The reference stays useful through the later publications because they keep the module, and
    // with it its bank.
    auto& bank = engine.banks[rig.slot (3).sequencerBankIndex];
    EXPECT_EQ (bank.patterns[1].steps[2][3].note, 20);

    bank.patterns[0].steps[0][0].note = 90; // recorded by the engine meanwhile
    publish (true, false, 21);
    rig.apply();
    // With the flag off, neither the 60 nor the 21 of the published bank arrives, so what the
    // engine recorded in the meantime is not lost.
    EXPECT_EQ (bank.patterns[0].steps[0][0].note, 90);
    EXPECT_EQ (bank.patterns[1].steps[2][3].note, 20);

    publish (true, true, 22);
    rig.apply();
    // A changed bank is copied whole. The recorded 90 gives way to the default 60, and the
    // published 22 arrives with it.
    EXPECT_EQ (bank.patterns[0].steps[0][0].note, 60);
    EXPECT_EQ (bank.patterns[1].steps[2][3].note, 22);

    // An index past the banks in use is skipped.
    {
        SnapshotWriter writer (engine);
        auto& entry = writer.module (3, ModuleType::matrixSequencer);
        // With a bank count of 1 only bank 0 is in use, so index 1 is the first one past the end.
        entry.bankIndex = 1;
        writer.snapshot.bankCount = 1;
        writer.snapshot.banks[1].patterns[1].steps[2][3].note = 23;
        writer.submit (true);
    }
    rig.apply();
    EXPECT_EQ (bank.patterns[1].steps[2][3].note, 22);
}

TEST (EngineSnapshotBanks, TheGrainBankTokenFollowsItsChanges)
{
    struct Step
    {
        bool keep;
        std::uint64_t token;
        bool changed;
        std::uint64_t expectedToken;
    };
    // The steps run in order on one rig, so each keep refers to the state left by the step before.
    // The changed flag is off in every row: a different token is enough for the slot to take it
    // over.
    const Step steps[] = {
        {false, 4, false, 4}, // new slot
        {true, 9, false, 9},  // changed token
        {true, 9, false, 9},
        {false, 2, false, 2}, // full reset
    };
    Rig rig;
    auto& engine = rig.engine();
    for (const auto& step : steps)
    {
        SnapshotWriter writer (engine);
        auto& entry = writer.module (6, ModuleType::grainCitadel);
        entry.grainBankToken = step.token;
        entry.grainBanksChanged = step.changed;
        writer.submit (step.keep);
        rig.apply();
        EXPECT_EQ (rig.slot (6).grainBankToken, step.expectedToken);
    }
}

TEST (EngineSnapshotBindings, BindingsArriveWithTheirValueAlreadyApplied)
{
    Rig rig;
    auto& engine = rig.engine();
    {
        SnapshotWriter writer (engine);
        writer.module (2, ModuleType::vco);
        auto& binding = writer.snapshot.hostControls[4];
        binding.module = 2;
        binding.type = ModuleType::vco;
        binding.parameter = 1;
        // The rig's host values carry generation 1, so they do not match this binding.
        binding.bindingGeneration = 2; // the host's value belongs to an older binding: not applied
        binding.valueAtBinding = 77;
        writer.submit (false);
    }
    rig.apply();
    EXPECT_EQ (engine.hostControls[4].module, 2u);
    // The install records valueAtBinding as the value last applied. A host value accepted in its
    // place would have left a different word here.
    EXPECT_EQ (engine.lastAppliedHostValue[4], 77u);
}

TEST (EngineSnapshotModulation, TargetsAndPairsResolveToTheirSlots)
{
    Rig rig;
    auto& engine = rig.engine();
    {
        SnapshotWriter writer (engine);
        // The vcf takes slot 0 and the lfo slot 1, which are the slots expected below.
        writer.module (1, ModuleType::vcf);
        writer.module (2, ModuleType::lfo);
        auto& modulation = writer.snapshot.modulation;
        modulation.targetCount = 4;
        // A target resolves only if its module exists, has the stated type and its macro is from 0
        // to 7. The type matters because a parameter number means something else in another
        // module.
        modulation.targets[0] = {2, ModuleType::lfo, 1, 0.0f, 1.0f, 1.0f, 0, 0};
        modulation.targets[1] = {2, ModuleType::vco, 1, 0.0f, 1.0f, 1.0f, 1, 0};  // other type
        modulation.targets[2] = {2, ModuleType::lfo, 1, 0.0f, 1.0f, 1.0f, 8, 0};  // no such macro
        modulation.targets[3] = {44, ModuleType::lfo, 1, 0.0f, 1.0f, 1.0f, 2, 0}; // no such module
        modulation.pairCount = 3;
        // The cutoff runs from 20 to 20,000 Hz on a logarithmic scale. The install converts both
        // ends to 0..1, so 2000 Hz becomes two thirds and 20,000 Hz becomes 1.
        modulation.pairs[0] = {1, ModuleType::vcf, 0, 0, 2000.0f, 20000.0f};
        modulation.pairs[1] = {1, ModuleType::vcf, 0, 0, std::nanf (""), 5.0f}; // default, then the minimum
        modulation.pairs[2] = {2, ModuleType::vcf, 0, 0, 2000.0f, 3.0f};        // other type: kept as given
        modulation.morphEnabled = true;
        modulation.morphCvModule = 2;
        writer.submit (false);
    }
    rig.apply();

    const auto& modulation = engine.modulation;
    EXPECT_EQ (modulation.targets[0].slot, 1);
    EXPECT_EQ (modulation.targets[1].slot, unresolvedSlot);
    EXPECT_EQ (modulation.targets[2].slot, unresolvedSlot);
    EXPECT_EQ (modulation.targets[3].slot, unresolvedSlot);

    EXPECT_EQ (modulation.pairs[0].slot, 0);
    EXPECT_NEAR (modulation.pairs[0].valueA, 2.0f / 3.0f, 1e-6); // ln 100 / ln 1000
    EXPECT_FLOAT_EQ (modulation.pairs[0].valueB, 1.0f);
    const auto cutoff = *getParameterDescriptor (ModuleType::vcf, 0);
    EXPECT_NEAR (modulation.pairs[1].valueA, (float) cutoff.toNormalised (cutoff.defaultValue), 1e-6);
    EXPECT_FLOAT_EQ (modulation.pairs[1].valueB, 0.0f);
    EXPECT_EQ (modulation.pairs[2].slot, unresolvedSlot);
    // An unresolved pair has no matching parameter range to convert with, so its value stays in
    // Hz.
    EXPECT_FLOAT_EQ (modulation.pairs[2].valueA, 2000.0f);

    EXPECT_EQ (modulation.morphCvSlot, 1);
}

TEST (EngineSnapshotModulation, AMacroWithTargetsKeepsGlidingOneWithoutJumps)
{
    Rig rig;
    auto& engine = rig.engine();
    const auto publish = [&engine] (bool withTargetOnMacro0, float hostValue)
    {
        SnapshotWriter writer (engine);
        writer.module (2, ModuleType::lfo);
        if (withTargetOnMacro0)
        {
            writer.snapshot.modulation.targetCount = 1;
            writer.snapshot.modulation.targets[0] = {2, ModuleType::lfo, 1, 0.0f, 1.0f, 1.0f, 0, 0};
        }
        // Host controls 56 to 63 carry macros 0 to 7. The small offset gives each macro its own
        // value, for example 0.35 for macro 5 when the base is 0.3.
        for (int k = 0; k < 8; ++k)
            writer.snapshot.hostControls[(size_t) (56 + k)].value = hostValue + 0.01f * (float) k;
        writer.submit (true);
    };

    publish (true, 0.3f);
    rig.apply();
    EXPECT_FLOAT_EQ (engine.smoothedMacros[0], 0.3f); // it had no targets before
    EXPECT_FLOAT_EQ (engine.smoothedMacros[5], 0.35f);

    // Stands for a glide caught halfway, away from both the old and the new host values.
    engine.smoothedMacros[0] = 0.5f;
    engine.smoothedMacros[5] = 0.5f;
    publish (true, 0.7f);
    rig.apply();
    // Macro 0 had a target before and has one now, so it stays at 0.5 and glides on from there. A
    // jump to 0.7 would be a jump in the lfo's parameter.
    EXPECT_FLOAT_EQ (engine.smoothedMacros[0], 0.5f);
    // Macro 5 drives nothing, so it can take its new value of 0.7 + 0.05 at once.
    EXPECT_FLOAT_EQ (engine.smoothedMacros[5], 0.75f);
}
