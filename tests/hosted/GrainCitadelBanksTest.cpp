// Grain-citadel banks: what a slot keeps of a loaded set, what it publishes and when the message
// thread may copy it out, the recall that a load or a command starts, the engine's loads on
// snapshot installs, and the round trip from the rack model through the engine and back.

#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "hosted/grain/GrainCitadelPool.h"
#include "support/AllocationGuard.h"
#include "support/GrainBankFixtures.h"
#include "support/Rig.h"
#include "support/SnapshotWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
using Words = std::vector<std::uint32_t>;

Words damaged (Words blob)
{
    blob[4] = 0; // no "stat" chunk
    return blob;
}

GrainBankSet setOf (Words a, Words b = {}, Words c = {}, Words d = {})
{
    GrainBankSet set;
    set.banks = { std::move (a), std::move (b), std::move (c), std::move (d) };
    return set;
}

struct ProcessParameters
{
    std::array<float, 32> values{};

    ProcessParameters& bank (int b)
    {
        values[26] = (float) b;
        return *this;
    }
    ProcessParameters& set (int index, float value)
    {
        values[(size_t) index] = value;
        return *this;
    }
};

GrainCitadelResult step (GrainCitadelPool& pool, std::uint32_t id, const ProcessParameters& parameters)
{
    return pool.process (id, parameters.values, {});
}
} // namespace

TEST (GrainCitadelBanksPool, LoadKeepsValidBanksAndLeavesTheRestEmpty)
{
    const auto mono = makeGrainBankBlob (2, 1, 50);
    const auto stereo = makeGrainBankBlob (1, 0, 10, 20);

    struct Case
    {
        const char* name;
        std::shared_ptr<const GrainBankSet> set; // none: no set at all
        std::array<Words, 4> expected;
    };
    const Case cases[] = {
        { "valid banks",
          std::make_shared<const GrainBankSet> (setOf (mono, {}, {}, stereo)),
          { { mono, {}, {}, stereo } } },
        { "an invalid bank stays empty",
          std::make_shared<const GrainBankSet> (setOf (mono, damaged (stereo), stereo)),
          { { mono, {}, stereo, {} } } },
        { "a blob past the store's capacity",
          std::make_shared<const GrainBankSet> (
              setOf (Words (GrainBankBlob::maxWords + 1, GrainBankBlob::magic), mono)),
          { { {}, mono, {}, {} } } },
        { "no set", nullptr, {} },
    };

    auto pool = std::make_unique<GrainCitadelPool>();
    ASSERT_TRUE (pool->addModule (7));
    std::uint64_t token = 100, last = 0;
    for (const auto& c : cases)
    {
        // A set loaded before replaces every bank, so each case starts from the previous one's.
        pool->loadBanks (7, c.set.get(), ++token);
        const auto exported = pool->exportBanks (7, token, last);
        ASSERT_TRUE (exported.present) << c.name;
        EXPECT_EQ (exported.bankToken, token) << c.name;
        EXPECT_GT (exported.publishCount, last) << c.name;
        for (size_t k = 0; k < 4; ++k)
            EXPECT_TRUE (exported.banks[k] == c.expected[k]) << c.name << ", bank " << k;
        last = exported.publishCount;
    }
}

TEST (GrainCitadelBanksPool, ExportsOnlyForTheTokenAndOnlyWhenThePublishCountMoved)
{
    const auto blob = makeGrainBankBlob();
    const auto set = setOf (blob);
    auto pool = std::make_unique<GrainCitadelPool>();
    ASSERT_TRUE (pool->addModule (7));
    ASSERT_TRUE (pool->addModule (8));

    pool->loadBanks (7, &set, 5);
    pool->loadBanks (42, &set, 5); // no slot: nothing
    const auto exported = pool->exportBanks (7, 5, 0);
    ASSERT_TRUE (exported.present);
    EXPECT_EQ (exported.banks[0], blob);

    EXPECT_FALSE (pool->exportBanks (7, 5, exported.publishCount).present); // nothing new
    EXPECT_FALSE (pool->exportBanks (7, 4, 0).present);                     // an older bank set
    EXPECT_FALSE (pool->exportBanks (42, 5, 0).present);
    // The other slot holds its own, empty banks under token 0.
    const auto other = pool->exportBanks (8, 0, 0);
    ASSERT_TRUE (other.present);
    EXPECT_TRUE (other.banks[0].empty());

    // Loading the same set again is a new publication.
    pool->loadBanks (7, &set, 5);
    const auto again = pool->exportBanks (7, 5, exported.publishCount);
    ASSERT_TRUE (again.present);
    EXPECT_GT (again.publishCount, exported.publishCount);
    EXPECT_EQ (again.banks[0], blob);
}

