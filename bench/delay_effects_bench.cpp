// The delay effects' cost per sample, one module driven through its pool with stereo noise, at
// 48 and 96 kHz. Modes: 0 steady; 1 the worst case, where a crossfade runs all the time (the
// echo's hold and the vault's freeze toggled every fade length, the furnace's style every 10 ms);
// 2 the input silent after a second of noise, so the tails decay towards (and reach) zero,
// which must not cost more than sound does.
#include "core/ModuleCatalogue.h"
#include "hosted/delay/DelayEffectsPool.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

using namespace vemla::orvek;

namespace
{
struct Setup
{
    ModuleType type;
    int toggledParameter; // -1: none
    float toggleLow, toggleHigh;
    double toggleSeconds;
};

void runEffect (benchmark::State& state, const Setup& setup)
{
    const double rate = (double) state.range (0);
    const auto mode = state.range (1);
    const bool worstCase = mode == 1;
    auto pool = std::make_unique<DelayEffectsPool>();
    pool->prepare (rate);
    pool->addModule (setup.type, 1);

    std::array<float, 32> parameters{};
    const auto& list = getModuleDescriptor (setup.type).parameters;
    for (std::size_t p = 0; p < list.size(); ++p)
        parameters[p] = list[p].defaultValue;

    std::mt19937 random (1);
    std::uniform_real_distribution<float> volts (-2.0f, 2.0f);
    std::vector<EffectInputs> inputs (4096);
    for (auto& in : inputs)
    {
        in.inputs[0] = volts (random);
        in.inputs[1] = volts (random);
        in.rightPatched = true;
    }

    if (mode == 2)
    {
        for (int i = 0; i < (int) rate; ++i)
            pool->process (setup.type, 1, parameters, inputs[(size_t) (i & 4095)]);
        for (auto& in : inputs)
            in.inputs[0] = in.inputs[1] = 0.0f;
    }

    const auto togglePeriod = (std::int64_t) (setup.toggleSeconds * rate);
    std::int64_t sample = 0;
    for (auto _ : state)
    {
        pool->beginBlock();
        for (int i = 0; i < 256; ++i, ++sample)
        {
            if (worstCase && setup.toggledParameter >= 0)
                parameters[(size_t) setup.toggledParameter] =
                    (sample / togglePeriod) % 2 == 0 ? setup.toggleLow : setup.toggleHigh;
            benchmark::DoNotOptimize (pool->process (setup.type, 1, parameters, inputs[(size_t) (sample & 4095)]));
        }
        pool->publishSnapshots();
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter (256.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

static void echoAtlas (benchmark::State& state)
{
    runEffect (state, { ModuleType::echoAtlas, 15, 0.0f, 1.0f, 0.01 });
}
static void aetherVault (benchmark::State& state)
{
    runEffect (state, { ModuleType::aetherVault, 11, 0.0f, 1.0f, 0.015 });
}
static void triadFurnace (benchmark::State& state)
{
    runEffect (state, { ModuleType::triadFurnace, 12, 0.0f, 2.0f, 0.01 });
}

#define DELAY_EFFECT_CASES ArgNames ({ "rate", "mode" })->ArgsProduct ({ { 48000, 96000 }, { 0, 1, 2 } })
BENCHMARK (echoAtlas)->DELAY_EFFECT_CASES;
BENCHMARK (aetherVault)->DELAY_EFFECT_CASES;
BENCHMARK (triadFurnace)->DELAY_EFFECT_CASES;
