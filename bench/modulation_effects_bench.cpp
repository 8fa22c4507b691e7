// The modulation effects' cost per sample, one module at its defaults (velvet-choir: four voices
// with wander) driven through its pool with stereo noise, at 48 and 96 kHz. Modes: 0 steady; 1
// the worst case (chrome-current's wet polarity slewing, velvet-choir's voices fading between 1
// and 4, every 10 ms; drift-ensemble has no such switch); 2 the tails decaying after a second of
// noise.
#include "EffectBenchRunner.h"
#include "hosted/modulation/ModulationEffectsPool.h"

using namespace vemla::orvek;
using vemla::orvek::bench::runEffect;

static void chromeCurrent (benchmark::State& state)
{
    runEffect<ModulationEffectsPool> (state, { ModuleType::chromeCurrent, 9, 0.0f, 1.0f, 0.01 });
}
static void velvetChoir (benchmark::State& state)
{
    runEffect<ModulationEffectsPool> (state, { ModuleType::velvetChoir, 3, 1.0f, 4.0f, 0.01 });
}
static void driftEnsemble (benchmark::State& state)
{
    runEffect<ModulationEffectsPool> (state, { ModuleType::driftEnsemble, -1, 0.0f, 0.0f, 0.01 });
}

#define MODULATION_EFFECT_CASES ArgNames ({ "rate", "mode" })->ArgsProduct ({ { 48000, 96000 }, { 0, 1, 2 } })
BENCHMARK (chromeCurrent)->MODULATION_EFFECT_CASES;
BENCHMARK (velvetChoir)->MODULATION_EFFECT_CASES;
BENCHMARK (driftEnsemble)->MODULATION_EFFECT_CASES;