TEST (GrainCitadelBanksPool, FreeingASlotPublishesEmptyBanksAndABlankStatus)
{
    const auto set = setOf (makeGrainBankBlob(), makeGrainBankBlob (3, 2, 0));
    struct Case
    {
        const char* name;
        void (*free) (GrainCitadelPool&);
    };
    const Case cases[] = {
        { "remove", [] (GrainCitadelPool& pool) { pool.removeModule (7); } },
        { "clear", [] (GrainCitadelPool& pool) { pool.clearAll(); } },
    };
    for (const auto& c : cases)
    {
        auto pool = std::make_unique<GrainCitadelPool>();
        ASSERT_TRUE (pool->addModule (7));
        pool->loadBanks (7, &set, 9);
        step (*pool, 7, ProcessParameters{}.bank (1));
        pool->publishSnapshots();
        const auto held = pool->readStatus (7);
        ASSERT_TRUE (held.valid) << c.name;
        EXPECT_EQ (held.occupancy, 0b11) << c.name;

        // The banks were never copied out; once the slot is free they no longer can be.
        c.free (*pool);
        EXPECT_FALSE (pool->exportBanks (7, 9, 0).present) << c.name;
        const auto status = pool->readStatus (7);
        EXPECT_TRUE (status.ready) << c.name;
        EXPECT_FALSE (status.valid) << c.name;
        EXPECT_EQ (status.occupancy, 0) << c.name;
        EXPECT_EQ (pool->usedSlotCount(), 0) << c.name;

        // The next owner of the slot starts with empty banks of its own.
        ASSERT_TRUE (pool->addModule (7)) << c.name;
        const auto fresh = pool->exportBanks (7, 0, 0);
        ASSERT_TRUE (fresh.present) << c.name;
        for (const auto& bank : fresh.banks)
            EXPECT_TRUE (bank.empty()) << c.name;
        EXPECT_GT (fresh.publishCount, held.publishCount) << c.name;
    }
}

TEST (GrainCitadelBanksPool, PreparingEmptiesTheBanksOfEveryUsedSlot)
{
    const auto set = setOf (makeGrainBankBlob());
    auto pool = std::make_unique<GrainCitadelPool>();
    ASSERT_TRUE (pool->addModule (7));
    pool->loadBanks (7, &set, 3);
    const auto loaded = pool->exportBanks (7, 3, 0);
    ASSERT_TRUE (loaded.present);

    pool->prepare (44100.0);
    EXPECT_FALSE (pool->exportBanks (7, 3, 0).present); // the token went with the banks
    const auto emptied = pool->exportBanks (7, 0, loaded.publishCount);
    ASSERT_TRUE (emptied.present);
    EXPECT_TRUE (emptied.banks[0].empty());
}

