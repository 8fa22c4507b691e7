// Engine commands: the ring, module and cable edits with their refusals, parameter clamps,
// sequencer edits and host-control bindings.

#include "engine/RackEngine.h"
#include "hosted/delay/DelayEffectsPool.h"
#include "hosted/grain/GrainCitadelPool.h"
#include "hosted/granular/GranularFieldPool.h"
#include "hosted/modulation/ModulationEffectsPool.h"
#include "hosted/spectrum/SpectrumVoicePool.h"
#include "support/Rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Sends commands to a RackEngine, lets a block apply them and then reads slots, cables, banks and
// pools directly. Commands wait in a ring, so nothing changes before rig.apply() or
// processBlock(), and commands sent together act in the order of sending. Ids from a fresh Rig
// start at 1 while slots start at 0, so the first module is id 1 in slot 0. A command refused
// while it is applied reports nothing to its sender; the tests therefore count active entries and
// check that the neighbours kept their values.
int activeSlots (const RackEngine& engine)
{
    int count = 0;
    for (auto& slot : engine.slots)
        count += slot.active ? 1 : 0;
    return count;
}

// findCableSlot tells whether one id is present. This count also catches a duplicate or a leftover
// entry.
int activeCables (const RackEngine& engine)
{
    int count = 0;
    for (auto& cable : engine.cables)
        count += cable.active ? 1 : 0;
    return count;
}

// Fields the caller does not set keep their defaults. For the pattern that is 255, which step
// edits take as the current pattern.
EngineCommand sequencerCommand (EngineCommandType type, std::uint32_t moduleId)
{
    EngineCommand command;
    command.type = type;
    command.moduleId = moduleId;
    return command;
}
} // namespace

TEST (EngineCommands, AddModuleTakesTheLowestFreeSlotWithItsDefaults)
{
    Rig rig;
    const auto vcf = rig.add (ModuleType::vcf);
    const auto midi = rig.add (ModuleType::midiCv);
    rig.apply();
    ASSERT_EQ (rig.slotOf (vcf), 0);
    ASSERT_EQ (rig.slotOf (midi), 1);
    auto& slot = rig.slot (vcf);
    EXPECT_EQ (slot.type, ModuleType::vcf);
    EXPECT_EQ (slot.parameters[0], 1800.0f);
    EXPECT_EQ (slot.parameters[3], 0.35f);
    EXPECT_EQ (slot.parameters[4], 0.0f);
    // The seed follows the module id and not the slot. The exact values are pinned because another
    // derivation would change the random sequence a module starts with.
    EXPECT_EQ (slot.random, 0x1BDCB3D2u);            // module id 1
    EXPECT_EQ (rig.slot (midi).random, 0x95E0ED6Fu); // module id 2
    EXPECT_EQ (rig.engine().readouts.publishedModuleId[0].load(), (std::int32_t) vcf);
}

TEST (EngineCommands, AddModuleRefusals)
{
    // type is an int so that the table can hold numbers that name no module type.
    struct Case
    {
        const char* what;
        std::uint32_t moduleId;
        int type;
    };
    const Case cases[] = {
        {"module id 0", 0, 1},
        {"type 97", 5, 97},
        {"type 255", 6, 255},
        {"an id already present", 1, 2},
    };
    for (auto& c : cases)
    {
        Rig rig;
        rig.add (ModuleType::vco); // id 1
        // A value other than the default, so that the case with the present id would show if the
        // module were set up afresh.
        rig.setParameter (1, 0, 12.0f);
        rig.send (EngineCommand::addModule (c.moduleId, (ModuleType) c.type));
        rig.apply();
        EXPECT_EQ (activeSlots (rig.engine()), 1) << c.what;
        EXPECT_EQ (rig.slot (1).type, ModuleType::vco) << c.what;
        EXPECT_EQ (rig.slot (1).parameters[0], 12.0f) << c.what;
    }
}

TEST (EngineCommands, ASixtyFifthModuleIsRefusedAndAFreedSlotIsReused)
{
    Rig rig;
    for (int i = 0; i < 64; ++i)
        rig.add (ModuleType::attenuverter);
    // The rig still hands out an id for the module the engine refuses; that id is in no slot
    // afterwards.
    const auto extra = rig.add (ModuleType::attenuverter);
    rig.apply();
    EXPECT_EQ (activeSlots (rig.engine()), 64);
    EXPECT_EQ (rig.slotOf (extra), -1);

    rig.remove (11); // slot 10
    rig.remove (31); // slot 30
    // Slots 10 and 30 are both free, and the lower one is taken.
    const auto next = rig.add (ModuleType::vco);
    rig.apply();
    EXPECT_EQ (rig.slotOf (next), 10);
}

