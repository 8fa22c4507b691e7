// The delay effects' cost per sample, one module driven through its pool with stereo noise, at
// 48 and 96 kHz. Modes: 0 steady; 1 the worst case, where a crossfade runs all the time (the
// echo's hold and the vault's freeze toggled every fade length, the furnace's style every 10 ms);
// 2 the input silent after a second of noise, so the tails decay towards (and reach) zero,
// which must not cost more than sound does.
#include "EffectBenchRunner.h"
#include "hosted/delay/DelayEffectsPool.h"

using namespace vemla::orvek;
using vemla::orvek::bench::runEffect;

static void echoAtlas (benchmark::State& state)
{
    runEffect<DelayEffectsPool> (state, { ModuleType::echoAtlas, 15, 0.0f, 1.0f, 0.01 });
}
static void aetherVault (benchmark::State& state)
{
    runEffect<DelayEffectsPool> (state, { ModuleType::aetherVault, 11, 0.0f, 1.0f, 0.015 });
}
static void triadFurnace (benchmark::State& state)
{
    runEffect<DelayEffectsPool> (state, { ModuleType::triadFurnace, 12, 0.0f, 2.0f, 0.01 });
}

#define DELAY_EFFECT_CASES ArgNames ({ "rate", "mode" })->ArgsProduct ({ { 48000, 96000 }, { 0, 1, 2 } })
BENCHMARK (echoAtlas)->DELAY_EFFECT_CASES;
BENCHMARK (aetherVault)->DELAY_EFFECT_CASES;
BENCHMARK (triadFurnace)->DELAY_EFFECT_CASES;
