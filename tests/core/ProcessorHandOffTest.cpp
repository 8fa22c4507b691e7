// The rack's way to the engine and back: commands for small edits, a full publication with keep
// when the ring is full, what a publication writes (banks, grain tokens, bindings), and the
// engine's parameter feedback taken back into the rack.

#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "engine/PatchSnapshot.h"
#include "hosted/grain/GrainBank.h"
#include "support/SnapshotModules.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The default patch with extra modules appended (ids from 9 on).
RackState defaultPatchWith (std::initializer_list<ModuleType> types)
{
    // A fresh store already holds the default patch, so its copy is the starting rack and the
    // store itself can go when the function returns.
    RackStore store;
    auto rack = store.copyState();
    int row = 0;
    for (auto type : types)
    {
        // The post-increment hands out the current id and leaves the counter past it, so a later
        // addition cannot reuse it. The row flips between 0 and 1: three types land on rows 0, 1
        // and 0.
        addDefaultPatchModule (rack, rack.nextModuleId++, type, 60, row);
        row = (row + 1) % 2;
    }
    rack.rows = 8;
    rack.columns = 240;
    return rack;
}

// Publishes and returns the snapshot it wrote (the engine has not taken it yet).
const PatchSnapshot& publish (OrvekProcessor& p, bool keep, const RackState* previous = nullptr,
                              std::uint32_t changed = 0)
{
    // Taken before the publication, because this is the buffer the publication fills. The callers
    // go on reading it through the returned reference, which is why they render only after their
    // checks or between two publications.
    const auto& back = p.engine->backSnapshot();
    p.publishRackToEngine (keep, previous, changed);
    return back;
}

// Pushes until the ring refuses, so the next command has no room. The value 0.9 differs from the
// 0.25 that module 3 holds in parameter 1, so a queued command that was applied after all would
// show. A render between this call and the edit under test would empty the ring again.
void fillCommandRing (RackEngine& engine)
{
    while (engine.pushCommand (EngineCommand::setParameter (3, 1, 0.9f)))
    {
    }
}
} // namespace

TEST (ProcessorHandOff, AKnobEditTravelsAsOneCommand)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    rig.render (64, 64);
    // The two counters tell the routes apart: publicationSequence moves for a command as well as
    // for a publication, lastSnapshotSequence only once the engine has taken a snapshot. One step
    // in the first with none in the second means the edit went as a command.
    const auto sequence = p.engine->publicationSequence;
    const auto snapshotSequence = p.engine->lastSnapshotSequence;

    ASSERT_TRUE (p.setModuleParameter (3, 0, 1000.0f));
    EXPECT_EQ (p.engine->publicationSequence, sequence + 1);
    EXPECT_EQ (p.rackStore.copyState().findPlacement (3)->parameters[0], 1000.0f);
    // The engine takes its commands while rendering, so its own value can be read only after a
    // block.
    rig.render (64, 64);
    // The cutoff is bound to a host control, which the edit moved too: equal up to normalising.
    EXPECT_NEAR (rig.engineParameter (3, 0), 1000.0f, 0.01f);
    EXPECT_EQ (p.engine->lastSnapshotSequence, snapshotSequence);

    // The bound host control follows the knob.
    EXPECT_NEAR (p.hostControls[1]->getValue(), std::log (50.0) / std::log (1000.0), 1.0e-6);
    // Module 42 is not in the rack and module 3 has no parameter 9; both edits are refused with
    // false.
    EXPECT_FALSE (p.setModuleParameter (42, 0, 1.0f));
    EXPECT_FALSE (p.setModuleParameter (3, 9, 1.0f));
}

TEST (ProcessorHandOff, AFullRingFallsBackToAPublicationThatKeepsState)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    rig.render (64, 64);
    fillCommandRing (*p.engine);

    // Fetched before the edit, since the edit itself publishes into this buffer once the ring
    // refuses its command.
    const auto& back = p.engine->backSnapshot();
    ASSERT_TRUE (p.setModuleParameter (3, 0, 1000.0f));
    EXPECT_TRUE (back.keepState);
    EXPECT_EQ (back.sequence, p.engine->publicationSequence);
    EXPECT_NEAR (findModule (back, 3)->parameters[0], 1000.0f, 0.01f);

    // After this block the engine must have taken the snapshot, and its cutoff must come from
    // there, as the edit never entered the ring.
    rig.render (64, 64);
    EXPECT_EQ (p.engine->lastSnapshotSequence, back.sequence);
    EXPECT_NEAR (rig.engineParameter (3, 0), 1000.0f, 0.01f);
    // The commands queued before the publication are older than it and dropped.
    EXPECT_EQ (rig.engineParameter (3, 1), 0.25f);
}