TEST (EngineCommands, ATypeWithoutRoomLeavesNoTrace)
{
    // room is how many modules of the type one engine can hold. It is far below the 64 slots, so a
    // refusal here comes from the type's own limit.
    struct Case
    {
        ModuleType type;
        int room;
    };
    const Case cases[] = {
        {ModuleType::matrixSequencer, 4}, {ModuleType::spectrumVoice, 8}, {ModuleType::resonantBody, 4},
        {ModuleType::particleLoom, 2},    {ModuleType::vectorFold, 8},    {ModuleType::granularField, 2},
        {ModuleType::grainCitadel, 2},    {ModuleType::echoAtlas, 4},     {ModuleType::triadFurnace, 4},
        {ModuleType::chromeCurrent, 4},   {ModuleType::driftEnsemble, 4},
    };
    for (auto& c : cases)
    {
        Rig rig;
        for (int i = 0; i < c.room; ++i)
            rig.add (c.type);
        // For spectrumVoice, eight modules fill slots 0 to 7, the ninth is refused and the vca
        // lands in slot 8. If the refused module kept its slot, the vca would be in 9.
        const auto refused = rig.add (c.type);
        const auto after = rig.add (ModuleType::vca);
        rig.apply();
        EXPECT_EQ (activeSlots (rig.engine()), c.room + 1) << (int) c.type;
        EXPECT_EQ (rig.slotOf (refused), -1) << (int) c.type;
        EXPECT_EQ (rig.slotOf (after), c.room) << (int) c.type; // the refused module's slot was given back
        EXPECT_EQ (rig.engine().readouts.publishedModuleId[c.room].load(), (std::int32_t) after);

        // Id 1 held slot 0 and one of the type's places. Both must come free, or the new module
        // would be refused again or land in another slot.
        rig.remove (1);
        const auto again = rig.add (c.type);
        rig.apply();
        EXPECT_EQ (rig.slotOf (again), 0) << (int) c.type;
    }
}

TEST (EngineCommands, EveryMatrixSequencerGetsItsOwnDefaultBank)
{
    Rig rig;
    const auto first = rig.add (ModuleType::matrixSequencer);
    const auto second = rig.add (ModuleType::matrixSequencer);
    rig.apply();
    EXPECT_EQ (rig.slot (first).sequencerBankIndex, 0);
    EXPECT_EQ (rig.slot (second).sequencerBankIndex, 1);
    // The second bank is compared as a whole, so it must be filled in its own right and not share
    // the first one's data.
    const auto& bank = rig.engine().banks[1];
    EXPECT_EQ (bank, makeDefaultSequencerBank());

    rig.remove (first);
    rig.apply();
    EXPECT_FALSE (rig.engine().bankInUse[0]);
    // A blank bank differs from a default one: repeats of 0 is a value that setSequencerPattern
    // would raise to 1.
    EXPECT_EQ (rig.engine().banks[0].repeats[0], 0); // a blank bank
    EXPECT_EQ (rig.engine().banks[0].patterns[0].steps[0][0].gate, 0);
}

TEST (EngineCommands, SetParameterClampsToTheDescriptorRange)
{
    struct Case
    {
        float value, stored;
    };
    // Values that are not finite become 0 before the range is applied, so infinity ends at the
    // minimum of 1, while the finite 1e9 ends at the maximum of 16.
    const Case cases[] = {
        {4.0f, 4.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f}, // 0, then raised to the minimum
        {std::numeric_limits<float>::infinity(), 1.0f},
        {1e9f, 16.0f},
        {-3.0f, 1.0f},
    };
    Rig rig;
    const auto midi = rig.add (ModuleType::midiCv); // parameter 0: voices 1..16
    for (auto& c : cases)
    {
        rig.setParameter (midi, 0, c.value);
        rig.apply();
        EXPECT_EQ (rig.slot (midi).parameters[0], c.stored) << c.value;
    }

    // None of these three may write anything. Parameter 0 still has the 1.0 left by the last case,
    // which is what the final check expects.
    rig.setParameter (midi, 1, 3.0f);  // no such parameter
    rig.setParameter (midi, 32, 3.0f); // past the parameter array
    rig.setParameter (99, 0, 3.0f);    // no such module
    rig.apply();
    EXPECT_EQ (rig.slot (midi).parameters[1], 0.0f);
    EXPECT_EQ (rig.slot (midi).parameters[0], 1.0f);
}

