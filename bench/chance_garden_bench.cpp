// chance-garden's cost: one module per sample for each gate model with external T and X clocks,
// and a rack of 64 chance-gardens on their internal clocks through the engine, with its
// real-time factor at 48 kHz on one core.
#include "engine/RackEngine.h"
#include "hosted/chance/ChanceGardenPool.h"

#include "EngineBlockRunner.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace vemla::orvek;

namespace
{
constexpr double rate = 48000.0;

// Argument: the gate model (0..6).
void chanceGardenPerModuleSample (benchmark::State& state)
{
    auto pool = std::make_unique<ChanceGardenPool>();
    pool->prepare (rate);
    pool->addModule (1);
    ChanceGardenInputs in;
    in.model = (std::int32_t) state.range (0);
    in.tClockPatched = in.xClockPatched = true;
    in.bias = 0.3f;
    in.jitter = 0.4f;
    in.dejaVu = 0.3f;
    in.steps = 0.7f;
    in.scale = 1;
    constexpr int samplesPerIteration = 4096, clockPeriod = 6000;
    int sample = 0;
    for (auto _ : state)
    {
        for (int n = 0; n < samplesPerIteration; ++n, ++sample)
        {
            in.tClock = in.xClock = sample % clockPeriod < clockPeriod / 2 ? 1.0f : 0.0f;
            const auto out = pool->process (1, in);
            benchmark::DoNotOptimize (out);
        }
    }
    state.counters["ns_per_module_sample"] = benchmark::Counter (
        samplesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void rackOf64ChanceGardens (benchmark::State& state)
{
    constexpr int blockSize = 256;
    auto engine = std::make_unique<RackEngine>();
    engine->prepare (rate);
    for (std::uint32_t id = 1; id <= 64; ++id)
    {
        engine->pushCommand (EngineCommand::addModule (id, ModuleType::chanceGarden));
        engine->pushCommand (EngineCommand::setParameter (id, 0, (float) (id % 7))); // model
        engine->pushCommand (EngineCommand::setParameter (id, 2, 24.0f));            // rate
        engine->processBlock (nullptr, nullptr, 0, {}, nullptr, {}, nullptr, nullptr);
    }
    bench::runEngineBlocks (state, *engine, rate, blockSize);
}
} // namespace

BENCHMARK (chanceGardenPerModuleSample)->DenseRange (0, 6);
BENCHMARK (rackOf64ChanceGardens)->Unit (benchmark::kMicrosecond);
