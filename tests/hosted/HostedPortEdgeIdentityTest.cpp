// The frame's hand-over of a hosted slot's ports must not change a sample either, also where the
// identity racks never go: inputs that are NaN, infinite, -0, denormal or past the +-20 V limit,
// polyphonic sources into inputs read on channel 0, and two or three cables summed into one input.
// A source whose processing is replaced writes such values, different on every sample and
// channel; each hosted type takes them on its first four inputs and is hashed as in the identity
// tests (every output, meter and read-out after each sample, and in mixed blocks). The hashes
// were recorded from the frame before its hosted slots got their own hand-over.

#include "engine/RackEngine.h"

#include "support/RackRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
enum Source : std::uint32_t
{
    edge = 1, // a noise module whose processing writes the values below
    vco = 2,  // SAW 1
    lfo = 3   // SINE 0
};
constexpr std::uint32_t moduleUnderTest = 4, audioOut = 5;

constexpr float infinity = std::numeric_limits<float>::infinity();
const float edgeValues[] = { 1.5f,      std::numeric_limits<float>::quiet_NaN(),
                             -0.0f,     25.0f,
                             -infinity, 0.0f,
                             infinity,  1e-40f,
                             -31.0f,    3.25f,
                             -7.5f,     19.999f,
                             -20.5f,    0.001f,
                             12.0f,     -12.0f,
                             9.0f };
constexpr int edgeValueCount = (int) std::size (edgeValues);

int edgeSample = 0;

// Outputs 0 and 2 one channel wide, output 1 three; every value moves on each sample.
void writeEdgeValues (ModuleContext& m)
{
    const int widths[] = { 1, 3, 1 };
    for (int port = 0; port < 3; ++port)
    {
        auto& output = m.outputs[(size_t) port];
        output.channels = (std::uint8_t) widths[port];
        for (int n = 0; n < widths[port]; ++n)
            output.voltages[n] = edgeValues[(edgeSample + 5 * port + 3 * n) % edgeValueCount];
    }
    ++edgeSample;
}

void replaceTheSource (RackEngine& engine)
{
    edgeSample = 0;
    engine.overrideProcessing (ModuleType::noise, writeEdgeValues);
}

RackRender edgeRack (ModuleType type)
{
    RackRender render;
    render.samples = 6000;
    render.setUp = replaceTheSource;
    render.rack = {
        EngineCommand::addModule (edge, ModuleType::noise),
        EngineCommand::addModule (vco, ModuleType::vco),
        EngineCommand::addModule (lfo, ModuleType::lfo),
        EngineCommand::setParameter (lfo, 0, 3.0f),
        EngineCommand::addModule (moduleUnderTest, type),
        EngineCommand::addModule (audioOut, ModuleType::audioOutput),
        // Input 0 one cable; 1 a three-channel one; 2 two cables; 3 three cables.
        EngineCommand::addCable (1, edge, 0, moduleUnderTest, 0),
        EngineCommand::addCable (2, edge, 1, moduleUnderTest, 1),
        EngineCommand::addCable (3, edge, 2, moduleUnderTest, 2),
        EngineCommand::addCable (4, vco, 1, moduleUnderTest, 2),
        EngineCommand::addCable (5, lfo, 0, moduleUnderTest, 3),
        EngineCommand::addCable (6, edge, 1, moduleUnderTest, 3),
        EngineCommand::addCable (7, edge, 0, moduleUnderTest, 3),
        EngineCommand::addCable (8, moduleUnderTest, 0, audioOut, 0),
        EngineCommand::addCable (9, moduleUnderTest, 1, audioOut, 1),
    };
    return render;
}

struct EdgeCase
{
    const char* name;
    ModuleType type;
    RenderHashes hashes;
};