TEST (EngineCommands, GrainCitadelBankButtonsQueueOnTheirRisingEdge)
{
    // parameter is the button's parameter number, bit its place in the mask of pending commands.
    struct Case
    {
        int parameter, bit;
    };
    const Case cases[] = {{23, 0}, {27, 1}, {28, 2}, {31, 3}};
    for (auto& c : cases)
    {
        Rig rig;
        const auto grain = rig.add (ModuleType::grainCitadel);
        rig.apply();
        auto& pool = *rig.engine().grainCitadelPool;
        // 0.4 still counts as released. The step to 1.0 is the edge that queues the command:
        // parameter 28 has bit 2 and so gives a mask of 4. The blocks have no samples, so the pool
        // does not run and the command stays pending to be read.
        rig.setParameter (grain, c.parameter, 0.4f);
        rig.apply();
        EXPECT_EQ (pool.pendingBankCommands (grain), 0) << c.parameter;
        rig.setParameter (grain, c.parameter, 1.0f);
        rig.apply();
        EXPECT_EQ (pool.pendingBankCommands (grain), 1 << c.bit) << c.parameter;
        EXPECT_EQ (rig.slot (grain).parameters[c.parameter], 1.0f);
    }

    Rig rig;
    const auto grain = rig.add (ModuleType::grainCitadel);
    // Its number lies between those of the buttons, so a test for a number range instead of the
    // four exact ones would fail here.
    rig.setParameter (grain, 26, 1.0f); // the bank selector queues nothing
    rig.apply();
    EXPECT_EQ (rig.engine().grainCitadelPool->pendingBankCommands (grain), 0);
}

TEST (EngineCommands, CablesAreAddedMovedReplacedAndRemoved)
{
    Rig rig;
    const auto a = rig.add (ModuleType::noise);
    const auto b = rig.add (ModuleType::vca);
    const auto c = rig.add (ModuleType::mixer);
    rig.send (EngineCommand::addCable (7, a, 0, b, 0));
    rig.send (EngineCommand::addCable (8, a, 1, c, 2));
    // addCable lets cables share an input; both stay and are summed when the input is gathered.
    rig.send (EngineCommand::addCable (9, a, 2, c, 2));
    rig.apply();
    auto& engine = rig.engine();
    EXPECT_EQ (activeCables (engine), 3);
    // cableCount is indexed by the destination's slot, here the mixer in slot 2.
    EXPECT_EQ (engine.cableCount[2], 2);

    rig.send (EngineCommand::addCable (7, b, 0, c, 1)); // the same id moves
    rig.apply();
    EXPECT_EQ (activeCables (engine), 3);
    const auto& moved = engine.cables[(size_t) engine.findCableSlot (7)];
    EXPECT_EQ (moved.sourceSlot, 1);
    EXPECT_EQ (moved.destinationSlot, 2);
    EXPECT_EQ (moved.destinationPort, 1);
    // The move also has to take the cable out of its old destination's count, or slot 1 would
    // still claim a cable it no longer has.
    EXPECT_EQ (engine.cableCount[1], 0);

    // Unlike addCable, connectCable clears the input first. Cables 8 and 9 go, while cable 7 stays
    // because it ends at port 1 of the same module.
    rig.send (EngineCommand::connectCable (10, b, 0, c, 2)); // replaces both cables into that input
    rig.apply();
    EXPECT_EQ (activeCables (engine), 2);
    EXPECT_EQ (engine.findCableSlot (8), -1);
    EXPECT_EQ (engine.findCableSlot (9), -1);
    EXPECT_GE (engine.findCableSlot (10), 0);

    // Without a target the cable is not stored at all, so only cable 10 is left after the removal
    // of 7.
    rig.send (EngineCommand::addCable (11, a, 0, 99, 0)); // no such target
    rig.disconnect (7);
    rig.disconnect (12345); // no such cable
    rig.apply();
    EXPECT_EQ (activeCables (engine), 1);
    EXPECT_EQ (engine.cableCount[2], 1);
}

