// The block rate adapter's own cost per host sample, with a block processor that only converts
// its input frames back to output frames: the vector-fold shape (96 kHz, 96-frame blocks, two
// 16-bit inputs) and the resonant-body shape (48 kHz, 24-frame blocks, one float input).
#include "hosted/common/BlockRateAdapter.h"
#include "hosted/common/SampleConversion.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

using namespace vemla::orvek;

namespace
{
struct SixteenBitPassThrough
{
    using Frame = std::array<std::int16_t, 2>;
    using Adapter = BlockRateAdapter<2, Frame, 96, 256>;
    Adapter adapter{ 96000.0 };

    Frame convertInput (const std::array<float, 2>& volts)
    {
        return { voltsToSample (volts[0]), voltsToSample (volts[1]) };
    }
    void processBlock (const Adapter::Block& block)
    {
        for (const auto& frame : block)
            adapter.appendOutputFrame ({ sampleToVolts (frame[0]), sampleToVolts (frame[1]) });
    }
    AdaptedFrame step (float a, float b) { return adapter.process ({ a, b }, 1.0f, *this); }
};

struct FloatPassThrough
{
    using Adapter = BlockRateAdapter<1, float, 24, 128>;
    Adapter adapter{ 48000.0 };

    float convertInput (const std::array<float, 1>& volts)
    {
        return std::fmin (std::fmax (volts[0] * 0.2f, -2.0f), 2.0f);
    }
    void processBlock (const Adapter::Block& block)
    {
        for (float x : block)
            adapter.appendOutputFrame ({ x * 5.0f, -x * 5.0f });
    }
    AdaptedFrame step (float a, float) { return adapter.process ({ a }, 0.8f, *this); }
};

template <typename Shape> void adapterPerHostSample (benchmark::State& state)
{
    auto shape = std::make_unique<Shape>();
    shape->adapter.reset ((double) state.range (0));
    constexpr int samplesPerIteration = 4096;
    float phase = 0.0f;
    for (auto _ : state)
    {
        for (int n = 0; n < samplesPerIteration; ++n)
        {
            phase += 0.01f;
            const auto out = shape->step (phase - std::floor (phase), 0.5f);
            benchmark::DoNotOptimize (out);
        }
    }
    state.counters["ns_per_host_sample"] = benchmark::Counter (
        samplesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (adapterPerHostSample<SixteenBitPassThrough>)->Arg (44100)->Arg (48000)->Arg (96000);
BENCHMARK (adapterPerHostSample<FloatPassThrough>)->Arg (44100)->Arg (48000)->Arg (96000);
