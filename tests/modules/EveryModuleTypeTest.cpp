// Every module type built so far, rendered for a second with random inputs on every input port
// (noise over +-20 V, gates, extremes, fast squares, tiny values, 1..16 channels), random MIDI and
// a playing host, while its parameters jump between their minimums, maximums and random values.
// No output voltage, host sample or readout may become NaN, infinite or subnormal, every output
// keeps 1..16 channels, and no block allocates or blocks. A module issue adds its types to
// builtModuleTypes.

#include "support/AllocationGuard.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
const ModuleType builtModuleTypes[] = {
    ModuleType::arcWeaver,
    ModuleType::waypointFunction,
    ModuleType::curveAtelier,
    ModuleType::midiCv,
    ModuleType::vco,
    ModuleType::vcf,
    ModuleType::vca,
    ModuleType::lfo,
    ModuleType::mixer,
    ModuleType::adsr,
    ModuleType::audioOutput,
    ModuleType::noise,
    ModuleType::attenuverter,
    ModuleType::multiple,
    ModuleType::matrixSequencer,
    ModuleType::keybedBridge,
    ModuleType::hostInlet,
    ModuleType::midiPulseBridge,
    ModuleType::midiExpressionBridge,
    ModuleType::midiControlBank,
    ModuleType::midiTriggerGrid,
    ModuleType::clipCell,
    ModuleType::sliceHarbor,
    ModuleType::hitConstellation,
    ModuleType::spectralDelta,
    ModuleType::toneHorizon,
    ModuleType::ladderOrvek,
    ModuleType::diodeRidge,
    ModuleType::twinMorph,
    ModuleType::formantChamber,
    ModuleType::formantRidge,
    ModuleType::harmonicBasin,
    ModuleType::prismTable,
    ModuleType::phaseAlloy,
    ModuleType::tetraFoundry,
    ModuleType::swarmHelix,
    ModuleType::sampleSlew,
    ModuleType::staticEcology,
    ModuleType::entropyAtlas,
    ModuleType::dustChoir,
    ModuleType::chaosOrbit,
    ModuleType::phaseAtlas,
    ModuleType::clockwork,
    ModuleType::pulseOrchestra,
    ModuleType::eventOrvek,
    ModuleType::ratioMesh,
    ModuleType::crossroadsMatrix,
    ModuleType::stageMix,
    ModuleType::pathfinder,
    ModuleType::blendArray,
    ModuleType::stereoLathe,
    ModuleType::vectorPlane,
    ModuleType::logicArray,
    ModuleType::memoryGates,
    ModuleType::gateJury,
    ModuleType::windowScout,
    ModuleType::edgeLantern,
    ModuleType::decisionMesh,
    ModuleType::pitchCompass,
    ModuleType::voltagePalette,
    ModuleType::mirrorLab,
    ModuleType::busBranch,
    ModuleType::voltageAlgebra,
    ModuleType::intervalLedger,
    ModuleType::rhythmLattice,
    ModuleType::stateRiver,
    ModuleType::emberGate,
    ModuleType::foldChamber,
    ModuleType::dynamicTrace,
    ModuleType::transientQuartet,
    ModuleType::harmonicPress,
    ModuleType::rasterMill,
    ModuleType::contourBank,
    ModuleType::undertoneArray,
    ModuleType::impulseTerrain,
    ModuleType::sidebandWeave,
    ModuleType::phaseCanopy,
    ModuleType::memoryTerrace,
    ModuleType::voltageCarousel,
    ModuleType::harmonyGrid,
    ModuleType::impactVoice,
    ModuleType::kineticSkin,
    ModuleType::alloySwarm,
    ModuleType::spectrumVoice,
    ModuleType::resonantBody,
    ModuleType::particleLoom,
    ModuleType::tidalFunction,
    ModuleType::chanceGarden,
    ModuleType::vectorFold,
    ModuleType::granularField,
    ModuleType::grainCitadel,
    ModuleType::echoAtlas,
    ModuleType::aetherVault,
    ModuleType::triadFurnace,
    ModuleType::chromeCurrent,
    ModuleType::velvetChoir,
    ModuleType::driftEnsemble,
};

constexpr int chunks = 10; // of a tenth of a second each

void scheduleRandomMidi (Rig& rig, std::mt19937& random, std::int64_t length)
{
    std::uniform_int_distribution<std::int64_t> when (0, length - 1);
    std::uniform_int_distribution<int> byte (0, 127), kind (0, 10);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f), bipolar (-1.0f, 1.0f);
    for (int e = 0; e < 400; ++e)
    {
        RackMidiEvent event;
        event.kind = (std::uint8_t) kind (random);
        event.data = (std::uint8_t) byte (random);
        event.value = event.kind == (std::uint8_t) RackMidiEventKind::pitchBend ? bipolar (random) : unit (random);
        event.position14 = (std::uint16_t) (byte (random) * 128 + byte (random));
        rig.midi (when (random), event);
    }
    // A running MIDI clock at 120 BPM on top.
    rig.midi (0, { 0, (std::uint8_t) RackMidiEventKind::start, 0, 0.0f, 0 });
    for (std::int64_t at = 10; at < length; at += 1000)
        rig.midi (at, { 0, (std::uint8_t) RackMidiEventKind::clock, 0, 0.0f, 0 });
}

