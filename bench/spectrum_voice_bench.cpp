// spectrum-voice's cost: one macro voice rendering a 12-frame block per engine slot, and a full
// pool (8 modules x 4 voices) pulled at 48 kHz, as a share of one core.
#include "hosted/spectrum/SpectrumVoicePool.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace vemla::orvek;

namespace
{
void macroVoiceRender (benchmark::State& state)
{
    alignas (16) static std::byte memory[macro::voiceArenaBytes];
    auto arena = macro::VoiceArena::over (memory, sizeof (memory));
    auto voice = std::make_unique<macro::MacroVoice>();
    voice->init (arena);
    macro::MacroPatch patch;
    patch.engine = (std::int32_t) state.range (0);
    macro::MacroModulations modulations;
    macro::MacroFrame frames[12];
    for (auto _ : state)
    {
        voice->render (patch, modulations, frames, 12);
        benchmark::DoNotOptimize (frames);
    }
    state.SetLabel ("per 12-frame render");
}

// Every host sample pulls all 32 voices; the counter is the share of one core at 48 kHz. The
// argument is the engine of every voice, or -1 for the 24 engines spread over the voices.
void fullPool (benchmark::State& state)
{
    auto pool = std::make_unique<SpectrumVoicePool>();
    std::vector<SpectrumVoiceInputs> inputs (32);
    for (std::uint32_t id = 1; id <= 8; ++id)
        pool->addModule (id);
    for (int v = 0; v < 32; ++v)
    {
        inputs[(size_t) v].engine = state.range (0) < 0 ? (float) (v % 24) : (float) state.range (0);
        inputs[(size_t) v].note = 48.0f + (float) v;
    }
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        for (int v = 0; v < 32; ++v)
            benchmark::DoNotOptimize (pool->processVoice ((std::uint32_t) (v / 4 + 1), v % 4, inputs[(size_t) v]));
        ++samples;
    }
    state.counters["coreShare"] =
        benchmark::Counter ((double) samples / 48000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel ("per host sample, 32 voices");
}
} // namespace

BENCHMARK (macroVoiceRender)->DenseRange (0, 23);
BENCHMARK (fullPool)->Arg (-1)->DenseRange (0, 23);
