// Speed work on the hosted pools must not change a single sample. Each of the fourteen hosted
// types is rendered in a small fixed rack at 44.1 and 48 kHz: live inputs from a held and moving
// MIDI voice, a VCO, noise and two LFOs (one a gate and clock), one parameter swept in steps
// while it plays, and its own events on top: a mode or model change, a freeze, grain-citadel's
// SAVE, BANK and RELOAD of a recorded bank. Every output sample of every slot is hashed as in
// the engine's identity test. The hashes were recorded before that work; a change meant to alter
// a type's sound re-records them from the failure message.

#include "engine/RackEngine.h"

#include "support/RackRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The rack's sources, by module id; the module under test and an audio output come after them.
enum Source : std::uint32_t
{
    midi = 1,    // midi-cv, two voices: V/OCT 0, GATE 1, VEL 2
    vco = 2,     // SINE 0, SAW 1, PULSE 2, TRI 3
    lfo = 3,     // 0.7 Hz, 5 V: SINE 0, TRI 1, SQUARE 2, SAW 3
    noise = 4,   // WHITE 0, PINK 1, SLOW 2
    gateLfo = 5, // 11 Hz square, used as gate and clock: output 2
};
constexpr std::uint32_t moduleUnderTest = 6, audioOut = 7;

struct Wire
{
    Source source;
    int output;
    int input;
};

struct Step
{
    std::int64_t position;
    int parameter;
    float value;
};

// From..to in twelve steps, one every 3,000 samples.
struct Sweep
{
    int parameter;
    float from, to;
};

struct HostedIdentityCase
{
    const char* name;
    ModuleType type;
    std::vector<Wire> wires;
    Sweep sweep;
    std::vector<Step> steps;
    RenderHashes at44100, at48000;
};

constexpr std::int64_t renderedSamples = 36000;

RackRender hostedRack (const HostedIdentityCase& c, double sampleRate)
{
    RackRender render;
    render.sampleRate = sampleRate;
    render.samples = renderedSamples;
    auto& rack = render.rack;
    rack = {
        EngineCommand::addModule (midi, ModuleType::midiCv),
        EngineCommand::setParameter (midi, 0, 2.0f),
        EngineCommand::addModule (vco, ModuleType::vco),
        EngineCommand::setParameter (vco, 0, -7.0f),
        EngineCommand::addModule (lfo, ModuleType::lfo),
        EngineCommand::setParameter (lfo, 0, 0.7f),
        EngineCommand::addModule (noise, ModuleType::noise),
        EngineCommand::addModule (gateLfo, ModuleType::lfo),
        EngineCommand::setParameter (gateLfo, 0, 11.0f),
        EngineCommand::addModule (moduleUnderTest, c.type),
        EngineCommand::addModule (audioOut, ModuleType::audioOutput),
    };
    std::uint32_t cable = 1;
    rack.push_back (EngineCommand::addCable (cable++, midi, 0, vco, 0)); // the VCO plays the notes
    for (const auto& wire : c.wires)
        rack.push_back (EngineCommand::addCable (cable++, wire.source, wire.output, moduleUnderTest, wire.input));
    for (int side = 0; side < 2; ++side)
        rack.push_back (EngineCommand::addCable (cable++, moduleUnderTest, side, audioOut, side));

    // A voice held from the start, a second one over it, both moving.
    const TimedMidi notes[] = {
        { 0, noteEvent (true, 48, 0.9f) }, { 7000, noteEvent (true, 55, 0.6f) },
        { 13000, noteEvent (false, 55) },  { 16000, noteEvent (true, 60, 0.7f) },
        { 22000, noteEvent (false, 48) },  { 22500, noteEvent (true, 43, 1.0f) },
        { 29000, noteEvent (false, 60) },  { 33000, noteEvent (true, 67, 0.5f) },
    };
    render.midi.assign (std::begin (notes), std::end (notes));

    std::vector<Step> steps = c.steps;
    for (int k = 0; k < 12; ++k)
        steps.push_back (
            { 1500 + 3000 * k, c.sweep.parameter, c.sweep.from + (c.sweep.to - c.sweep.from) * (float) k / 11.0f });
    std::stable_sort (steps.begin(), steps.end(),
                      [] (const auto& a, const auto& b) { return a.position < b.position; });
    for (const auto& step : steps)
        render.edits.push_back (
            { step.position, EngineCommand::setParameter (moduleUnderTest, step.parameter, step.value) });
    return render;
}

// Modulation effects: the same wiring, their own sweep and events.
const std::vector<Wire> modulationWires = {
    { vco, 1, 0 }, { noise, 1, 1 }, { lfo, 0, 2 }, { noise, 2, 3 }, { gateLfo, 2, 6 }
};
const std::vector<Wire> stereoAudio = { { vco, 1, 0 }, { noise, 1, 1 } };