TEST (ProcessorHandOff, ASequencerCommandThatFallsBackMarksOnlyItsBank)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    // The two sequencers get ids 9 and 10, which the checks below use to tell the marked bank from
    // the unmarked one.
    rig.install (defaultPatchWith ({ ModuleType::matrixSequencer, ModuleType::matrixSequencer }));
    rig.render (64, 64);
    fillCommandRing (*p.engine);

    const auto& back = p.engine->backSnapshot();
    EngineCommand step;
    // Type and module id are what the fallback needs to choose the bank to mark; the other fields
    // keep their defaults because the checks look at the flags alone.
    step.type = EngineCommandType::setSequencerStep;
    step.moduleId = 10;
    p.sendEngineCommand (step);
    EXPECT_TRUE (back.keepState);
    EXPECT_TRUE (findModule (back, 10)->bankChanged);
    EXPECT_FALSE (findModule (back, 9)->bankChanged);
    EXPECT_FALSE (findModule (back, 3)->bankChanged);

    // Any other command marks no bank.
    rig.render (64, 64);
    // The render above emptied the ring, so it is filled again. The back snapshot is fetched anew
    // too, since the engine has taken the earlier one.
    fillCommandRing (*p.engine);
    const auto& next = p.engine->backSnapshot();
    p.sendEngineCommand (EngineCommand::setParameter (3, 0, 500.0f));
    EXPECT_FALSE (findModule (next, 9)->bankChanged);
    EXPECT_FALSE (findModule (next, 10)->bankChanged);
}

TEST (ProcessorHandOff, BankChangesAreFoundByComparisonWithThePreviousRack)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    rig.install (defaultPatchWith ({ ModuleType::matrixSequencer, ModuleType::matrixSequencer }));
    // Copied before the pattern of module 10 changes and reused for the whole test, so module 10
    // differs from it and module 9 does not.
    const auto previous = p.rackStore.copyState();
    ASSERT_TRUE (p.rackStore.setSequencerCurrentPattern (10, 3));

    struct Case
    {
        const char* name;
        bool keep;
        bool withPrevious;
        bool changed9, changed10;
    };
    // Without keep both banks count as changed. With keep and no previous rack neither does, as
    // there is nothing to compare with. With keep and a previous rack the difference decides,
    // which leaves module 10 alone.
    const Case cases[] = {
        { "a new document", false, false, true, true },
        { "keep without a previous rack", true, false, false, false },
        { "keep, compared with the previous rack", true, true, false, true },
    };
    for (auto& c : cases)
    {
        const auto& back = publish (p, c.keep, c.withPrevious ? &previous : nullptr);
        EXPECT_EQ (findModule (back, 9)->bankChanged, c.changed9) << c.name;
        EXPECT_EQ (findModule (back, 10)->bankChanged, c.changed10) << c.name;
        EXPECT_EQ (back.bankCount, 2u) << c.name;
        EXPECT_EQ (back.banks[findModule (back, 10)->bankIndex].currentPattern, 3) << c.name;
        // Lets the engine take this snapshot before the next case publishes.
        rig.render (64, 64);
    }
}

TEST (ProcessorHandOff, OnlyFourSequencersCarryBanks)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    {
        // Five sequencers, one more than a rack may hold, written past the store's limits.
        const std::scoped_lock lock (p.rackStore.mutex);
        for (int i = 0; i < 5; ++i)
            addDefaultPatchModule (p.rackStore.state, (std::uint32_t) (20 + i), ModuleType::matrixSequencer, 0, 0);
    }
    // The block above ends first, so the store's mutex is free again when the publication reads
    // the rack. Banks go out in placement order: ids 20 to 23 get indices 0 to 3, and id 24 gets
    // noSnapshotBank.
    const auto& back = publish (p, true);
    EXPECT_EQ (back.bankCount, 4u);
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ (findModule (back, 20 + i)->bankIndex, i < 4 ? i : noSnapshotBank) << i;
}

TEST (ProcessorHandOff, PublicationCarriesCablesAndBindings)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    // Moves the host's side alone; the publication has to fold the value into module 3's parameter
    // 0 by itself.
    p.hostControls[1]->setValue (0.5f);
    const auto rack = p.rackStore.copyState();
    const auto& back = publish (p, true);

    ASSERT_EQ (back.moduleCount, rack.placements.size());
    ASSERT_EQ (back.cableCount, rack.cables.size());
    for (size_t i = 0; i < rack.cables.size(); ++i)
    {
        EXPECT_EQ (back.cables[i].cableId, rack.cables[i].id);
        EXPECT_EQ (back.cables[i].source, rack.cables[i].source);
        EXPECT_EQ (back.cables[i].targetPort, rack.cables[i].targetPort);
    }
    // Host values are folded in already; the engine applies only later changes.
    EXPECT_EQ (back.hostControls[1].module, 3u);
    EXPECT_EQ (back.hostControls[1].value, 0.5f);
    // The value at binding equals the word the host writes, so the engine sees no movement until
    // the host changes it again.
    EXPECT_EQ (back.hostControls[1].valueAtBinding, p.hostControlValues[1].valueWord.load());
    // The cutoff scale is logarithmic, from 20 over a factor of 1000: 20 * 1000^0.5 = 632.456.
    EXPECT_NEAR (findModule (back, 3)->parameters[0], 632.456f, 0.01f);
    EXPECT_EQ (back.hostControls[1].bindingGeneration, p.hostControlValues[1].bindingGeneration.load());
}

