// Whole racks through the block loop at 48 kHz in blocks of 256: the full 64-module voice rack
// with 16 notes held, and the default rack with one note. Besides the time per sample, each
// reports how many times faster than real time it renders on one core.
#include "core/RackStore.h"
#include "engine/RackEngine.h"

#include "EngineBlockRunner.h"

#include "../tests/support/LoadRacks.h"
#include "../tests/support/RackCommands.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace vemla::orvek;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

std::unique_ptr<RackEngine> makeEngine (const std::vector<EngineCommand>& rack, int notes)
{
    auto engine = std::make_unique<RackEngine>();
    engine->prepare (rate);
    for (const auto& command : rack)
        engine->pushCommand (command);
    engine->processBlock (nullptr, nullptr, 0, {}, nullptr, {}, nullptr, nullptr);
    for (int k = 0; k < notes; ++k)
        engine->midiVoices[(size_t) k] = { true, (std::uint8_t) (36 + 3 * k), 0.8f, (std::uint64_t) k + 1 };
    return engine;
}
} // namespace

static void fullVoiceRackSixteenNotes (benchmark::State& state)
{
    auto engine = makeEngine (testing::fullVoiceRackCommands(), 16);
    bench::runEngineBlocks (state, *engine, rate, blockSize);
}
BENCHMARK (fullVoiceRackSixteenNotes)->Unit (benchmark::kMicrosecond);

static void defaultRackOneNote (benchmark::State& state)
{
    const RackStore store;
    auto engine = makeEngine (testing::engineCommandsForRack (store.copyState()), 1);
    bench::runEngineBlocks (state, *engine, rate, blockSize);
}
BENCHMARK (defaultRackOneNote)->Unit (benchmark::kMicrosecond);
