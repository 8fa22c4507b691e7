#pragma once
// Runs a prepared engine in blocks inside a benchmark loop and reports the time per sample and how
// many times faster than real time it renders on one core.
#include "engine/RackEngine.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace vemla::orvek::bench
{
inline void runEngineBlocks (benchmark::State& state, RackEngine& engine, double rate, int blockSize = 256)
{
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    for (auto _ : state)
    {
        engine.processBlock (left.data(), right.data(), blockSize, {}, nullptr, {}, nullptr, nullptr);
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Samples per second over the rate.
    state.counters["x_real_time"] =
        benchmark::Counter (blockSize / rate, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace vemla::orvek::bench
