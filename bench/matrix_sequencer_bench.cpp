// The matrix sequencer at its heaviest: 16 tracks of 16 gated steps, every step with a timing
// offset, 8 ratchets and a slide, random directions, a scale to snap to, four slewed lanes and
// the chain on; and, for comparison, the plain default bank.
#include "engine/RackEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace vemla::orvek;

namespace
{
constexpr std::uint32_t sequencerId = 1;

void makeWorstCase (SequencerBank& bank)
{
    for (auto& pattern : bank.patterns)
    {
        for (int t = 0; t < sequencerTracks; ++t)
        {
            auto& track = pattern.tracks[(size_t) t];
            track.direction = 3;
            track.divisor = (std::uint8_t) (1 + t % 3);
            track.cvLink = 0;
            for (int s = 0; s < sequencerSteps; ++s)
            {
                auto& step = pattern.steps[(size_t) t][(size_t) s];
                step.gate = 1;
                step.note = (std::uint8_t) (40 + 3 * s + t);
                step.gateLength = 60;
                step.ratchet = 8;
                step.timingOffset = (std::int8_t) ((s % 2 == 0 ? 1 : -1) * (5 + 8 * (s % 6)));
                step.slide = 1;
                step.probability = 90;
            }
        }
        for (int lane = 0; lane < sequencerLanes; ++lane)
        {
            for (int s = 0; s < sequencerSteps; ++s)
                pattern.laneValues[(size_t) lane][(size_t) s] = (std::uint8_t) ((s * 37 + lane * 11) % 128);
            pattern.laneSlew[(size_t) lane] = 1;
            pattern.laneCurve[(size_t) lane] = 2;
            pattern.laneDirection[(size_t) lane] = 3;
        }
    }
    bank.chainOn = 1;
    bank.chainLength = 8;
    bank.repeats = {1, 2, 1, 3, 1, 1, 2, 1};
    bank.fillMask = 0x0F0F;
}

std::unique_ptr<RackEngine> makeRack (bool worstCase)
{
    auto engine = std::make_unique<RackEngine>();
    engine->prepare (48000.0);
    engine->pushCommand (EngineCommand::addModule (sequencerId, ModuleType::matrixSequencer));
    engine->pushCommand (EngineCommand::setParameter (sequencerId, 1, 300.0f)); // tempo
    engine->pushCommand (EngineCommand::setParameter (sequencerId, 5, 6.0f));   // scale
    engine->processBlock (nullptr, nullptr, 0, {}, nullptr, {}, nullptr, nullptr);
    if (worstCase)
        makeWorstCase (engine->banks[engine->slots[0].sequencerBankIndex]);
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