const EdgeCase edgeCases[] = {
    { "spectrum_voice", ModuleType::spectrumVoice, { 0xefc74cfce526aba9ull, 0xb395300a2ff02377ull } },
    { "resonant_body", ModuleType::resonantBody, { 0xbf520a983d4a4215ull, 0xc56942c324ed050full } },
    { "particle_loom", ModuleType::particleLoom, { 0xd17fb434b7cc515dull, 0x494107afaabf9d8full } },
    { "tidal_function", ModuleType::tidalFunction, { 0x9503bcd16d787456ull, 0xf8b4052d78d58055ull } },
    { "chance_garden", ModuleType::chanceGarden, { 0x5bee55c6f9522b52ull, 0x5a433608a0250844ull } },
    { "vector_fold", ModuleType::vectorFold, { 0x956b3fe56f905c8full, 0x1bd52bd26b244c85ull } },
    { "granular_field", ModuleType::granularField, { 0x4a5e5c4d3ccedd2eull, 0xe17300d1ff27833eull } },
    { "grain_citadel", ModuleType::grainCitadel, { 0xe46c3649052f6b15ull, 0x02d87b838ad22d84ull } },
    { "echo_atlas", ModuleType::echoAtlas, { 0xac9e4f64ab616addull, 0xbf29caf68e2cd9beull } },
    { "aether_vault", ModuleType::aetherVault, { 0x2c3f5c7f9123ca5eull, 0xe2ca2d6af8add302ull } },
    { "triad_furnace", ModuleType::triadFurnace, { 0x2de8bb2e7436f5cfull, 0xb19f6b4305bdbbf7ull } },
    { "chrome_current", ModuleType::chromeCurrent, { 0x8a705e32f9e00edaull, 0x7673d7aa23519276ull } },
    { "velvet_choir", ModuleType::velvetChoir, { 0x680eda56b188139bull, 0xe569c496fa6be1daull } },
    { "drift_ensemble", ModuleType::driftEnsemble, { 0xda99a11d0139013bull, 0xaee2252267adc2e1ull } },
};

void PrintTo (const EdgeCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostedPortEdgeIdentity : public ::testing::TestWithParam<EdgeCase>
{
};
} // namespace

TEST_P (HostedPortEdgeIdentity, RendersTheRecordedSamplesFromEdgeInputs)
{
    const auto& c = GetParam();
    const auto hashes = renderBothWays (edgeRack (c.type));
    const auto rendered = "{ " + hashLiteral (hashes.singleSamples) + ", " + hashLiteral (hashes.mixedBlocks) + " }";
    EXPECT_EQ (hashes.singleSamples, c.hashes.singleSamples) << c.name << " rendered " << rendered;
    EXPECT_EQ (hashes.mixedBlocks, c.hashes.mixedBlocks) << c.name << " rendered " << rendered;
}