TEST (EngineCommands, A257thCableIsRefused)
{
    Rig rig;
    const auto a = rig.add (ModuleType::noise);
    const auto b = rig.add (ModuleType::mixer);
    // Outputs and inputs repeat, so many of these cables join the same two ports. That is allowed;
    // only the total is limited. Ids run from 1 to 257 and the last one finds no room.
    for (int i = 0; i < 257; ++i)
    {
        rig.connect (a, i % 3, b, i % 4);
        if (i % 100 == 99)
            rig.apply();
    }
    rig.apply();
    EXPECT_EQ (activeCables (rig.engine()), 256);
    EXPECT_EQ (rig.engine().findCableSlot (257), -1);
    EXPECT_EQ (rig.engine().cableCount[1], 256);
}

TEST (EngineCommands, RemoveModuleTakesItsCablesBankAndReadOuts)
{
    Rig rig;
    const auto source = rig.add (ModuleType::noise);
    const auto sequencer = rig.add (ModuleType::matrixSequencer);
    const auto sink = rig.add (ModuleType::mixer);
    const auto kept = rig.connect (source, 0, sink, 0);
    rig.connect (source, 1, sequencer, 0);
    rig.connect (sequencer, 2, sink, 1);
    // Applies the edits before the state below is written by hand, so that the set-up cannot
    // overwrite it.
    rig.renderSamples (2);
    auto& engine = rig.engine();
    // Written by hand so that the removal has something to clear. The sequencer is in module slot
    // 1 and owns bank 0, which is why the read-outs use index 1 and the pending notes index 0.
    engine.readouts.trackStep[1][3] = 5;
    engine.readouts.playingPattern[1] = 2;
    engine.readouts.readouts[1] = 0.5f;
    engine.pendingNotes[0][60].active = true;

    rig.remove (sequencer);
    rig.apply();
    EXPECT_EQ (rig.slotOf (sequencer), -1);
    // Two of the three cables touch the sequencer, one at its input and one at its output. Both
    // must go, since a cable left behind would refer to whichever module takes slot 1 next.
    EXPECT_EQ (activeCables (engine), 1);
    EXPECT_GE (engine.findCableSlot ((std::int32_t) kept), 0);
    EXPECT_EQ (engine.cableCount[2], 1);
    EXPECT_FALSE (engine.bankInUse[0]);
    EXPECT_FALSE (engine.pendingNotes[0][60].active);
    EXPECT_EQ (engine.readouts.publishedModuleId[1].load(), 0);
    // -1 means that no step or pattern is playing; 0 would name the first one.
    EXPECT_EQ (engine.readouts.trackStep[1][3].load(), -1);
    EXPECT_EQ (engine.readouts.playingPattern[1].load(), -1);
    EXPECT_EQ (engine.readouts.readouts[1].load(), 0.0f);
    // 255 marks a slot without a bank.
    EXPECT_EQ (engine.slots[1].sequencerBankIndex, 255);

    rig.remove (sequencer); // already gone
    rig.apply();
    EXPECT_EQ (activeSlots (engine), 2);
}

TEST (EngineCommands, RemovingAPooledModuleFreesItsPoolSlot)
{
    Rig rig;
    // One module for each of three pools. The delay pool counts its types separately, so it is
    // asked about echoAtlas.
    const auto voice = rig.add (ModuleType::spectrumVoice);
    const auto echo = rig.add (ModuleType::echoAtlas);
    const auto chorus = rig.add (ModuleType::velvetChoir);
    rig.apply();
    auto& engine = rig.engine();
    ASSERT_EQ (engine.spectrumVoicePool->usedSlotCount(), 1);
    ASSERT_EQ (engine.delayEffectsPool->usedSlotCount (ModuleType::echoAtlas), 1);
    ASSERT_EQ (engine.modulationEffectsPool->usedSlotCount(), 1);
    for (auto id : {voice, echo, chorus})
        rig.remove (id);
    rig.apply();
    EXPECT_EQ (engine.spectrumVoicePool->usedSlotCount(), 0);
    EXPECT_EQ (engine.delayEffectsPool->usedSlotCount (ModuleType::echoAtlas), 0);
    EXPECT_EQ (engine.modulationEffectsPool->usedSlotCount(), 0);
}

TEST (EngineCommands, LaneValuesAreRoundedAndClamped)
{
    struct Case
    {
        float value;
        int stored;
    };
    // Halves round up, 12.5 to 13, where rounding to even would give 12. 200.7 is cut to 127. NaN
    // comes after a stored 12, so the 0 shows that it was written and not ignored.
    const Case cases[] = {{200.7f, 127}, {-3.0f, 0}, {12.5f, 13}, {12.49f, 12}, {std::nanf (""), 0}};
    Rig rig;
    const auto sequencer = rig.add (ModuleType::matrixSequencer);
    for (auto& c : cases)
    {
        auto command = sequencerCommand (EngineCommandType::setModLaneValue, sequencer);
        command.track = 3;
        command.step = 15;
        command.pattern = 2;
        command.value = c.value;
        rig.send (command);
        rig.apply();
        EXPECT_EQ (rig.engine().banks[0].patterns[2].laneValues[3][15], c.stored) << c.value;
    }
}

