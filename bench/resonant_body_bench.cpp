// resonant-body's cost: one module per host sample for each model at one and four voices, at the
// heaviest settings (60 modes at one voice, strings with dispersion, the string model with its
// reverb), strummed twice a second with an input playing; the full pool of four at the worst
// model; and what adding a module costs the audio thread (the slot's zero-fill and init).
#include "hosted/resonant/ResonantBodyPool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace vemla::orvek;

namespace
{
constexpr double rate = 48000.0;
constexpr int samplesPerIteration = 4800;

ResonantBodyInputs heaviestInputs (int model, int voices)
{
    ResonantBodyInputs in;
    in.model = model;
    in.polyphony = voices;
    in.note = 48.0f;
    in.structure = 0.9f; // strong dispersion in the string models, stretched modes
    in.brightness = 0.8f;
    in.damping = 0.8f;
    in.position = 0.3f;
    return in;
}

// Plays `modules` modules for one iteration; strums every 0.5 s, a sine at IN.
void playModules (ResonantBodyPool& pool, ResonantBodyInputs& in, int modules, std::int64_t& sample)
{
    for (int n = 0; n < samplesPerIteration; ++n, ++sample)
    {
        in.strum = sample % 24000 < 48 ? 1.0f : 0.0f;
        in.audio = 2.0f * std::sin ((float) (sample % 480) * (6.2831853f / 480.0f));
        for (int m = 1; m <= modules; ++m)
        {
            const auto out = pool.process ((std::uint32_t) m, in);
            benchmark::DoNotOptimize (out);
        }
    }
}

// Arguments: model (0..5), voices (1 or 4).
void resonantBodyPerModuleSample (benchmark::State& state)
{
    auto pool = std::make_unique<ResonantBodyPool>();
    pool->prepare (rate);
    pool->addModule (1);
    auto in = heaviestInputs ((int) state.range (0), (int) state.range (1));
    std::int64_t sample = 0;
    playModules (*pool, in, 1, sample); // past the first reconfiguration
    for (auto _ : state)
        playModules (*pool, in, 1, sample);
    state.counters["ns_per_module_sample"] = benchmark::Counter (
        samplesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The full pool: four modules of one model at four voices each.
void resonantBodyFullPool (benchmark::State& state)
{
    auto pool = std::make_unique<ResonantBodyPool>();
    pool->prepare (rate);
    for (std::uint32_t id = 1; id <= 4; ++id)
        pool->addModule (id);
    auto in = heaviestInputs ((int) state.range (0), 4);
    std::int64_t sample = 0;
    playModules (*pool, in, 4, sample);
    for (auto _ : state)
        playModules (*pool, in, 4, sample);
    state.counters["ns_per_host_sample"] = benchmark::Counter (
        samplesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Adding a module on the audio thread: a free slot claimed, zero-filled and initialised.
void resonantBodyAddModule (benchmark::State& state)
{
    auto pool = std::make_unique<ResonantBodyPool>();
    pool->prepare (rate);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (pool->addModule (1));
        state.PauseTiming();
        pool->removeModule (1);
        state.ResumeTiming();
    }
}

// The first block after a model change, which reconfigures the resonators of the new model.
void resonantBodyModelChange (benchmark::State& state)
{
    auto pool = std::make_unique<ResonantBodyPool>();
    pool->prepare (rate);
    pool->addModule (1);
    auto in = heaviestInputs (0, 1);
    int model = 0;
    for (auto _ : state)
    {
        model = model == 0 ? 2 : 0;
        in.model = model;
        for (int n = 0; n < 24; ++n)
            benchmark::DoNotOptimize (pool->process (1, in));
    }
}
} // namespace

BENCHMARK (resonantBodyPerModuleSample)->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 1, 4 } });
BENCHMARK (resonantBodyFullPool)->DenseRange (0, 5);
BENCHMARK (resonantBodyAddModule)->Unit (benchmark::kMicrosecond);
BENCHMARK (resonantBodyModelChange)->Unit (benchmark::kMicrosecond);
