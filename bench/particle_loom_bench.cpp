// particle-loom's cost per host sample at 48 kHz in each medium, granular and delay mode at
// their heaviest settings, with the longest 12-sample block (one rendered block); then the
// longest block at a medium change (the new medium's recording is
// refilled with its silence), and a slot's whole initialisation (thread CPU time).
#include "ThreadClock.h"
#include "hosted/particle/ParticleLoomProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace vemla::orvek;
using vemla::orvek::bench::threadNanoseconds;

namespace
{
// Granular: launches just over 25 ms apart with four-second grains, so all 32 grains sound at
// once, every read interpolated and spread in pitch. Delay: all four taps with echoes, pitch
// shifted (two heads a tap) and the filter swept by a SIZE cable.
ParticleLoomInputs worstCase (int medium, bool delayMode)
{
    ParticleLoomInputs in;
    in.media = medium;
    in.mix = 0.8f;
    in.feedback = 1.0f;
    in.reverb = 1.0f;
    in.level = 1.0f;
    in.shape = 0.5f;
    in.time = 0.6f;
    if (delayMode)
    {
        in.size = 1.0f;
        in.sizeCvPatched = true;
        in.sizeCv = -3.0f;
        in.density = 0.9f;
        in.pitch = 7.0f;
    }
    else
    {
        in.size = 0.0f;
        in.density = 0.12f;
        in.pitchSpread = 0.3f;
        in.timeSpread = 0.5f;
    }
    return in;
}

void feed (ParticleLoomInputs& in, long sample)
{
    in.left = 4.0f * (float) std::sin ((double) sample * 0.031) * (float) std::sin ((double) sample * 0.0007);
    in.right = 3.0f * (float) std::sin ((double) sample * 0.017);
}

void particleLoom (benchmark::State& state)
{
    const int medium = (int) state.range (0);
    const bool delayMode = state.range (1) != 0;
    auto processor = std::make_unique<ParticleLoomProcessor>();
    processor->prepare (48000.0);
    auto in = worstCase (medium, delayMode);
    long sample = 0;
    for (; sample < 48000 * 3; ++sample) // reach the mode, fill the recording and the grains
    {
        feed (in, sample);
        benchmark::DoNotOptimize (processor->process (in));
    }
    if (processor->engine().inDelayMode() != delayMode)
        state.SkipWithError ("the mode was not reached");

    // One iteration is one block's 12 host samples (at 48 kHz exactly one rendered block).
    std::vector<double> blockNs;
    blockNs.reserve (1 << 20);
    for (auto _ : state)
    {
        const double start = threadNanoseconds();
        for (int i = 0; i < particleBlockFrames; ++i, ++sample)
        {
            feed (in, sample);
            benchmark::DoNotOptimize (processor->process (in));
        }
        if (blockNs.size() < blockNs.capacity())
            blockNs.push_back (threadNanoseconds() - start);
    }
    std::sort (blockNs.begin(), blockNs.end());
    state.counters["ns_per_sample"] = benchmark::Counter (
        particleBlockFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (! blockNs.empty())
    {
        state.counters["longest_block_us"] = blockNs.back() / 1000.0;
        state.counters["p999_block_us"] = blockNs[blockNs.size() * 999 / 1000] / 1000.0;
    }
}

// Each iteration turns MEDIA to the next medium and runs one block's host samples (the block
// that switches and renders); the counters are the longest such block and the mean.
void particleLoomMediumChange (benchmark::State& state)
{
    auto processor = std::make_unique<ParticleLoomProcessor>();
    processor->prepare (48000.0);
    auto in = worstCase (3, false);
    long sample = 0;
    int medium = 3;
    double longest = 0.0, total = 0.0;
    long changes = 0;
    for (auto _ : state)
    {
        medium = (medium + 1) % particleMediumCount;
        in.media = medium;
        const double start = threadNanoseconds();
        for (int i = 0; i < particleBlockFrames; ++i, ++sample)
        {
            feed (in, sample);
            benchmark::DoNotOptimize (processor->process (in));
        }
        const double block = threadNanoseconds() - start;
        longest = std::max (longest, block);
        total += block;
        ++changes;
    }
    state.counters["longest_change_us"] = longest / 1000.0;
    state.counters["mean_change_us"] = changes > 0 ? total / (double) changes / 1000.0 : 0.0;
}

// A slot's initialisation (add or prepare): both memories cleared, every medium reset.
void particleLoomSlotInitialisation (benchmark::State& state)
{
    auto processor = std::make_unique<ParticleLoomProcessor>();
    double longest = 0.0;
    for (auto _ : state)
    {
        const double start = threadNanoseconds();
        processor->prepare (48000.0);
        longest = std::max (longest, threadNanoseconds() - start);
        benchmark::ClobberMemory();
    }
    state.counters["longest_us"] = longest / 1000.0;
}
} // namespace

BENCHMARK (particleLoom)->ArgNames ({ "medium", "delay" })->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })->MinTime (0.5);
BENCHMARK (particleLoomMediumChange)->MinTime (0.5);
BENCHMARK (particleLoomSlotInitialisation)->MinTime (0.3);