std::vector<Wire> plus (std::vector<Wire> wires, std::initializer_list<Wire> more)
{
    wires.insert (wires.end(), more);
    return wires;
}

const HostedIdentityCase identityCases[] = {
    { "spectrum_voice",
      ModuleType::spectrumVoice,
      { { midi, 0, 0 }, { lfo, 0, 3 }, { noise, 2, 4 }, { midi, 1, 6 }, { lfo, 1, 7 } },
      { 4, 0.1f, 0.9f },
      { { 12000, 0, 7.0f }, { 24000, 0, 17.0f } },
      { 0x57b780f2b35d71e9ull, 0xef347ac1645780d5ull },
      { 0x37af6a2d335dc4baull, 0x2b791aa031a9c22eull } },
    { "resonant_body",
      ModuleType::resonantBody,
      { { noise, 0, 0 }, { midi, 0, 1 }, { midi, 1, 3 }, { lfo, 0, 5 } },
      { 4, 0.2f, 0.8f },
      { { 0, 1, 2.0f }, { 12000, 0, 3.0f }, { 24000, 0, 5.0f } },
      { 0xe2b07284dc7888ceull, 0xdbe3b2476e85e246ull },
      { 0xd5f83293ba697999ull, 0x56548b7b97147731ull } },
    { "particle_loom",
      ModuleType::particleLoom,
      plus (stereoAudio, { { lfo, 1, 3 }, { lfo, 0, 5 }, { gateLfo, 2, 7 } }),
      { 5, 0.3f, 0.9f },
      { { 12000, 0, 1.0f }, { 24000, 0, 0.0f } },
      { 0x5401d20bdc9ffd98ull, 0x3e76955c83e2fc16ull },
      { 0x5181b2eb7430a566ull, 0x322ecb4694ee633dull } },
    { "tidal_function",
      ModuleType::tidalFunction,
      { { midi, 1, 0 }, { midi, 0, 2 }, { lfo, 0, 4 }, { noise, 2, 5 } },
      { 4, 0.1f, 0.9f },
      { { 0, 3, 4.0f }, { 12000, 0, 0.0f }, { 18000, 1, 3.0f }, { 24000, 0, 2.0f } },
      { 0x1a3e8d527f1cb950ull, 0x76386c6bc9be0945ull },
      { 0x0de3821f37a86ae2ull, 0x77e3e70b7cfc643aull } },
    { "chance_garden",
      ModuleType::chanceGarden,
      { { gateLfo, 2, 0 }, { lfo, 0, 4 }, { noise, 2, 6 } },
      { 7, 0.2f, 0.9f },
      { { 12000, 0, 3.0f }, { 18000, 8, 0.5f }, { 24000, 0, 6.0f } },
      { 0x70336c5de8db7d4eull, 0xcfed86bfea479519ull },
      { 0xea8280e58374e5f8ull, 0xa32d78861e7bb65cull } },
    { "vector_fold",
      ModuleType::vectorFold,
      { { vco, 1, 0 }, { noise, 0, 1 }, { lfo, 0, 3 }, { midi, 0, 4 } },
      { 1, 0.0f, 1.0f },
      { { 12000, 0, 5.0f }, { 18000, 4, 3.0f }, { 24000, 0, 8.0f } },
      { 0x44cecda28b5b5ce2ull, 0x81b6480ecfc36499ull },
      { 0x3d959acce3a48253ull, 0x07123453e29bd331ull } },
    { "granular_field",
      ModuleType::granularField,
      plus (stereoAudio, { { midi, 1, 2 }, { gateLfo, 2, 3 }, { lfo, 0, 4 } }),
      { 1, 0.1f, 0.9f },
      { { 9000, 0, 1.0f }, { 18000, 0, 2.0f }, { 20000, 11, 2.0f }, { 27000, 0, 3.0f } },
      { 0xf0f04adce8c7bd70ull, 0xa028f1994515067cull },
      { 0xfe43f2956f7603a4ull, 0x3bc7888b6fe0bc88ull } },
    // SAVE records bank A, BANK B (empty) fails, BANK A recalls it, RELOAD recalls it again, HOLD.
    { "grain_citadel",
      ModuleType::grainCitadel,
      plus (stereoAudio, { { midi, 1, 5 }, { midi, 0, 6 }, { lfo, 0, 8 }, { noise, 2, 10 } }),
      { 1, 0.2f, 0.9f },
      { { 0, 11, 0.5f },
        { 6000, 27, 1.0f },
        { 7000, 27, 0.0f },
        { 9000, 21, 1.0f },
        { 10000, 26, 1.0f },
        { 14000, 26, 0.0f },
        { 18000, 21, 2.0f },
        { 20000, 28, 1.0f },
        { 21000, 28, 0.0f },
        { 27000, 21, 3.0f },
        { 30000, 22, 1.0f } },
      { 0x6051f35ed47389ccull, 0xfc72814d3039acc3ull },
      { 0xb87ffd7ac1968c51ull, 0xfb0c9639470a93d2ull } },
    { "echo_atlas",
      ModuleType::echoAtlas,
      plus (stereoAudio, { { lfo, 0, 2 }, { gateLfo, 2, 5 } }),
      { 1, 0.3f, 0.95f },
      { { 12000, 14, 5.0f }, { 24000, 15, 1.0f }, { 30000, 15, 0.0f } },
      { 0x22e06d4b36d8884cull, 0xa9789c40904ad189ull },
      { 0xb3012c72b7553e44ull, 0xdda92e90fb4ce76bull } },
    { "aether_vault",
      ModuleType::aetherVault,
      plus (stereoAudio, { { lfo, 0, 2 }, { gateLfo, 2, 5 } }),
      { 2, 1.0f, 12.0f },
      { { 20000, 11, 1.0f }, { 26000, 11, 0.0f } },
      { 0xd9be56aea1ceb639ull, 0x82a5c74b1c694a1dull },
      { 0x91f37a41117f9fdaull, 0x001060fa71469d12ull } },
    { "triad_furnace",
      ModuleType::triadFurnace,
      plus (stereoAudio, { { lfo, 0, 2 }, { noise, 2, 3 }, { lfo, 1, 5 } }),
      { 1, 0.1f, 0.9f },
      { { 6000, 6, 600.0f }, { 12000, 12, 1.0f }, { 24000, 12, 2.0f } },
      { 0xd6355155b0d5639eull, 0x997acc4d4e7eda5cull },
      { 0xece8601cd4755432ull, 0x8957bd6cb9eb56a7ull } },
    { "chrome_current",
      ModuleType::chromeCurrent,
      modulationWires,
      { 0, 0.1f, 3.0f },
      { { 12000, 9, 1.0f }, { 24000, 8, 1.0f } },
      { 0x60af0057d18a808cull, 0xb5d283d1a29ca8dbull },
      { 0x6d214c99281b66f9ull, 0xd96492a1fa4102d5ull } },
    { "velvet_choir",
      ModuleType::velvetChoir,
      modulationWires,
      { 2, 1.0f, 6.0f },
      { { 12000, 3, 2.0f }, { 24000, 3, 3.0f } },
      { 0x3cfba37dc780aed8ull, 0xed35981f9d7ffb52ull },
      { 0x616d10ec80c4732aull, 0xb7c4188ec6dfa2e9ull } },
    { "drift_ensemble",
      ModuleType::driftEnsemble,
      modulationWires,
      { 0, 0.3f, 4.0f },
      { { 12000, 6, 0.8f }, { 24000, 3, 0.2f } },
      { 0x53db770f7d098bafull, 0xcd70061a8c525e4bull },
      { 0xf6dbff827dbf0615ull, 0x132bfd1a77a2f5d3ull } },
};