INSTANTIATE_TEST_SUITE_P (HostedTypes, HostedPortEdgeIdentity, ::testing::ValuesIn (edgeCases),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
// Spectrum-voice runs a voice per channel of its pitch input: here that width changes on every
// sample (0 to 16 channels, dropping mid-block as often as it rises), its other inputs are wide,
// narrow or summed, its outputs feed a module reading them in full and another spectrum-voice,
// and midway its slot is given to a multiple writing all 16 lanes and then to a new spectrum-voice.
int widthSample = 0;

void writeMovingWidths (ModuleContext& m)
{
    const int pitchWidths[] = { 2, 4, 1, 3, 6, 4, 2, 1, 5, 3, 16, 0, 4, 4, 3, 1, 2 };
    const int widths[] = { pitchWidths[widthSample % (int) std::size (pitchWidths)], 8, 1 + widthSample % 5 };
    for (int port = 0; port < 3; ++port)
    {
        auto& output = m.outputs[(size_t) port];
        output.channels = (std::uint8_t) widths[port];
        for (int n = 0; n < maxChannels; ++n)
            output.voltages[n] =
                n < widths[port] ? edgeValues[(widthSample + 7 * port + 2 * n) % edgeValueCount] : 0.0f;
    }
    ++widthSample;
}

void writeAllLanes (ModuleContext& m)
{
    for (int port = 0; port < 2; ++port)
    {
        auto& output = m.outputs[(size_t) port];
        output.channels = 16;
        output.flag = 1;
        for (int n = 0; n < maxChannels; ++n)
            output.voltages[n] = 0.25f * (float) (n + 1) * (port == 0 ? 1.0f : -1.0f);
    }
}

void replaceWidthSources (RackEngine& engine)
{
    widthSample = 0;
    engine.overrideProcessing (ModuleType::noise, writeMovingWidths);
    engine.overrideProcessing (ModuleType::multiple, writeAllLanes);
}

std::vector<EngineCommand> spectrumVoiceCables (std::uint32_t voice, std::uint32_t firstCable)
{
    constexpr std::uint32_t reader = 6, second = 7;
    const std::pair<std::uint32_t, std::pair<int, int>> wires[] = {
        { edge, { 0, 0 } }, { edge, { 1, 1 } }, { edge, { 2, 4 } }, { edge, { 2, 5 } },
        { lfo, { 0, 5 } },  { edge, { 0, 6 } }, { edge, { 1, 7 } },
    };
    std::vector<EngineCommand> commands;
    auto id = firstCable;
    for (const auto& [source, ports] : wires)
        commands.push_back (EngineCommand::addCable (id++, source, ports.first, voice, ports.second));
    commands.push_back (EngineCommand::addCable (id++, voice, 0, audioOut, 0));
    commands.push_back (EngineCommand::addCable (id++, voice, 1, audioOut, 1));
    commands.push_back (EngineCommand::addCable (id++, voice, 0, reader, 0));
    commands.push_back (EngineCommand::addCable (id++, voice, 1, reader, 1));
    commands.push_back (EngineCommand::addCable (id++, voice, 1, second, 0));
    commands.push_back (EngineCommand::addCable (id++, edge, 0, second, 6));
    return commands;
}

RackRender movingWidthRack()
{
    constexpr std::uint32_t reader = 6, second = 7, multiple = 8, again = 9;
    RackRender render;
    render.samples = 6000;
    render.setUp = replaceWidthSources;
    render.rack = {
        EngineCommand::addModule (edge, ModuleType::noise),
        EngineCommand::addModule (vco, ModuleType::vco),
        EngineCommand::addModule (lfo, ModuleType::lfo),
        EngineCommand::addModule (moduleUnderTest, ModuleType::spectrumVoice),
        EngineCommand::addModule (audioOut, ModuleType::audioOutput),
        EngineCommand::addModule (reader, ModuleType::mixer),
        EngineCommand::addModule (second, ModuleType::spectrumVoice),
        EngineCommand::addCable (100, second, 0, audioOut, 0),
    };
    for (const auto& command : spectrumVoiceCables (moduleUnderTest, 1))
        render.rack.push_back (command);

    render.edits.push_back ({ 2500, EngineCommand::removeModule (moduleUnderTest) });
    render.edits.push_back ({ 2500, EngineCommand::addModule (multiple, ModuleType::multiple) });
    render.edits.push_back ({ 2500, EngineCommand::addCable (200, multiple, 0, reader, 2) });
    render.edits.push_back ({ 3100, EngineCommand::removeModule (multiple) });
    render.edits.push_back ({ 3100, EngineCommand::addModule (again, ModuleType::spectrumVoice) });
    for (const auto& command : spectrumVoiceCables (again, 300))
        render.edits.push_back ({ 3100, command });
    return render;
}
} // namespace

TEST (HostedPortEdgeIdentity, SpectrumVoiceFollowsItsPitchWidthSampleBySample)
{
    const auto hashes = renderBothWays (movingWidthRack());
    const auto rendered = "{ " + hashLiteral (hashes.singleSamples) + ", " + hashLiteral (hashes.mixedBlocks) + " }";
    const RenderHashes recorded{ 0x9a11bfdaac880cbfull, 0x52bc0a839a75328cull };
    EXPECT_EQ (hashes.singleSamples, recorded.singleSamples) << "rendered " << rendered;
    EXPECT_EQ (hashes.mixedBlocks, recorded.mixedBlocks) << "rendered " << rendered;
}
