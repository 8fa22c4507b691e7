// Grain-citadel banks: what a slot keeps of a loaded set, what it publishes and when the message
// thread may copy it out, the recall that a load or a command starts, saving the recording into a
// bank, the engine's loads on snapshot installs, the round trip from the rack model through the
// engine and back, and a recorded bank travelling through a patch file to another sample rate.

#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "hosted/grain/GrainCitadelPool.h"
#include "support/AllocationGuard.h"
#include "support/GrainBankFixtures.h"
#include "support/Rig.h"
#include "support/SnapshotWriter.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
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

// samples host samples of a 440 Hz sine at the LEFT input (48 kHz).
void feedSine (GrainCitadelPool& pool, std::uint32_t id, const ProcessParameters& parameters, int samples)
{
    GrainCitadelInputs inputs;
    for (int n = 0; n < samples; ++n)
    {
        inputs.left = 2.0f * (float) std::sin (2.0 * std::numbers::pi * 440.0 * n / 48000.0);
        pool.process (id, parameters.values, inputs);
    }
}

// The power of a signal at one frequency (a single DFT bin over the whole signal).
double powerAt (const std::vector<float>& x, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const double w = 2.0 * std::numbers::pi * hz * (double) n / rate;
        re += x[n] * std::cos (w);
        im += x[n] * std::sin (w);
    }
    return re * re + im * im;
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
        { "SAVE ARM lets BANK move to the empty B", ProcessParameters{}.bank (1), 3, false, 0, 0, false },
        { "RELOAD of the empty bank fails", ProcessParameters{}.bank (1), 2, false, 0, 0, true },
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

TEST (GrainCitadelBanksSave, SaveWaitsForTheNewTimeThenWritesAndPublishesTheBank)
{
    auto pool = std::make_unique<GrainCitadelPool>();
    pool->prepare (48000.0);
    ASSERT_TRUE (pool->addModule (7));
    feedSine (*pool, 7, ProcessParameters{}, 4800);
    const auto before = pool->exportBanks (7, 0, 0);
    ASSERT_TRUE (before.present);

    // TIME moves to 1 in the very sample SAVE rises: the core has not run quality 1 yet.
    const auto saving = ProcessParameters{}.set (20, 1.0f).set (27, 1.0f);
    step (*pool, 7, saving);
    EXPECT_EQ (pool->pendingBankCommands (7), 2);
    EXPECT_FALSE (pool->exportBanks (7, 0, before.publishCount).present);

    // Within one internal block (48 host samples at 48 kHz) the save is done, once.
    int samples = 1;
    while (pool->pendingBankCommands (7) != 0 && samples < 100)
    {
        step (*pool, 7, saving);
        ++samples;
    }
    EXPECT_LE (samples, 49);
    const auto saved = pool->exportBanks (7, 0, before.publishCount);
    ASSERT_TRUE (saved.present);
    EXPECT_EQ (saved.publishCount, before.publishCount + 1);
    const auto& bank = saved.banks[0];
    ASSERT_TRUE (GrainBankBlob::isValid (bank.data(), bank.size()));
    EXPECT_EQ (bank.size(), 29707u);
    EXPECT_EQ (bank[1], 0x00010001u); // mode 0, quality 1
    for (size_t k = 1; k < 4; ++k)
        EXPECT_TRUE (saved.banks[k].empty());

    step (*pool, 7, saving); // still high: no new edge, no new save
    EXPECT_FALSE (pool->exportBanks (7, 0, saved.publishCount).present);
    pool->publishSnapshots();
    const auto status = pool->readStatus (7);
    EXPECT_EQ (status.occupancy, 0b0001);
    EXPECT_FALSE (status.failed);
}

TEST (GrainCitadelBanksSave, SaveArmLetsTheBankChangeWithoutARecallAndTheSaveClosesIt)
{
    auto pool = std::make_unique<GrainCitadelPool>();
    pool->prepare (48000.0);
    ASSERT_TRUE (pool->addModule (7));
    feedSine (*pool, 7, ProcessParameters{}.set (21, 2.0f), 4800); // looping delay
    pool->queueBankCommand (7, (int) GrainBankCommand::save);
    step (*pool, 7, ProcessParameters{}.set (21, 2.0f));
    const auto first = pool->exportBanks (7, 0, 0);
    ASSERT_FALSE (first.banks[0].empty());

    // Armed, BANK C is chosen without a recall (C is empty: a recall would fail), then saved.
    pool->queueBankCommand (7, (int) GrainBankCommand::saveArm);
    const auto onC = ProcessParameters{}.set (21, 2.0f).bank (2);
    EXPECT_FALSE (step (*pool, 7, onC).bankReloaded);
    pool->publishSnapshots();
    EXPECT_TRUE (pool->readStatus (7).armed);
    EXPECT_FALSE (pool->readStatus (7).failed);

    feedSine (*pool, 7, onC, 480);
    pool->queueBankCommand (7, (int) GrainBankCommand::save);
    step (*pool, 7, onC);
    pool->publishSnapshots();
    const auto status = pool->readStatus (7);
    EXPECT_FALSE (status.armed);
    EXPECT_FALSE (status.failed);
    EXPECT_EQ (status.occupancy, 0b0101);
    const auto both = pool->exportBanks (7, 0, first.publishCount);
    ASSERT_TRUE (both.present);
    EXPECT_EQ (both.banks[0], first.banks[0]); // A as saved before
    EXPECT_EQ (both.banks[2][1], 0x00010200u); // C: looping delay, quality 0
    EXPECT_NE (both.banks[2], both.banks[0]);  // 480 more samples went into the ring

    // With the window closed, going back to A recalls it.
    EXPECT_TRUE (step (*pool, 7, ProcessParameters{}.set (21, 2.0f)).bankReloaded);
}