TEST (GrainCitadelBanksRecall, ALoadRecallsTheCurrentBankOnceAndCommandsRecallAgain)
{
    const auto set = setOf (makeGrainBankBlob (2, 1), {}, makeGrainBankBlob (3, 0, 0, 0));
    auto pool = std::make_unique<GrainCitadelPool>();
    ASSERT_TRUE (pool->addModule (7));

    // Nothing to recall before a load; the first sample only notes the bank.
    EXPECT_FALSE (step (*pool, 7, ProcessParameters{}).bankReloaded);
    pool->loadBanks (7, &set, 1);

    struct Step
    {
        const char* name;
        ProcessParameters parameters;
        int command; // queued before the sample, -1 none
        bool reloaded;
        int mode, time;
        bool failed;
    };
    const Step steps[] = {
        { "the load's recall", ProcessParameters{}, -1, true, 2, 1, false },
        { "only once", ProcessParameters{}, -1, false, 0, 0, false },
        { "RELOAD", ProcessParameters{}, 2, true, 2, 1, false },
        { "RELOAD through its parameter's rising edge", ProcessParameters{}.set (28, 1.0f), -1, true, 2, 1, false },
        { "held high, no new edge", ProcessParameters{}.set (28, 1.0f), -1, false, 0, 0, false },
        { "BANK to an empty bank fails", ProcessParameters{}.bank (1), -1, false, 0, 0, true },
        { "BANK to C recalls its mode and time", ProcessParameters{}.bank (2), -1, true, 3, 0, false },
        { "TRIG recalls nothing", ProcessParameters{}.bank (2), 0, false, 0, 0, false },
    };
    for (const auto& s : steps)
    {
        if (s.command >= 0)
            pool->queueBankCommand (7, s.command);
        const auto result = step (*pool, 7, s.parameters);
        EXPECT_EQ (result.bankReloaded, s.reloaded) << s.name;
        EXPECT_EQ (result.reloadedMode, s.mode) << s.name;
        EXPECT_EQ (result.reloadedTime, s.time) << s.name;
        EXPECT_EQ (result.left, 0.0f) << s.name;
        pool->publishSnapshots();
        const auto status = pool->readStatus (7);
        EXPECT_EQ (status.failed, s.failed) << s.name;
        EXPECT_EQ (status.hold, s.reloaded) << s.name; // a recall holds the recalled audio
        EXPECT_EQ (status.occupancy, 0b101) << s.name;
        EXPECT_EQ (status.bankToken, 1u) << s.name;
        EXPECT_EQ (pool->pendingBankCommands (7), 0) << s.name;
    }
}

TEST (GrainCitadelBanksRecall, SaveArmHoldsOffTheBankChangeRecallForFiveSeconds)
{
    const auto set = setOf (makeGrainBankBlob(), makeGrainBankBlob());
    auto pool = std::make_unique<GrainCitadelPool>();
    pool->prepare (8000.0);
    ASSERT_TRUE (pool->addModule (7));
    pool->loadBanks (7, &set, 1);
    ASSERT_TRUE (step (*pool, 7, ProcessParameters{}).bankReloaded);

    pool->queueBankCommand (7, 3);
    EXPECT_FALSE (step (*pool, 7, ProcessParameters{}.bank (1)).bankReloaded);
    pool->publishSnapshots();
    EXPECT_TRUE (pool->readStatus (7).armed);

    int samples = 1;
    bool recalled = false;
    for (int bank = 0; samples < 50000 && ! recalled; ++samples)
    {
        bank = 1 - bank;
        recalled = step (*pool, 7, ProcessParameters{}.bank (bank)).bankReloaded;
    }
    EXPECT_TRUE (recalled);
    EXPECT_NEAR (samples, 40000, 1); // 5 s at 8 kHz
}

TEST (GrainCitadelBanksPool, ExportsAreWholeWhileTheAudioThreadKeepsPublishing)
{
    const auto setA = setOf (makeGrainBankBlob (0, 1, 10), {}, makeGrainBankBlob (1, 0, 1, 2));
    const auto setB = setOf (makeGrainBankBlob (3, 3, 0), makeGrainBankBlob (2, 2, 7));
    auto pool = std::make_unique<GrainCitadelPool>();
    ASSERT_TRUE (pool->addModule (7));
    pool->loadBanks (7, &setA, 1);

    std::atomic<bool> done{ false };
    std::thread audio (
        [&]
        {
            for (int i = 0; i < 400; ++i)
                pool->loadBanks (7, (i % 2) != 0 ? &setA : &setB, 1);
            done = true;
        });

    // A read that meets the writer is retried or reported absent, never mixed from two sets.
    int mixed = 0;
    while (! done)
    {
        const auto exported = pool->exportBanks (7, 1, 0);
        if (exported.present && exported.banks != setA.banks && exported.banks != setB.banks)
            ++mixed;
    }
    audio.join();
    EXPECT_EQ (mixed, 0);
    EXPECT_TRUE (pool->exportBanks (7, 1, 0).banks == setA.banks);
}

