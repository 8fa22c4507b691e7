#pragma once
// One hosted stereo effect driven through its pool with stereo noise, 256 samples per iteration
// with the pool's block hooks around them; reports ns per sample. Modes: 0 steady; 1 the worst
// case, where one parameter toggles between two values every toggleSeconds; 2 the input silent
// after a second of noise, so the tails decay towards (and reach) zero.
#include "core/ModuleCatalogue.h"
#include "hosted/common/EffectInputs.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace vemla::orvek::bench
{
struct EffectSetup
{
    ModuleType type;
    int toggledParameter; // -1: none
    float toggleLow, toggleHigh;
    double toggleSeconds;
};

template <typename Pool> void runEffect (benchmark::State& state, const EffectSetup& setup)
{
    const double rate = (double) state.range (0);
    const auto mode = state.range (1);
    const bool worstCase = mode == 1;
    auto pool = std::make_unique<Pool>();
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
} // namespace vemla::orvek::bench
