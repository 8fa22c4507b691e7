/*
 * Checks what a fresh RackState and ModulePlacement contain, and what happens to sequencer and
 * grain banks when racks are copied, moved and edited. Banks are held through shared pointers, so
 * copying a rack shares them, and the tests compare pointers and use counts as well as content. An
 * edit through RackStore must put a new bank into the store's state, so that racks copied out
 * earlier keep what they had.
 */
#include "core/RackModel.h"
#include "core/RackStore.h"
#include "hosted/grain/GrainBank.h"
#include "support/RackComparison.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;

TEST (RackModel, DefaultRackIsEmpty)
{
    const RackState rack;
    EXPECT_EQ (rack.columns, 84);
    EXPECT_EQ (rack.rows, 2);
    EXPECT_EQ (rack.nextModuleId, 1u);
    EXPECT_EQ (rack.nextCableId, 1u);
    EXPECT_TRUE (rack.placements.empty());
    EXPECT_TRUE (rack.cables.empty());
    EXPECT_EQ (rack.workshop.sceneA, 0);
    EXPECT_EQ (rack.workshop.sceneB, 1);
    EXPECT_EQ (rack.workshop.morphDepth, 1.0f);
    EXPECT_FALSE (rack.workshop.morphEnabled);
    EXPECT_TRUE (rack.guide.title.isEmpty());
    EXPECT_EQ (rack.guide.seed, 0u);
    for (auto& slot : rack.hostControls)
        EXPECT_EQ (slot, HostControlSlot {});

    const ModulePlacement placement;
    EXPECT_EQ (placement.id, 0u);
    for (auto p : placement.parameters)
        EXPECT_EQ (p, 0.0f);
    EXPECT_EQ (placement.sequencerBank, nullptr);
    EXPECT_EQ (placement.grainBanks, nullptr);
    for (auto& sample : placement.samples)
        EXPECT_TRUE (sample.isEmpty());
}

TEST (RackModel, CopySharesBanksAndMoveEmptiesTheSource)
{
    RackState rack;
    addDefaultPatchModule (rack, 1, ModuleType::matrixSequencer, 0, 0);
    addDefaultPatchModule (rack, 2, ModuleType::grainCitadel, 0, 1);
    rack.placements[1].grainBanks = std::make_shared<const GrainBankSet>();
    rack.placements[0].samples[3].location = "a.wav";
    rack.guide.title = "Title";

    const auto bank = rack.placements[0].sequencerBank;
    auto copy = rack;
    EXPECT_EQ (copy.placements[0].sequencerBank, bank);
    EXPECT_EQ (bank.use_count(), 3); // the rack, the copy and this test
    EXPECT_EQ (copy.placements[1].grainBanks, rack.placements[1].grainBanks);
    expectSameRack (copy, rack);

    // The move passes on the copy's hold on the bank instead of adding one, so the count below
    // stays 3; a copy here would make it 4.
    auto moved = std::move (copy);
    EXPECT_TRUE (copy.placements.empty());
    EXPECT_EQ (moved.placements[0].sequencerBank, bank);
    EXPECT_EQ (moved.placements[0].samples[3].location, "a.wav");
    EXPECT_EQ (bank.use_count(), 3);

    // Moving one placement out leaves its element in the vector, with a null bank and empty sample
    // locations.
    auto placement = std::move (moved.placements[0]);
    EXPECT_EQ (moved.placements[0].sequencerBank, nullptr);
    EXPECT_TRUE (moved.placements[0].samples[3].location.isEmpty());
    EXPECT_EQ (placement.sequencerBank, bank);
}

TEST (RackModel, StoreEditGivesTheCopyANewBankAndLeavesTheOriginal)
{
    RackStore store;
    RackState rack;
    addDefaultPatchModule (rack, 1, ModuleType::matrixSequencer, 0, 0);
    store.replaceState (rack);

    const auto before = store.copyState();
    const auto original = before.placements[0].sequencerBank;
    // A copy by value: comparing pointers alone would not show an edit made in place.
    const auto originalContent = *original;
    {
        // store.state is read directly here, so the test holds the mutex, and the block ends that
        // hold before the next store calls.
        const std::scoped_lock lock (store.mutex);
        EXPECT_EQ (store.state.placements[0].sequencerBank, original); // one bank object, two holders
    }

    SequencerStep step;
    step.gate = 1;
    step.note = 30;
    ASSERT_TRUE (store.setSequencerStep (1, 2, 3, step));

    const auto after = store.copyState();
    EXPECT_NE (after.placements[0].sequencerBank, original);
    EXPECT_EQ (after.placements[0].sequencerBank->patterns[0].steps[2][3], step);
    EXPECT_TRUE (*original == originalContent);
    EXPECT_EQ (before.placements[0].sequencerBank, original);
}
