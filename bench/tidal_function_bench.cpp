// tidal-function's cost: one generator per sample in the CONTROL and AUDIO ranges, free or
// following a clock (LOOP, SLOPE/PH: four shapers per sample), and a rack of 64 tidal-functions
// in the AUDIO range through the engine, with its real-time factor at 48 kHz on one core.
#include "engine/RackEngine.h"
#include "hosted/tidal/TidalFunctionGenerator.h"

#include "EngineBlockRunner.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace vemla::orvek;

namespace
{
constexpr double rate = 48000.0;

// Arguments: range (0 CONTROL, 1 AUDIO), clock patched (0, 1).
void tidalPerModuleSample (benchmark::State& state)
{
    auto generator = std::make_unique<TidalFunctionGenerator>();
    generator->prepare (rate);
    TidalFunctionInputs in;
    in.range = (std::int32_t) state.range (0);
    in.clockPatched = state.range (1) != 0;
    in.rate = in.range == 1 ? 440.0f : 3.0f;
    in.smoothness = 0.3f;
    const int clockPeriod = in.range == 1 ? 109 : 16000;
    constexpr int samplesPerIteration = 4096;
    int sample = 0;
    for (auto _ : state)
    {
        for (int n = 0; n < samplesPerIteration; ++n, ++sample)
        {
            in.clock = sample % clockPeriod < clockPeriod / 4 ? 1.0f : 0.0f;
            const auto out = generator->process (in);
            benchmark::DoNotOptimize (out);
        }
    }
    state.counters["ns_per_module_sample"] = benchmark::Counter (
        samplesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void rackOf64AudioTidalFunctions (benchmark::State& state)
{
    constexpr int blockSize = 256;
    auto engine = std::make_unique<RackEngine>();
    engine->prepare (rate);
    for (std::uint32_t id = 1; id <= 64; ++id)
    {
        engine->pushCommand (EngineCommand::addModule (id, ModuleType::tidalFunction));
        engine->pushCommand (EngineCommand::setParameter (id, 2, 1.0f));                       // AUDIO
        engine->pushCommand (EngineCommand::setParameter (id, 3, 110.0f + 7.0f * (float) id)); // Hz
        engine->processBlock (nullptr, nullptr, 0, {}, nullptr, {}, nullptr, nullptr);
    }
    bench::runEngineBlocks (state, *engine, rate, blockSize);
}
} // namespace

BENCHMARK (tidalPerModuleSample)->ArgsProduct ({ { 0, 1 }, { 0, 1 } });
BENCHMARK (rackOf64AudioTidalFunctions)->Unit (benchmark::kMicrosecond);