TEST (GrainCitadelBanksEngine, SnapshotInstallsLoadTheBanksWhenTheRulesSay)
{
    const auto setA = setOf (makeGrainBankBlob());
    const auto setB = setOf ({}, makeGrainBankBlob (1, 3, 5));
    struct Step
    {
        const char* name;
        bool keep;
        const GrainBankSet* set;
        std::uint64_t token;
        bool changed;
        bool loads;
    };
    const Step steps[] = {
        { "a new slot", true, &setA, 4, false, true },
        { "keep, same token", true, &setB, 4, false, false },
        { "keep, marked changed", true, &setB, 4, true, true },
        { "keep, another token", true, &setA, 6, false, true },
        { "a full reset", false, &setB, 6, false, true },
        { "keep, no set under a new token", true, nullptr, 7, false, true },
    };

    Rig rig;
    auto& engine = rig.engine();
    std::uint64_t last = 0;
    const GrainBankSet* loaded = nullptr;
    for (const auto& s : steps)
    {
        SnapshotWriter writer (engine);
        auto& entry = writer.module (6, ModuleType::grainCitadel);
        entry.grainBanks = s.set;
        entry.grainBankToken = s.token;
        entry.grainBanksChanged = s.changed;
        writer.submit (s.keep);
        rig.apply();

        const auto exported = engine.grainCitadelPool->exportBanks (6, s.token, last);
        EXPECT_EQ (exported.present, s.loads) << s.name;
        if (s.loads)
        {
            loaded = s.set;
            last = exported.publishCount;
        }
        const auto expected = loaded != nullptr ? loaded->banks : GrainBankSet{}.banks;
        if (exported.present)
        {
            EXPECT_TRUE (exported.banks == expected) << s.name;
        }
    }
}

TEST (GrainCitadelBanksProcessor, BanksInTheRackComeBackIdenticalAfterTheEnginesBlock)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    auto rack = RackStore().copyState();
    const auto id = rack.nextModuleId++;
    addDefaultPatchModule (rack, id, ModuleType::grainCitadel, 60, 0);
    rack.rows = 8;
    rack.columns = 240;
    const auto set =
        std::make_shared<const GrainBankSet> (setOf (makeGrainBankBlob (2, 1, 77), {}, makeGrainBankBlob (0, 0, 5, 6)));
    rack.findPlacement (id)->grainBanks = set;
    rig.install (rack);
    ASSERT_EQ (p.rackStore.copyState().findPlacement (id)->grainBanks, set);

    // Nothing comes back before the engine has taken the publication.
    p.pullEngineFeedback();
    EXPECT_EQ (p.rackStore.copyState().findPlacement (id)->grainBanks, set);
    EXPECT_EQ (p.grainBankVersions.at (id).exportedRevision, 0u);

    // The block that installs the publication copies the banks into the slot without allocating.
    std::array<float, 64> left{}, right{};
    std::array<int, 3> counts{};
    {
        AllocationGuard guard;
        p.engine->processBlock (left.data(), right.data(), 64, {}, p.hostControlValues.data(), {}, nullptr, nullptr);
        counts = { guard.allocations(), guard.deallocations(), guard.blockingCalls() };
    }
    EXPECT_EQ (counts, (std::array<int, 3>{}));

    p.pullEngineFeedback();
    const auto afterPull = p.rackStore.copyState().findPlacement (id)->grainBanks;
    ASSERT_NE (afterPull, nullptr);
    EXPECT_TRUE (afterPull->banks == set->banks);
    const auto revision = p.grainBankVersions.at (id).exportedRevision;
    EXPECT_GT (revision, 0u);

    // With nothing new published, the rack model's set stays the same object.
    p.pullEngineFeedback();
    EXPECT_EQ (p.rackStore.copyState().findPlacement (id)->grainBanks, afterPull);
    EXPECT_EQ (p.grainBankVersions.at (id).exportedRevision, revision);

    // Banks that change in the engine's slot (as a save there does) replace the rack model's.
    const auto recorded = setOf ({}, makeGrainBankBlob (1, 1, 3));
    const auto token = p.grainBankVersions.at (id).version;
    p.engine->grainCitadelPool->loadBanks (id, &recorded, token);
    p.pullEngineFeedback();
    EXPECT_TRUE (p.rackStore.copyState().findPlacement (id)->grainBanks->banks == recorded.banks);
    EXPECT_GT (p.grainBankVersions.at (id).exportedRevision, revision);

    // What the rack now holds reaches the engine and comes back again under a new document.
    p.publishRackToEngine (false, nullptr, 0);
    rig.render (64, 64);
    p.pullEngineFeedback();
    EXPECT_TRUE (p.rackStore.copyState().findPlacement (id)->grainBanks->banks == recorded.banks);
}
