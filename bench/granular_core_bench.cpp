// The granular core's cost per internal sample (32 kHz frames) in each mode and quality at its
// heaviest settings, and the longest single block (prepare, process, prepare), where a spectral
// frame or a window search lands (thread CPU time).
#include "ThreadClock.h"
#include "hosted/granular/GranularCore.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace vemla::orvek;
using vemla::orvek::bench::threadNanoseconds;

namespace
{
struct CoreOnBlocks
{
    std::unique_ptr<std::uint64_t[]> block0{ new std::uint64_t[GranularCore::block0Bytes / 8]() };
    std::unique_ptr<std::uint64_t[]> block1{ new std::uint64_t[GranularCore::block1Bytes / 8]() };
    std::unique_ptr<GranularCore> core = std::make_unique<GranularCore>();
};

// Heaviest settings per mode: the most and longest grains, the longest stretch windows (the
// longest search), the pitch shifter at full ratio, the spectral shaping, glitches and
// accumulation; diffuser, feedback and reverb fully on everywhere.
void setWorstCase (GranularParameters& p, int mode)
{
    p.position = 0.5f;
    p.size = 1.0f;
    p.pitch = mode == 0 ? 0.0f : 48.0f;
    p.density = 1.0f;
    p.texture = 1.0f;
    p.dryWet = 0.8f;
    p.stereoSpread = 1.0f;
    p.feedback = 1.0f;
    p.reverb = 1.0f;
    p.gate = mode == 3;
}

void granularCore (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const int quality = (int) state.range (1);
    CoreOnBlocks c;
    auto& core = *c.core;
    core.init (c.block0.get(), GranularCore::block0Bytes, c.block1.get(), GranularCore::block1Bytes);
    core.requestMode (mode);
    core.requestQuality (quality);
    core.prepare();
    setWorstCase (core.parameters(), mode);

    std::int16_t in[64], out[64];
    int time = 0;
    auto runBlock = [&]
    {
        for (int k = 0; k < 32; ++k, ++time)
            in[2 * k] = in[2 * k + 1] = (std::int16_t) (20000.0 * std::sin (time * 0.031) * std::sin (time * 0.0007));
        core.parameters().trigger = (time % 4096) == 0;
        core.prepare();
        core.process (in, out, 32);
        core.prepare();
        benchmark::DoNotOptimize (out);
    };
    for (int i = 0; i < 2000; ++i) // fill the recording and reach the steady grain count
        runBlock();

    // The longest block, and the 99.9th percentile that leaves out the rare scheduler hiccup.
    std::vector<double> blockNs;
    blockNs.reserve (1 << 20);
    for (auto _ : state)
    {
        const double start = threadNanoseconds();
        runBlock();
        if (blockNs.size() < blockNs.capacity())
            blockNs.push_back (threadNanoseconds() - start);
    }
    std::sort (blockNs.begin(), blockNs.end());
    state.counters["ns_per_sample"] =
        benchmark::Counter (32.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (! blockNs.empty())
    {
        state.counters["longest_block_us"] = blockNs.back() / 1000.0;
        state.counters["p999_block_us"] = blockNs[blockNs.size() * 999 / 1000] / 1000.0;
    }
}
} // namespace

BENCHMARK (granularCore)
    ->ArgNames ({ "mode", "quality" })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1, 2, 3 } })
    ->MinTime (0.3);
