// The matrix sequencer at its heaviest: 16 tracks of 16 gated steps, every step with a timing
// offset, 8 ratchets and a slide, random directions, a scale to snap to, four slewed lanes and
// the chain on; and, for comparison, the plain default bank.
#include "engine/RackEngine.h"

#include "../tests/support/LoadRacks.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace vemla::orvek;
using vemla::orvek::testing::makeHeaviestSequencerBank;

namespace
{
constexpr std::uint32_t sequencerId = 1;

std::unique_ptr<RackEngine> makeRack (bool worstCase)
{
    auto engine = std::make_unique<RackEngine>();
    engine->prepare (48000.0);
    engine->pushCommand (EngineCommand::addModule (sequencerId, ModuleType::matrixSequencer));
    engine->pushCommand (EngineCommand::setParameter (sequencerId, 1, 300.0f)); // tempo
    engine->pushCommand (EngineCommand::setParameter (sequencerId, 5, 6.0f));   // scale
    engine->processBlock (nullptr, nullptr, 0, {}, nullptr, {}, nullptr, nullptr);
    if (worstCase)
        makeHeaviestSequencerBank (engine->banks[engine->slots[0].sequencerBankIndex]);
    return engine;
}

void runBlocks (benchmark::State& state, bool worstCase)
{
    constexpr int blockSize = 512;
    auto engine = makeRack (worstCase);
    std::vector<float> left (blockSize), right (blockSize);
    for (auto _ : state)
    {
        engine->processBlock (left.data(), right.data(), blockSize, {}, nullptr, {}, nullptr, nullptr);
        benchmark::DoNotOptimize (engine->currentOutput (0, 16).voltages[0]);
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

static void matrixSequencerWorstCase (benchmark::State& state)
{
    runBlocks (state, true);
}
BENCHMARK (matrixSequencerWorstCase);

static void matrixSequencerDefaultBank (benchmark::State& state)
{
    runBlocks (state, false);
}
BENCHMARK (matrixSequencerDefaultBank);
