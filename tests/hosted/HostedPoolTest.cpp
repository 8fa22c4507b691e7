// The hosted pools' slot bookkeeping: capacities, refusals, rates and what preparation and a
// rack reset do to the slots.

#include "hosted/chance/ChanceGardenPool.h"
#include "hosted/delay/DelayEffectsPool.h"
#include "hosted/grain/GrainCitadelPool.h"
#include "hosted/granular/GranularFieldPool.h"
#include "hosted/modulation/ModulationEffectsPool.h"
#include "hosted/particle/ParticleLoomPool.h"
#include "hosted/resonant/ResonantBodyPool.h"
#include "hosted/spectrum/SpectrumVoicePool.h"
#include "hosted/tidal/TidalFunctionPool.h"
#include "hosted/vectorfold/VectorFoldPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace vemla::orvek;

namespace
{
constexpr double infinity = std::numeric_limits<double>::infinity();

// The pools whose slots carry a used flag and a module id, driven the same way.
template <typename Pool> void checkIdPool (int capacity, double unpreparedRate)
{
    auto pool = std::make_unique<Pool>();
    EXPECT_EQ (Pool::numSlots, capacity);
    EXPECT_EQ (pool->getSampleRate(), unpreparedRate);

    // An ASSERT that fails here leaves only this helper, so the calling test still goes on to its
    // next pool. Ids start at 1 and fill every slot.
    for (int id = 1; id <= capacity; ++id)
        ASSERT_TRUE (pool->addModule ((std::uint32_t) id));
    EXPECT_TRUE (pool->addModule (1)); // an id already present keeps its slot
    EXPECT_EQ (pool->usedSlotCount(), capacity);
    // All slots are taken, so a new id is refused. The same id is accepted below once a slot is
    // free, which shows that fullness was the reason and not the id.
    EXPECT_FALSE (pool->addModule ((std::uint32_t) capacity + 1));

    // Id 2 exists even in the smallest pools checked, which have two slots, while 500 lies above
    // every id added so far.
    pool->removeModule (2);
    pool->removeModule (500); // not held: ignored
    EXPECT_EQ (pool->usedSlotCount(), capacity - 1);
    EXPECT_TRUE (pool->addModule ((std::uint32_t) capacity + 1));

    struct RateCase
    {
        double requested, stored;
    };
    // A rate that is no number or infinite never reaches a slot: it becomes 48 kHz.
    const RateCase rates[] = {{1000000.0, 384000.0}, {4000.0, 8000.0}, {std::nan (""), 48000.0},
                              {infinity, 48000.0},   {-infinity, 48000.0}, {96000.0, 96000.0}};
    // The cases share one pool, so each starts from the rate stored before it: the NaN case
    // follows 8000 and must still give 48000, not keep the old rate.
    for (auto& r : rates)
    {
        pool->prepare (r.requested);
        EXPECT_EQ (pool->getSampleRate(), r.stored);
    }
    EXPECT_EQ (pool->usedSlotCount(), capacity); // preparation keeps the modules

    pool->clearAll();
    EXPECT_EQ (pool->usedSlotCount(), 0);
    // Ids from 1001 up were never held, so each needs a free slot; filling to capacity again
    // proves that clearAll released them all.
    for (int id = 1; id <= capacity; ++id)
        ASSERT_TRUE (pool->addModule ((std::uint32_t) id + 1000));
}
} // namespace

TEST (PoolCapacity, IdPoolsHoldTheirCatalogueLimit)
{
    // The arguments are the expected slot count and the rate reported before any prepare call.
    checkIdPool<SpectrumVoicePool> (8, 48000.0);
    checkIdPool<ResonantBodyPool> (4, 48000.0);
    checkIdPool<ParticleLoomPool> (2, 48000.0);
    checkIdPool<TidalFunctionPool> (64, 48000.0);
    checkIdPool<ChanceGardenPool> (64, 48000.0);
    checkIdPool<VectorFoldPool> (8, 48000.0);
    checkIdPool<GranularFieldPool> (2, 48000.0);
    checkIdPool<GrainCitadelPool> (2, 48000.0);
}

TEST (PoolProcess, ModulesWithoutASlotGetSilence)
{
    SpectrumVoicePool voices;
    EXPECT_EQ (voices.processVoice (9, 0, {}), (std::array<float, 2>{}));
    voices.addModule (9);
    // Holding a slot is not enough: with 4 as the second argument the result is still a pair of
    // zeros.
    EXPECT_EQ (voices.processVoice (9, 4, {}), (std::array<float, 2>{}));

    auto grains = std::make_unique<GrainCitadelPool>();
    const float parameters[32] = {};
    const auto result = grains->process (3, parameters, {});
    EXPECT_FALSE (result.bankReloaded);
    EXPECT_EQ (result.left, 0.0f);

    DelayEffectsPool delays;
    EXPECT_EQ (delays.process (ModuleType::echoAtlas, 5, parameters, {}), (std::array<float, 8>{}));
}

