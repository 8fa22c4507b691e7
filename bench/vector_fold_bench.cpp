// vector-fold's cost. Per host sample for one module in each algorithm range and carrier shape
// (the mean over its block bursts: one 96-frame block every 48 host samples at 48 kHz); the
// longest single host sample, which is the one that runs a block; and a rack of eight modules
// through the engine in small host blocks, whose bursts all fall into the same host sample.
#include "engine/RackEngine.h"
#include "hosted/vectorfold/VectorFoldPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

using namespace vemla::orvek;

namespace
{
constexpr double rate = 48000.0;
constexpr int samplesPerIteration = 4800;

// One knob position inside each pair of combinations (crossfade/fold ... comparator/modulator),
// then the crossover where both oscillators run, then the vocoder.
constexpr float knobs[] = { 0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f };

// Two unrelated tones of 3 V on the carrier and modulator inputs, one period table each.
struct Tones
{
    std::vector<float> carrier, modulator;
    Tones() : carrier (samplesPerIteration), modulator (samplesPerIteration)
    {
        for (int n = 0; n < samplesPerIteration; ++n)
        {
            carrier[(size_t) n] = 3.0f * (float) std::sin (6.283185307179586 * 220.0 * n / rate);
            modulator[(size_t) n] = 3.0f * (float) std::sin (6.283185307179586 * 330.0 * n / rate);
        }
    }
};

struct OneModule
{
    std::unique_ptr<VectorFoldPool> pool = std::make_unique<VectorFoldPool>();
    VectorFoldInputs in;
    Tones tones;

    OneModule (const benchmark::State& state)
    {
        pool->prepare (rate);
        pool->addModule (1);
        in.algorithm = knobs[state.range (0)];
        in.carrierShape = (std::int32_t) state.range (1);
        in.timbre = 0.6f;
    }

    std::array<float, 2> step (int n)
    {
        in.carrier = tones.carrier[(size_t) n];
        in.modulator = tones.modulator[(size_t) n];
        return pool->process (1, in);
    }
};

// Arguments: knob index (0..6), carrier shape (0..3).
void vectorFoldPerHostSample (benchmark::State& state)
{
    OneModule module (state);
    for (auto _ : state)
        for (int n = 0; n < samplesPerIteration; ++n)
            benchmark::DoNotOptimize (module.step (n));
    state.counters["ns_per_host_sample"] = benchmark::Counter (
        samplesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same, timing every host sample: the longest, and the median of the samples that ran a
// block (the slowest 1 in 48), which is less exposed to the machine's other load.
void vectorFoldLongestHostSample (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    OneModule module (state);
    std::vector<double> times (samplesPerIteration);
    std::vector<double> bursts;
    double longest = 0.0;
    for (auto _ : state)
    {
        for (int n = 0; n < samplesPerIteration; ++n)
        {
            const auto start = Clock::now();
            benchmark::DoNotOptimize (module.step (n));
            times[(size_t) n] = std::chrono::duration<double, std::nano> (Clock::now() - start).count();
        }
        std::nth_element (times.begin(), times.end() - samplesPerIteration / 48, times.end());
        const auto top = times.end() - samplesPerIteration / 48;
        longest = std::max (longest, *std::max_element (top, times.end()));
        bursts.insert (bursts.end(), top, times.end());
    }
    std::nth_element (bursts.begin(), bursts.begin() + (long) bursts.size() / 2, bursts.end());
    state.counters["longest_ns"] = longest;
    state.counters["burst_median_ns"] = bursts.empty() ? 0.0 : bursts[bursts.size() / 2];
}

// Eight modules (the pool's capacity) on two VCOs through the engine, in host blocks of the
// argument's size; every module runs its block in the same host sample. Second argument: knob
// index.
void vectorFoldRackBlocks (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const int blockSize = (int) state.range (0);
    auto engine = std::make_unique<RackEngine>();
    engine->prepare (rate);
    engine->pushCommand (EngineCommand::addModule (1, ModuleType::vco));
    engine->pushCommand (EngineCommand::addModule (2, ModuleType::vco));
    engine->pushCommand (EngineCommand::setParameter (2, 0, 7.0f));
    for (std::uint32_t id = 3; id <= 10; ++id)
    {
        engine->pushCommand (EngineCommand::addModule (id, ModuleType::vectorFold));
        engine->pushCommand (EngineCommand::setParameter (id, 0, knobs[state.range (1)]));
        engine->pushCommand (EngineCommand::setParameter (id, 4, (float) (id % 4)));
        engine->pushCommand (EngineCommand::addCable (2 * id, 1, 0, id, 0));
        engine->pushCommand (EngineCommand::addCable (2 * id + 1, 2, 1, id, 1));
    }
    engine->processBlock (nullptr, nullptr, 0, {}, nullptr, {}, nullptr, nullptr);

    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    std::vector<double> times;
    times.reserve (1 << 20);
    for (auto _ : state)
    {
        const auto start = Clock::now();
        engine->processBlock (left.data(), right.data(), blockSize, {}, nullptr, {}, nullptr, nullptr);
        if (times.size() < times.capacity())
            times.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The longest block, and the 99th percentile, which other load on the machine disturbs less.
    std::sort (times.begin(), times.end());
    state.counters["longest_block_us"] = times.empty() ? 0.0 : times.back();
    state.counters["p99_block_us"] = times.empty() ? 0.0 : times[times.size() * 99 / 100];
    state.counters["median_block_us"] = times.empty() ? 0.0 : times[times.size() / 2];
}

void everyRangeAndShape (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "knob", "shape" });
    for (int knob = 0; knob < (int) std::size (knobs); ++knob)
        for (int shape = 0; shape <= 3; ++shape)
            b->Args ({ knob, shape });
}
} // namespace

BENCHMARK (vectorFoldPerHostSample)->Apply (everyRangeAndShape);
BENCHMARK (vectorFoldLongestHostSample)->Apply (everyRangeAndShape);
BENCHMARK (vectorFoldRackBlocks)
    ->ArgNames ({ "block", "knob" })
    ->ArgsProduct ({ { 16, 32, 64 }, { 1, 5, 6 } })
    ->Unit (benchmark::kMicrosecond);
