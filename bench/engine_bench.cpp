// The engine's own cost per active slot and sample, with module processing reduced to nothing
// (the bare frame) or to a copy of one input (the block loop with a cable into every slot).
#include "engine/RackEngine.h"
#include "modules/ModuleFrame.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace vemla::orvek;

namespace
{
void doNothing (ModuleContext&) {}

// Passes input 0 through with as many channels as the cable brings, at least the slot's own
// first parameter's worth (so the first slot, without a cable, sets the width).
void copyInput (ModuleContext& m)
{
    auto& out = m.outputs[0];
    const auto& in = m.inputs[0];
    const int channels = in.flag != 0 ? in.channels : (int) m.slot.parameters[0];
    out.channels = (std::uint8_t) channels;
    for (int n = 0; n < channels; ++n)
        out.voltages[n] = in.voltages[n] * 0.5f + 0.1f;
}

// 64 slots of the cheapest type: one output, two inputs, no parameters read.
std::unique_ptr<RackEngine> makeRack (ModuleProcessFunction processing, int channels, bool chained)
{
    auto engine = std::make_unique<RackEngine>();
    engine->prepare (48000.0);
    engine->overrideProcessing (ModuleType::vca, processing);
    for (std::uint32_t id = 1; id <= 64; ++id)
        engine->pushCommand (EngineCommand::addModule (id, ModuleType::vca));
    if (chained)
        for (std::uint32_t id = 2; id <= 64; ++id)
            engine->pushCommand (EngineCommand::addCable (id, id - 1, 0, id, 0));
    engine->processBlock (nullptr, nullptr, 0, {}, nullptr, {}, nullptr, nullptr);
    engine->slots[0].parameters[0] = (float) channels; // read by copyInput only
    return engine;
}

void runBlocks (benchmark::State& state, RackEngine& engine, int blockSize)
{
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    for (auto _ : state)
    {
        engine.processBlock (left.data(), right.data(), blockSize, {}, nullptr, {}, nullptr, nullptr);
        benchmark::DoNotOptimize (left.data());
    }
    const double slotSamples = 64.0 * blockSize;
    state.counters["ns_per_slot_sample"] =
        benchmark::Counter (slotSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

static void engineBareFrame (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    auto engine = makeRack (doNothing, 1, false);
    runBlocks (state, *engine, blockSize);
}
BENCHMARK (engineBareFrame)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);

static void engineBlockLoop (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    auto engine = makeRack (copyInput, channels, true);
    runBlocks (state, *engine, blockSize);
}
BENCHMARK (engineBlockLoop)
    ->ArgNames ({"channels", "block"})
    ->Args ({1, 64})
    ->Args ({1, 512})
    ->Args ({16, 64})
    ->Args ({16, 512})
    ->Unit (benchmark::kMicrosecond);