TEST (GrainCitadelBanksSave, SavingAndRecallingNeverAllocateOrBlock)
{
    auto pool = std::make_unique<GrainCitadelPool>();
    pool->prepare (48000.0);
    ASSERT_TRUE (pool->addModule (7));
    const auto set = setOf ({}, makeGrainBankBlob (3, 2, 0, 0));
    feedSine (*pool, 7, ProcessParameters{}, 480);

    AllocationGuard guard;
    pool->queueBankCommand (7, (int) GrainBankCommand::save);
    step (*pool, 7, ProcessParameters{});
    const bool recalled = step (*pool, 7, ProcessParameters{}.bank (1)).bankReloaded;
    pool->loadBanks (7, &set, 3);
    step (*pool, 7, ProcessParameters{}.bank (1));
    const std::array<int, 3> counts{ guard.allocations(), guard.deallocations(), guard.blockingCalls() };
    EXPECT_FALSE (recalled); // bank B was empty before the load
    EXPECT_EQ (counts, (std::array<int, 3>{}));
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

TEST (GrainCitadelBanksProcessor, ARecordedBankComesBackFromAPatchFileAtAnotherRate)
{
    auto rack = grainCitadelRecordingRack();

    TemporaryFolder folder;
    const auto file = folder.file ("banks.vmopatch");
    std::vector<std::uint32_t> saved;
    {
        ProcessorRig rig (2, 2, 48000.0, 256);
        auto& p = *rig.processor;
        rig.install (rack);
        const auto sine = [] (int, std::int64_t i)
        { return 0.5f * (float) std::sin (2.0 * std::numbers::pi * 440.0 * (double) i / 48000.0); };
        rig.render (48000, 256, {}, sine);
        // SAVE pressed and released, as its button does.
        ASSERT_TRUE (p.setModuleParameter (2, 27, 1.0f));
        rig.render (2560, 256, {}, sine);
        ASSERT_TRUE (p.setModuleParameter (2, 27, 0.0f));
        p.pullEngineFeedback();
        const auto banks = p.rackStore.copyState().findPlacement (2)->grainBanks;
        ASSERT_NE (banks, nullptr);
        saved = banks->banks[0];
        ASSERT_TRUE (GrainBankBlob::isValid (saved.data(), saved.size()));
        ASSERT_EQ (saved.size(), 29707u);
        ASSERT_EQ (p.savePatchFile (file), "");
    }

    ProcessorRig rig (2, 2, 44100.0, 128);
    auto& p = *rig.processor;
    ASSERT_EQ (p.loadPatchFile (file), "");
    const auto out = rig.render (44100, 128); // nothing at the input now
    p.pullEngineFeedback();

    // The recall held the bank and wrote its time and mode back into the rack.
    const auto loaded = p.rackStore.copyState();
    const auto& citadel = *loaded.findPlacement (2);
    EXPECT_EQ (citadel.parameters[20], 1.0f);
    EXPECT_EQ (citadel.parameters[21], 2.0f);
    EXPECT_EQ (citadel.parameters[22], 1.0f);

    // The 440 Hz recording plays from the frozen bank.
    const auto left = channelOf (out, 0);
    const std::vector<float> settled (left.begin() + 4410, left.end());
    EXPECT_GT (powerAt (settled, 440.0, 44100.0), 100.0 * powerAt (settled, 620.0, 44100.0));

    // Saved again from the new instance, the bank is the same, word for word.
    ASSERT_TRUE (p.setModuleParameter (2, 27, 1.0f));
    rig.render (1280, 128);
    p.pullEngineFeedback();
    const auto again = p.rackStore.copyState().findPlacement (2)->grainBanks;
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (again->banks[0] == saved);
}