TEST (EngineCommands, PatternSettingsAreClamped)
{
    Rig rig;
    const auto sequencer = rig.add (ModuleType::matrixSequencer);
    auto command = sequencerCommand (EngineCommandType::setSequencerPattern, sequencer);
    command.pattern = 9;
    command.chainLength = 0;
    command.chainOn = 1;
    // Entries past the last pattern become 7, so 9, 8 and 255 all end there. Repeats below are
    // kept within 1 to 16, which turns 0 into 1 and 17 into 16.
    command.chain = {0, 9, 3, 7, 8, 1, 2, 255};
    command.repeats = {0, 17, 5, 1, 16, 2, 0, 3};
    command.sceneMasks[4] = 0xF00F;
    command.recordOn = 1;
    command.replace = 1;
    command.armedTrack = 20;
    command.fillMask = 0x8001;
    rig.send (command);
    rig.apply();

    // A reference, so the checks after the second command read the updated bank.
    const auto& bank = rig.engine().banks[0];
    EXPECT_EQ (bank.currentPattern, 7);
    EXPECT_EQ (bank.chainLength, 1);
    EXPECT_EQ (bank.chainOn, 1);
    EXPECT_EQ (bank.chain, (std::array<std::uint8_t, 8>{0, 7, 3, 7, 7, 1, 2, 7}));
    EXPECT_EQ (bank.repeats, (std::array<std::uint8_t, 8>{1, 16, 5, 1, 16, 2, 1, 3}));
    EXPECT_EQ (bank.sceneMasks[4], 0xF00F);
    EXPECT_EQ (bank.armedTrack, 15);
    EXPECT_EQ (bank.fillMask, 0x8001);
    EXPECT_EQ (bank.recordOn, 1);

    // The first command tested a chain length below the range, this one tests above it: 9 becomes
    // 8.
    command.chainLength = 9;
    command.recordOn = 0;
    rig.engine().pendingNotes[0][61].active = true;
    rig.send (command);
    rig.apply();
    EXPECT_EQ (bank.chainLength, 8);
    EXPECT_FALSE (rig.engine().pendingNotes[0][61].active); // recording off drops pending notes
}

TEST (EngineCommands, StepTrackAndLaneEditsTargetAPatternOrTheCurrentOne)
{
    Rig rig;
    const auto sequencer = rig.add (ModuleType::matrixSequencer);
    auto select = sequencerCommand (EngineCommandType::setSequencerPattern, sequencer);
    // Sent ahead of the step edit, which names no pattern and goes to the one current at the time
    // it is applied. In the other order the step would not land in pattern 5.
    select.pattern = 5;
    rig.send (select);

    SequencerStep step;
    step.gate = 1;
    step.note = 72;
    step.ratchet = 3;
    auto stepCommand = sequencerCommand (EngineCommandType::setSequencerStep, sequencer);
    stepCommand.track = 4;
    stepCommand.step = 9;
    stepCommand.stepData = step; // pattern 255: the current one
    rig.send (stepCommand);

    SequencerTrackSettings settings;
    settings.length = 7;
    settings.direction = 2;
    auto trackCommand = sequencerCommand (EngineCommandType::setSequencerTrack, sequencer);
    trackCommand.track = 15;
    // An explicit pattern is edited without being selected.
    trackCommand.pattern = 1;
    trackCommand.trackSettings = settings;
    rig.send (trackCommand);

    // Track and step have 16 entries, 0 to 15. Beyond that the edit is dropped and not clamped,
    // unlike the pattern settings.
    auto outOfRange = stepCommand;
    outOfRange.track = 16;
    rig.send (outOfRange);
    outOfRange = stepCommand;
    outOfRange.step = 16;
    rig.send (outOfRange);
    rig.apply();

    const auto& bank = rig.engine().banks[0];
    EXPECT_EQ (bank.patterns[5].steps[4][9], step);
    EXPECT_EQ (bank.patterns[1].tracks[15], settings);
    // Counts over the whole bank, so an out-of-range edit that landed in any other cell would
    // raise the total.
    int changedSteps = 0;
    for (auto& pattern : bank.patterns)
        for (auto& track : pattern.steps)
            for (auto& cell : track)
                changedSteps += cell == SequencerStep{} ? 0 : 1;
    EXPECT_EQ (changedSteps, 1 + 4); // the edit and the default bank's four notes
}

