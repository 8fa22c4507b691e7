// The core voice's cost per sample: the oscillator and the filter alone (one slot processed
// directly, 1 or 16 voices), and the whole default patch holding 16 notes through the block loop.
#include "core/RackStore.h"
#include "engine/RackEngine.h"
#include "modules/ModuleFrame.h"

#include "../tests/support/RackCommands.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace vemla::orvek;

namespace
{
std::unique_ptr<RackEngine> makeEngineWith (ModuleType type)
{
    auto engine = std::make_unique<RackEngine>();
    engine->prepare (48000.0);
    engine->pushCommand (EngineCommand::addModule (1, type));
    engine->processBlock (nullptr, nullptr, 0, {}, nullptr, {}, nullptr, nullptr);
    return engine;
}

// One port of the given width, channel n at n x step volts.
PortValue spreadPort (int channels, float step)
{
    PortValue port;
    port.channels = (std::uint8_t) channels;
    port.flag = 1;
    for (int n = 0; n < channels; ++n)
        port.voltages[n] = (float) n * step;
    return port;
}

void runModule (benchmark::State& state, RackEngine& engine, const PortArray& inputs)
{
    PortArray outputs {};
    for (auto _ : state)
    {
        engine.processModule (0, inputs, outputs);
        benchmark::DoNotOptimize (outputs[0].voltages[0]);
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

// All four waveforms of every voice, the pitch input spreading the voices over semitones.
static void vcoPerSample (benchmark::State& state)
{
    auto engine = makeEngineWith (ModuleType::vco);
    PortArray inputs {};
    inputs[0] = spreadPort ((int) state.range (0), 1.0f / 12.0f);
    runModule (state, *engine, inputs);
}
BENCHMARK (vcoPerSample)->ArgName ("voices")->Arg (1)->Arg (16);

// A saw-like input on every voice; one shared cutoff CV (as the default patch's LFO) lets the
// voices share coefficients, a CV per voice makes each voice compute its own.
static void vcfPerSample (benchmark::State& state)
{
    auto engine = makeEngineWith (ModuleType::vcf);
    const int voices = (int) state.range (0);
    PortArray inputs {};
    inputs[0] = spreadPort (voices, 0.5f);
    inputs[1] = spreadPort (state.range (1) != 0 ? voices : 1, 0.1f);
    runModule (state, *engine, inputs);
}
BENCHMARK (vcfPerSample)->ArgNames ({ "voices", "cvPerVoice" })->Args ({ 1, 0 })->Args ({ 16, 0 })->Args ({ 16, 1 });

// The default patch with its MIDI to CV set to 16 voices, all of them holding a note.
static void defaultPatchSixteenVoices (benchmark::State& state)
{
    const RackStore store;
    auto rack = store.copyState();
    rack.findPlacement (1)->parameters[0] = 16.0f; // the midi-cv's voices

    auto engine = std::make_unique<RackEngine>();
    engine->prepare (48000.0);
    for (const auto& command : testing::engineCommandsForRack (rack))
        engine->pushCommand (command);
    for (int k = 0; k < numMidiVoices; ++k)
        engine->midiVoices[(size_t) k] = { true, (std::uint8_t) (48 + k), 0.8f, (std::uint64_t) k + 1 };

    const int blockSize = (int) state.range (0);
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    for (auto _ : state)
    {
        engine->processBlock (left.data(), right.data(), blockSize, {}, nullptr, {}, nullptr, nullptr);
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["ns_per_sample"] = benchmark::Counter (
        (double) blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (defaultPatchSixteenVoices)->ArgName ("block")->Arg (256)->Unit (benchmark::kMicrosecond);
