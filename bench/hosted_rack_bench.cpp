// Each hosted type as a single instance in a small rack at 48 kHz in blocks of 512: a note held on
// a two-voice midi-cv, a VCO playing it, noise and an LFO, the module's audio inputs fed from the
// VCO and the noise, its pitch, gate and one CV input patched, and its first two outputs to the
// audio output. "sources-only" is the same rack without the module, the VCO and the noise going
// to the audio output instead: the difference between the two is what the module and the
// frame's work for its slot and cables cost. Under callgrind (collecting in runEngineBlocks only,
// after a second of warming up), the module's own instructions per sample are its processing
// function's inclusive count over its calls (one per sample), and the frame's work for it the
// engine's own functions (RackEngine::*) here minus the same in sources-only (README, Benchmarks).
#include "engine/RackEngine.h"

#include "EngineBlockRunner.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace vemla::orvek;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

enum Source : std::uint32_t
{
    midi = 1, // V/OCT 0, GATE 1
    vco = 2,  // SAW 1
    lfo = 3,  // SINE 0
    noise = 4 // PINK 1
};
constexpr std::uint32_t audioOut = 5, module = 6;

struct Wire
{
    Source source;
    int output;
    int input;
};

struct Setting
{
    int parameter;
    float value;
};

struct HostedRack
{
    const char* name;
    ModuleType type;
    std::vector<Wire> wires;
    std::vector<Setting> settings;
};

const std::vector<Wire> stereoEffect = { { vco, 1, 0 }, { noise, 1, 1 }, { lfo, 0, 2 } };

const HostedRack hostedRacks[] = {
    { "spectrum-voice", ModuleType::spectrumVoice, { { midi, 0, 0 }, { lfo, 0, 3 }, { midi, 1, 6 } }, {} },
    { "resonant-body",
      ModuleType::resonantBody,
      { { noise, 1, 0 }, { midi, 0, 1 }, { midi, 1, 3 }, { lfo, 0, 5 } },
      {} },
    { "particle-loom", ModuleType::particleLoom, { { vco, 1, 0 }, { noise, 1, 1 }, { lfo, 0, 3 } }, {} },
    { "tidal-function", ModuleType::tidalFunction, { { midi, 1, 0 }, { midi, 0, 2 }, { lfo, 0, 4 } }, {} },
    { "chance-garden", ModuleType::chanceGarden, { { lfo, 0, 4 } }, {} },
    { "vector-fold", ModuleType::vectorFold, { { vco, 1, 0 }, { noise, 1, 1 }, { lfo, 0, 3 }, { midi, 0, 4 } }, {} },
    { "granular-field",
      ModuleType::granularField,
      { { vco, 1, 0 }, { noise, 1, 1 }, { midi, 1, 2 }, { lfo, 0, 4 } },
      {} },
    { "grain-citadel-spectral",
      ModuleType::grainCitadel,
      { { vco, 1, 0 }, { noise, 1, 1 }, { midi, 1, 5 }, { midi, 0, 6 }, { lfo, 0, 8 } },
      { { 21, 3.0f } } },
    { "echo-atlas", ModuleType::echoAtlas, stereoEffect, {} },
    { "aether-vault", ModuleType::aetherVault, stereoEffect, {} },
    { "triad-furnace", ModuleType::triadFurnace, stereoEffect, {} },
    { "chrome-current", ModuleType::chromeCurrent, stereoEffect, {} },
    { "velvet-choir", ModuleType::velvetChoir, stereoEffect, {} },
    { "drift-ensemble", ModuleType::driftEnsemble, stereoEffect, {} },
};

std::unique_ptr<RackEngine> makeRack (const HostedRack* hosted)
{
    std::vector<EngineCommand> rack = {
        EngineCommand::addModule (midi, ModuleType::midiCv),
        EngineCommand::setParameter (midi, 0, 2.0f),
        EngineCommand::addModule (vco, ModuleType::vco),
        EngineCommand::addModule (lfo, ModuleType::lfo),
        EngineCommand::addModule (noise, ModuleType::noise),
        EngineCommand::addCable (1, midi, 0, vco, 0),
        EngineCommand::addModule (audioOut, ModuleType::audioOutput),
    };
    if (hosted != nullptr)
    {
        rack.push_back (EngineCommand::addModule (module, hosted->type));
        for (const auto& setting : hosted->settings)
            rack.push_back (EngineCommand::setParameter (module, setting.parameter, setting.value));
        std::uint32_t cable = 2;
        for (const auto& wire : hosted->wires)
            rack.push_back (EngineCommand::addCable (cable++, wire.source, wire.output, module, wire.input));
        for (int side = 0; side < 2; ++side)
            rack.push_back (EngineCommand::addCable (cable++, module, side, audioOut, side));
    }
    else
    {
        rack.push_back (EngineCommand::addCable (2, vco, 1, audioOut, 0));
        rack.push_back (EngineCommand::addCable (3, noise, 1, audioOut, 1));
    }

    auto engine = std::make_unique<RackEngine>();
    engine->prepare (rate);
    for (const auto& command : rack)
        engine->pushCommand (command);
    engine->processBlock (nullptr, nullptr, 0, {}, nullptr, {}, nullptr, nullptr);
    engine->midiVoices[0] = { true, 48, 0.8f, 1 };
    // A second of warming up, so a count over the benchmark's blocks sees the steady state.
    std::vector<float> left (blockSize), right (blockSize);
    for (int block = 0; block < (int) rate / blockSize; ++block)
        engine->processBlock (left.data(), right.data(), blockSize, {}, nullptr, {}, nullptr, nullptr);
    return engine;
}

void hostedInRack (benchmark::State& state, const HostedRack* hosted)
{
    auto engine = makeRack (hosted);
    bench::runEngineBlocks (state, *engine, rate, blockSize);
}

const bool registered = []
{
    benchmark::RegisterBenchmark ("hostedInRack/sources-only", hostedInRack, nullptr);
    for (const auto& hosted : hostedRacks)
        benchmark::RegisterBenchmark ((std::string ("hostedInRack/") + hosted.name).c_str(), hostedInRack, &hosted);
    return true;
}();
} // namespace