TEST (EngineCommands, SequencerEditsNeedASequencerWithABank)
{
    Rig rig;
    const auto vco = rig.add (ModuleType::vco);
    auto command = sequencerCommand (EngineCommandType::setSequencerPattern, vco);
    // A value other than the 1 the banks start with, so a write into any bank would show.
    command.chainLength = 5;
    rig.send (command);
    command.moduleId = 77;
    rig.send (command);
    rig.apply();
    for (auto& bank : rig.engine().banks)
        EXPECT_EQ (bank.chainLength, 1);
}

// The binding is stored although module 4 does not exist; the module is looked up when a value
// arrives.
TEST (EngineCommands, HostControlBindingsStoreTheirValueAsAlreadyApplied)
{
    Rig rig;
    EngineHostControl binding;
    binding.module = 4;
    binding.type = ModuleType::vcf;
    binding.parameter = 2;
    binding.value = 0.5f;
    binding.bindingGeneration = 3;
    // Becomes the last applied word, so the value the host already holds when the control is bound
    // does not count as a change and leaves the parameter alone.
    binding.valueAtBinding = 0x1234;
    rig.send (EngineCommand::setHostControl (63, binding));
    // Controls are numbered 0 to 63. Number 64 must be dropped, and the loop below checks that it
    // did not end up in a lower one.
    rig.send (EngineCommand::setHostControl (64, binding));
    rig.apply();
    const auto& engine = rig.engine();
    EXPECT_EQ (engine.hostControls[63].module, 4u);
    EXPECT_EQ (engine.hostControls[63].bindingGeneration, 3u);
    EXPECT_EQ (engine.lastAppliedHostValue[63], 0x1234u);
    for (int k = 0; k < 63; ++k)
        EXPECT_EQ (engine.hostControls[(size_t) k].module, 0u);
}

TEST (EngineCommands, UnknownCommandTypesAreIgnored)
{
    Rig rig;
    rig.add (ModuleType::vco);
    // Built as a removal of an existing module, so that a mix-up of the type would make module 1
    // disappear.
    auto command = EngineCommand::removeModule (1);
    command.type = (EngineCommandType) 12;
    rig.send (command);
    rig.apply();
    EXPECT_EQ (rig.slotOf (1), 0);
}

TEST (EngineCommands, AFullRingRefusesButUsesUpASequenceNumber)
{
    auto engine = std::make_unique<RackEngine>();
    // The ring takes 16383 commands between two blocks. No block runs here, so nothing makes room.
    for (int i = 0; i < 16383; ++i)
        ASSERT_TRUE (engine->pushCommand (EngineCommand::setParameter (1, 0, (float) i)));
    EXPECT_FALSE (engine->pushCommand (EngineCommand::addModule (1, ModuleType::vco)));
    // The refused command has used number 16384, so the numbers of accepted commands may have gaps
    // but are never given twice.
    EXPECT_EQ (engine->publicationSequence, 16384u);

    engine->processBlock (nullptr, nullptr, 0, {}, nullptr, {}, nullptr, nullptr);
    EXPECT_TRUE (engine->pushCommand (EngineCommand::addModule (1, ModuleType::vco)));
    // 16383 accepted, one refused and one accepted after the block had emptied the ring make
    // 16385.
    EXPECT_EQ (engine->publicationSequence, 16383u + 2u);
}

TEST (EngineCommands, CommandsNotNewerThanTheLastSnapshotAreDropped)
{
    auto engine = std::make_unique<RackEngine>();
    engine->pushCommand (EngineCommand::addModule (1, ModuleType::vco)); // sequence 1
    engine->pushCommand (EngineCommand::addModule (2, ModuleType::vco)); // sequence 2
    // The snapshot is taken to contain everything up to sequence 1. Applying that command again
    // would repeat an edit, so module 1 is dropped and module 2, with sequence 2, gets slot 0.
    engine->lastSnapshotSequence = 1;
    engine->processBlock (nullptr, nullptr, 0, {}, nullptr, {}, nullptr, nullptr);
    EXPECT_EQ (engine->findModuleSlot (1), -1);
    EXPECT_EQ (engine->findModuleSlot (2), 0);
}