void PrintTo (const HostedIdentityCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostedSampleIdentity : public ::testing::TestWithParam<HostedIdentityCase>
{
};
} // namespace

TEST_P (HostedSampleIdentity, RendersTheRecordedSamplesAtBothRates)
{
    const auto& c = GetParam();
    const auto at44100 = renderBothWays (hostedRack (c, 44100.0));
    const auto at48000 = renderBothWays (hostedRack (c, 48000.0));
    const auto rendered = "{ " + hashLiteral (at44100.singleSamples) + ", " + hashLiteral (at44100.mixedBlocks) +
                          " }, { " + hashLiteral (at48000.singleSamples) + ", " + hashLiteral (at48000.mixedBlocks) +
                          " }";
    EXPECT_EQ (at44100.singleSamples, c.at44100.singleSamples) << c.name << " rendered " << rendered;
    EXPECT_EQ (at44100.mixedBlocks, c.at44100.mixedBlocks) << c.name << " rendered " << rendered;
    EXPECT_EQ (at48000.singleSamples, c.at48000.singleSamples) << c.name << " rendered " << rendered;
    EXPECT_EQ (at48000.mixedBlocks, c.at48000.mixedBlocks) << c.name << " rendered " << rendered;
}

INSTANTIATE_TEST_SUITE_P (HostedTypes, HostedSampleIdentity, ::testing::ValuesIn (identityCases),
                          [] (const auto& info) { return std::string (info.param.name); });