TEST (PoolGrainCitadel, RefusesIdZeroAndKeepsBankCommandsPerModule)
{
    auto pool = std::make_unique<GrainCitadelPool>();
    EXPECT_EQ (pool->getRampSamples(), 240);
    EXPECT_FALSE (pool->addModule (0));
    ASSERT_TRUE (pool->addModule (4));

    pool->queueBankCommand (4, 1);
    pool->queueBankCommand (4, 3);
    pool->queueBankCommand (4, 4); // no such command
    pool->queueBankCommand (5, 0); // no such module
    // Command n sets bit n, so commands 1 and 3 give 2 + 8 = 0b1010; the refused command 4 leaves
    // no bit behind.
    EXPECT_EQ (pool->pendingBankCommands (4), 0b1010);
    EXPECT_EQ (pool->pendingBankCommands (5), 0);

    pool->removeModule (4);
    ASSERT_TRUE (pool->addModule (4));
    EXPECT_EQ (pool->pendingBankCommands (4), 0); // a new owner starts afresh

    struct RateCase
    {
        double requested, stored;
        int ramp;
    };
    // The ramp lasts 5 ms at the stored rate, not the requested one: 48000 * 0.005 = 240, and
    // 44100 * 0.005 = 220.5 becomes 221. A request of 1e6 is first limited to 384000, which gives
    // 1920.
    const RateCase rates[] = {
        {44100.0, 44100.0, 221},
        {infinity, 48000.0, 240},
        {std::nan (""), 48000.0, 240},
        {1e6, 384000.0, 1920},
    };
    for (auto& r : rates)
    {
        pool->prepare (r.requested);
        EXPECT_EQ (pool->getSampleRate(), r.stored) << r.requested;
        EXPECT_EQ (pool->getRampSamples(), r.ramp) << r.requested;
    }
}

TEST (PoolDelayEffects, FourSlotsPerTypeFreedByPreparation)
{
    DelayEffectsPool pool;
    EXPECT_EQ (pool.getSampleRate(), 44100.0);
    EXPECT_FALSE (pool.addModule (ModuleType::echoAtlas, 0));
    // This pool refuses a type it does not host, even with a valid id and every slot free.
    EXPECT_FALSE (pool.addModule (ModuleType::chromeCurrent, 1));

    for (std::uint32_t id = 1; id <= 4; ++id)
        ASSERT_TRUE (pool.addModule (ModuleType::echoAtlas, id));
    // An id already present succeeds although its type is full; the new id 5 on the next line does
    // not.
    EXPECT_TRUE (pool.addModule (ModuleType::echoAtlas, 2));
    EXPECT_FALSE (pool.addModule (ModuleType::echoAtlas, 5));
    EXPECT_TRUE (pool.addModule (ModuleType::aetherVault, 5)); // every type has its own four
    EXPECT_TRUE (pool.addModule (ModuleType::triadFurnace, 6));

    // Removal takes the id alone, without a type. Id 7 then fits into the place that id 3 left.
    pool.removeModule (3);
    EXPECT_EQ (pool.usedSlotCount (ModuleType::echoAtlas), 3);
    EXPECT_TRUE (pool.addModule (ModuleType::echoAtlas, 7));

    struct RateCase
    {
        double requested, stored;
    };
    const RateCase rates[] = {{infinity, 44100.0}, {std::nan (""), 44100.0}, {4000.0, 8000.0}, {1e6, 384000.0}};
    for (auto& r : rates)
    {
        pool.prepare (r.requested);
        EXPECT_EQ (pool.getSampleRate(), r.stored) << r.requested;
    }
    // Unlike the id pools above, prepare empties this one, so modules have to be added after it.
    // Before the loop echoAtlas held four slots and aetherVault one.
    EXPECT_EQ (pool.usedSlotCount (ModuleType::echoAtlas), 0);
    EXPECT_EQ (pool.usedSlotCount (ModuleType::aetherVault), 0);

    // Preparation has already emptied the pool, so a module is added again to give clearAll
    // something to release.
    pool.addModule (ModuleType::triadFurnace, 9);
    pool.clearAll();
    EXPECT_EQ (pool.usedSlotCount (ModuleType::triadFurnace), 0);
}

TEST (PoolModulationEffects, TwelveSharedSlotsAtMostFourPerType)
{
    ModulationEffectsPool pool;
    EXPECT_EQ (pool.getSampleRate(), 44100.0);
    EXPECT_FALSE (pool.addModule (ModuleType::velvetChoir, 0));
    EXPECT_FALSE (pool.addModule (ModuleType::echoAtlas, 1));

    std::uint32_t id = 1;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (pool.addModule (ModuleType::chromeCurrent, id++));
    // Eight of the twelve slots are still free, so this refusal comes from the limit of four per
    // type. The id, now 5, is not advanced and goes to the first velvetChoir below.
    EXPECT_FALSE (pool.addModule (ModuleType::chromeCurrent, id));
    EXPECT_TRUE (pool.addModule (ModuleType::chromeCurrent, 1)); // the same id and type
    // No velvetChoir is held yet, so only the clash over id 1 can cause this refusal.
    EXPECT_FALSE (pool.addModule (ModuleType::velvetChoir, 1));  // the same id under another type
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE (pool.addModule (ModuleType::velvetChoir, id++));
        ASSERT_TRUE (pool.addModule (ModuleType::driftEnsemble, id++));
    }
    EXPECT_EQ (pool.usedSlotCount(), 12);

    // Id 2 is a chromeCurrent, so removing it frees both a shared slot and a place under that
    // type's limit; id 100 needs both.
    pool.removeModule (2);
    EXPECT_TRUE (pool.addModule (ModuleType::chromeCurrent, 100));
    EXPECT_EQ (pool.usedSlotCount(), 12);

    // A rate that cannot be used still empties the slots, while the stored rate becomes 44100.
    pool.prepare (infinity);
    EXPECT_EQ (pool.getSampleRate(), 44100.0);
    EXPECT_EQ (pool.usedSlotCount(), 0);
}