TEST (ProcessorHandOff, GrainBankTokensFollowTheBankSets)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    rig.install (defaultPatchWith ({ ModuleType::grainCitadel }));
    ASSERT_TRUE (p.rackStore.setGrainBanks (9, std::make_shared<const GrainBankSet>()));
    // Holds a share of the set, so the pointer compared below stays valid.
    const auto before = p.rackStore.copyState();

    const auto& first = publish (p, false);
    const auto token = findModule (first, 9)->grainBankToken;
    EXPECT_TRUE (findModule (first, 9)->grainBanksChanged);
    EXPECT_EQ (findModule (first, 9)->grainBanks, before.findPlacement (9)->grainBanks.get());
    rig.render (64, 64);

    struct Case
    {
        const char* name;
        bool keep;
        bool withPrevious;
        bool replaceBanks;
        bool newToken;
    };
    // A token changes in two situations: a publication without keep, or a previous rack that held
    // another set. The first case gives no previous rack and therefore keeps its token.
    const Case cases[] = {
        { "keep, unchanged", true, false, false, false },
        { "keep, same set as before", true, true, false, false },
        { "keep, another set", true, true, true, true },
        { "a new document", false, false, false, true },
    };
    auto lastToken = token;
    for (auto& c : cases)
    {
        // This copy also keeps the old set alive, so the replacement cannot be allocated at the
        // same address and pass for the same set.
        const auto previous = p.rackStore.copyState();
        if (c.replaceBanks)
        {
            // Both sets are default-constructed and equal in content. The new token therefore
            // depends on which object it is, not on what it holds.
            ASSERT_TRUE (p.rackStore.setGrainBanks (9, std::make_shared<const GrainBankSet>()));
        }
        const auto& back = publish (p, c.keep, c.withPrevious ? &previous : nullptr);
        const auto* module = findModule (back, 9);
        EXPECT_EQ (module->grainBankToken != lastToken, c.newToken) << c.name;
        EXPECT_EQ (module->grainBanksChanged, c.newToken) << c.name;
        EXPECT_EQ (p.grainBankVersions.at (9).version, module->grainBankToken) << c.name;
        // The set the snapshot points to is kept alive by the processor.
        const auto live = p.rackStore.copyState().findPlacement (9)->grainBanks;
        EXPECT_EQ (module->grainBanks, live.get()) << c.name;
        lastToken = module->grainBankToken;
        rig.render (64, 64);
    }

    // A grain-citadel that left the rack leaves the token map with its next publication.
    {
        const std::scoped_lock lock (p.rackStore.mutex);
        std::erase_if (p.rackStore.state.placements, [] (auto& placement) { return placement.id == 9; });
    }
    publish (p, true);
    EXPECT_EQ (p.grainBankVersions.count (9), 0u);
}

TEST (ProcessorHandOff, FeedbackFromTheEngineKeepsTheUsersChanges)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    rig.install (defaultPatchWith ({ ModuleType::grainCitadel }));
    ASSERT_TRUE (p.setModuleParameter (9, 20, 1.0f));
    ASSERT_TRUE (p.setModuleParameter (9, 21, 2.0f));
    ASSERT_TRUE (p.setModuleParameter (9, 22, 0.0f));
    // The token the engine would have seen with its snapshot; feedback has to carry it to be
    // accepted.
    const auto token = p.grainBankVersions.at (9).version;

    // Stale: made for an older bank set.
    ASSERT_TRUE (p.engine->pushFeedback ({ 9, token - 1, { 1.0f, 2.0f, 0.0f }, { 3.0f, 3.0f, 1.0f } }));
    // Current, but the user moved "mode" since the engine read it.
    ASSERT_TRUE (p.engine->pushFeedback ({ 9, token, { 1.0f, 1.0f, 0.0f }, { 2.0f, 0.0f, 1.0f } }));
    // For a module that is no grain-citadel.
    ASSERT_TRUE (p.engine->pushFeedback ({ 3, token, { 1800.0f, 0.25f, 0.15f }, { 100.0f, 0.5f, 0.5f } }));

    // A value is taken when the rack still holds what the engine read. Parameter 20 was read as 1
    // and is still 1, so it becomes 2. Parameter 21 was read as 1 but is now 2, so it stays 2.
    // Parameter 22 goes from 0 to 1.
    p.pullEngineFeedback();
    const auto rack = p.rackStore.copyState();
    EXPECT_EQ (rack.findPlacement (9)->parameters[20], 2.0f);
    EXPECT_EQ (rack.findPlacement (9)->parameters[21], 2.0f);
    EXPECT_EQ (rack.findPlacement (9)->parameters[22], 1.0f);
    // The feedback for module 3 asked for 0.5 here, under a matching token; the module's type
    // alone rules it out.
    EXPECT_NEAR (rack.findPlacement (3)->parameters[1], 0.25f, 1.0e-6f);

    // The engine must end up with the values the rack accepted.
    rig.render (64, 64);
    EXPECT_EQ (rig.engineParameter (9, 20), 2.0f);
    EXPECT_EQ (rig.engineParameter (9, 22), 1.0f);
}