void setRandomParameters (Rig& rig, std::uint32_t moduleId, ModuleType type, int chunk, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const auto& parameters = getModuleDescriptor (type).parameters;
    for (std::size_t p = 0; p < parameters.size(); ++p)
    {
        const auto& parameter = parameters[p];
        const double pick = unit (random);
        float value;
        if (chunk == 0 || (chunk > 1 && pick < 0.15))
            value = parameter.minimum;
        else if (chunk == 1 || (chunk > 1 && pick < 0.3))
            value = parameter.maximum;
        else
            value = (float) parameter.fromNormalised (unit (random));
        rig.setParameter (moduleId, (int) p, value);
    }
}

// The module under test with every input fed a random signal of 1..16 channels. The sources
// come first, so the module sees their values in the same sample.
struct RandomlyDrivenModule
{
    Rig rig { 48000.0 };
    std::vector<std::unique_ptr<TestSource>> sources;
    std::uint32_t moduleId = 0;

    RandomlyDrivenModule (ModuleType type, std::mt19937& random)
    {
        const auto standIn =
            type == ModuleType::midiTriggerGrid ? ModuleType::keybedBridge : ModuleType::midiTriggerGrid;
        const int inputs = getModuleDescriptor (type).numInputs();
        while ((int) sources.size() * RackEngine::outputCountOf (standIn) < inputs)
            sources.push_back (std::make_unique<TestSource> (rig, standIn));

        moduleId = rig.add (type);
        std::uniform_int_distribution<int> channels (1, maxChannels);
        for (int i = 0; i < inputs; ++i)
        {
            auto& source = *sources[(size_t) (i / sources.front()->numOutputs())];
            const int output = i % source.numOutputs();
            rig.connect (source.id(), output, moduleId, i);
            source.setRandom (output, channels (random));
        }
        rig.apply();
    }
};

std::string nameOf (const ::testing::TestParamInfo<ModuleType>& info)
{
    std::string name = getModuleDescriptor (info.param).id;
    for (auto& c : name)
        if (c == '-')
            c = '_';
    return name;
}
} // namespace

class EveryModuleType : public ::testing::TestWithParam<ModuleType>
{
};

TEST_P (EveryModuleType, StaysFiniteAndNormalAtRandomSettingsAndInputs)
{
    const auto type = GetParam();
    std::mt19937 random (1234u + (unsigned) type);

    RandomlyDrivenModule driven (type, random);
    auto& rig = driven.rig;
    const auto moduleId = driven.moduleId;

    std::vector<int> watched;
    for (int o = 0; o < RackEngine::outputCountOf (type); ++o)
        watched.push_back (rig.watch (moduleId, o));

    const auto chunkSamples = (std::int64_t) rig.sampleRate() / chunks;
    scheduleRandomMidi (rig, random, chunkSamples * chunks);
    rig.setTransport (std::uniform_real_distribution<double> (20.0, 300.0) (random), true, 0.0, true);

    for (int chunk = 0; chunk < chunks; ++chunk)
    {
        setRandomParameters (rig, moduleId, type, chunk, random);
        const auto out = rig.renderSamples (chunkSamples);
        ASSERT_GE (rig.slotOf (moduleId), 0);

        for (std::size_t s = 0; s < out.numSamples(); ++s)
        {
            ASSERT_FALSE (isBadSample (out.left[s])) << "host left, chunk " << chunk << " sample " << s;
            ASSERT_FALSE (isBadSample (out.right[s])) << "host right, chunk " << chunk << " sample " << s;
        }
        for (std::size_t w = 0; w < watched.size(); ++w)
        {
            for (std::size_t s = 0; s < out.numSamples(); ++s)
            {
                const auto& port = out.ports[w][s];
                ASSERT_GE (port.channels, 1) << "output " << w << ", chunk " << chunk << " sample " << s;
                ASSERT_LE (port.channels, maxChannels) << "output " << w << ", chunk " << chunk << " sample " << s;
                for (int n = 0; n < port.channels; ++n)
                    ASSERT_FALSE (isBadSample (port.voltages[n]))
                        << "output " << w << " channel " << n << " = " << port.voltages[n] << ", chunk " << chunk
                        << " sample " << s;
            }
        }
        ASSERT_FALSE (isBadSample (readoutOf (rig, moduleId))) << "readout, chunk " << chunk;
    }
}

TEST_P (EveryModuleType, NeverAllocatesOrBlocksWhilePlaying)
{
    const auto type = GetParam();
    std::mt19937 random (4321u + (unsigned) type);
    RandomlyDrivenModule driven (type, random);
    auto& engine = driven.rig.engine();
    engine.setHostTempo (120.0, true, 0.0, true);

    constexpr int blockSize = 256;
    std::vector<float> left (blockSize), right (blockSize), input (blockSize, 0.5f);
    std::vector<RackMidiEvent> events;
    for (int s = 0; s < blockSize; s += 16)
        events.push_back ({ s, (std::uint8_t) (s / 16 % 11), (std::uint8_t) (36 + s / 16), 0.7f, 0 });

    for (int block = 0; block < 40; ++block)
    {
        setRandomParameters (driven.rig, driven.moduleId, type, block % chunks, random);
        AllocationGuard guard;
        engine.processBlock (left.data(), right.data(), blockSize, events, nullptr, {}, input.data(), input.data());
        ASSERT_EQ (guard.allocations(), 0) << "block " << block;
        ASSERT_EQ (guard.deallocations(), 0) << "block " << block;
        ASSERT_EQ (guard.blockingCalls(), 0) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltTypes, EveryModuleType, ::testing::ValuesIn (builtModuleTypes), nameOf);
