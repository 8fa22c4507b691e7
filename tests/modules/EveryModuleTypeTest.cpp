// Every module type built so far, rendered for a second with random inputs on every input port
// (noise over +-20 V, gates, extremes, fast squares, tiny values, 1..16 channels), random MIDI and
// a playing host, while its parameters jump between their minimums, maximums and random values.
// No output voltage, host sample or readout may become NaN, infinite or subnormal, every output
// keeps 1..16 channels, and no block allocates or blocks. A module issue adds its types to
// builtModuleTypes.

#include "support/SharedRandomScope.h"
#include "support/AllocationGuard.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SampleHash.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The position in this list does not affect a run: the tests seed their generators from the
// enumerator's numeric value, so entries can be reordered freely. An entry here reaches the
// finiteness and allocation tests; the recorded renders use their own table.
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

// At 48000 Hz a chunk is 4800 samples. The allocation test reuses this number as the length of its
// cycle of parameter settings.
constexpr int chunks = 10; // of a tenth of a second each

// Draws from the caller's generator, so what it consumes shifts the later tempo and parameter
// draws, and with them the recorded hashes. The length must be at least 1, or the position range
// below is empty.
void scheduleRandomMidi (Rig& rig, std::mt19937& random, std::int64_t length)
{
    // Both bounds are inclusive, hence length - 1: the last possible event still falls inside the
    // render.
    std::uniform_int_distribution<std::int64_t> when (0, length - 1);
    // Kinds run from 0 to 10 inclusive, the same eleven that the allocation test cycles through
    // with % 11.
    std::uniform_int_distribution<int> byte (0, 127), kind (0, 10);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f), bipolar (-1.0f, 1.0f);
    for (int e = 0; e < 400; ++e)
    {
        RackMidiEvent event;
        event.kind = (std::uint8_t) kind (random);
        event.data = (std::uint8_t) byte (random);
        // Pitch bend gets a signed value from -1 to 1, while the other kinds get 0 to 1. One draw
        // is taken either way.
        event.value = event.kind == (std::uint8_t) RackMidiEventKind::pitchBend ? bipolar (random) : unit (random);
        // Two seven-bit draws form a 14-bit number, high part times 128 plus low part: 127 and 127
        // give 16383, the largest possible.
        event.position14 = (std::uint16_t) (byte (random) * 128 + byte (random));
        rig.midi (when (random), event);
    }
    // A running MIDI clock at 120 BPM on top.
    rig.midi (0, { 0, (std::uint8_t) RackMidiEventKind::start, 0, 0.0f, 0 });
    // MIDI clock has 24 ticks per quarter note, so 120 BPM is 48 ticks a second, or one per 1000
    // samples at 48000 Hz. Starting at 10 puts the first tick after the start message at 0. A
    // different rig rate would need a different step.
    for (std::int64_t at = 10; at < length; at += 1000)
        rig.midi (at, { 0, (std::uint8_t) RackMidiEventKind::clock, 0, 0.0f, 0 });
}

// Chunk 0 puts the parameters at their minimums and chunk 1 at their maximums. From chunk 2 on,
// each parameter is chosen separately: about 15 % land on the minimum, 15 % on the maximum and the
// rest anywhere between.
void setRandomParameters (Rig& rig, std::uint32_t moduleId, ModuleType type, int chunk, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const auto& parameters = getModuleDescriptor (type).parameters;
    for (std::size_t p = 0; p < parameters.size(); ++p)
    {
        const auto& parameter = parameters[p];
        // Drawn even in chunks 0 and 1, where it decides nothing. Skipping it there would shift
        // the draws that follow and change the recorded hashes.
        const double pick = unit (random);
        float value;
        // For example, in chunk 3 a pick of 0.1 gives the minimum, 0.2 fails this test but gives
        // the maximum, and 0.5 falls through to a second draw.
        if (chunk == 0 || (chunk > 1 && pick < 0.15))
            value = parameter.minimum;
        else if (chunk == 1 || (chunk > 1 && pick < 0.3))
            value = parameter.maximum;
        else
            value = (float) parameter.fromNormalised (unit (random));
        // A parameter is addressed by its position in the descriptor's list.
        rig.setParameter (moduleId, (int) p, value);
    }
}

// The module under test with every input fed a random signal of 1..16 channels. The sources
// come first, so the module sees their values in the same sample.
struct RandomlyDrivenModule
{
    // Declared before the sources because members are destroyed in reverse order: the rig outlives
    // the sources built on it.
    Rig rig { 48000.0 };
    std::vector<std::unique_ptr<TestSource>> sources;
    std::uint32_t moduleId = 0;

    // Signal choices and channel counts come from the caller's generator, so one seed fixes the
    // whole patch. Adding an input to a type changes how much is drawn here, and so shifts the
    // MIDI and parameters that follow.
    RandomlyDrivenModule (ModuleType type, std::mt19937& random)
    {
        // The sources take the place of a module type other than the one under test: the trigger
        // grid normally, the keybed bridge when the trigger grid itself is being tested.
        const auto standIn =
            type == ModuleType::midiTriggerGrid ? ModuleType::keybedBridge : ModuleType::midiTriggerGrid;
        const int inputs = getModuleDescriptor (type).numInputs();
        while ((int) sources.size() * RackEngine::outputCountOf (standIn) < inputs)
            sources.push_back (std::make_unique<TestSource> (rig, standIn));

        moduleId = rig.add (type);
        std::uniform_int_distribution<int> channels (1, maxChannels);
        for (int i = 0; i < inputs; ++i)
        {
            // Inputs fill one source's outputs before moving to the next: with 8 outputs per
            // source, input 9 would take output 1 of the second source. The front source exists
            // here, since the loop body runs only when there are inputs.
            auto& source = *sources[(size_t) (i / sources.front()->numOutputs())];
            const int output = i % source.numOutputs();
            rig.connect (source.id(), output, moduleId, i);
            // The channel count is drawn once per input and stays for the whole run; 1 and
            // maxChannels are both possible.
            source.setRandom (output, channels (random));
        }
        // Comes after the modules, cables and signals are in place, so the rig takes up the
        // finished patch in one go.
        rig.apply();
    }
};

// GoogleTest allows only letters, digits and underscores in parameter names, so granular-field
// becomes granular_field. Names must also be unique, so two ids may not differ only in a dash
// against an underscore.
std::string nameOf (const ::testing::TestParamInfo<ModuleType>& info)
{
    std::string name = getModuleDescriptor (info.param).id;
    for (auto& c : name)
        if (c == '-')
            c = '_';
    return name;
}
} // namespace

// Holds no state: each case builds its own rig, so module state does not carry over from one type
// to the next.
class EveryModuleType : public ::testing::TestWithParam<ModuleType>
{
};

TEST_P (EveryModuleType, StaysFiniteAndNormalAtRandomSettingsAndInputs)
{
    const auto type = GetParam();
    // A fixed seed per type makes a failure repeatable, whichever other cases run and in whatever
    // order.
    std::mt19937 random (1234u + (unsigned) type);

    RandomlyDrivenModule driven (type, random);
    auto& rig = driven.rig;
    const auto moduleId = driven.moduleId;

    std::vector<int> watched;
    // The checks below index the rendered ports by position in this list, so w is also the output
    // number in a failure message.
    for (int o = 0; o < RackEngine::outputCountOf (type); ++o)
        watched.push_back (rig.watch (moduleId, o));

    const auto chunkSamples = (std::int64_t) rig.sampleRate() / chunks;
    // Scheduled once for the full second, so events keep arriving across chunk borders.
    scheduleRandomMidi (rig, random, chunkSamples * chunks);
    // The host tempo is random between 20 and 300 BPM while the MIDI clock stays at 120, so a
    // module usually sees two clocks that disagree.
    rig.setTransport (std::uniform_real_distribution<double> (20.0, 300.0) (random), true, 0.0, true);

    for (int chunk = 0; chunk < chunks; ++chunk)
    {
        // The rig is kept between chunks, so parameters jump while filters, delays and envelopes
        // still hold what the previous settings left in them.
        setRandomParameters (rig, moduleId, type, chunk, random);
        const auto out = rig.renderSamples (chunkSamples);
        ASSERT_GE (rig.slotOf (moduleId), 0);

        for (std::size_t s = 0; s < out.numSamples(); ++s)
        {
            // The assertion ends the case at the first bad sample instead of reporting thousands.
            // The sample number counts from the start of the chunk: chunk 2, sample 100 is sample
            // 9700 of the run.
            ASSERT_FALSE (isBadSample (out.left[s])) << "host left, chunk " << chunk << " sample " << s;
            ASSERT_FALSE (isBadSample (out.right[s])) << "host right, chunk " << chunk << " sample " << s;
        }
        for (std::size_t w = 0; w < watched.size(); ++w)
        {
            for (std::size_t s = 0; s < out.numSamples(); ++s)
            {
                const auto& port = out.ports[w][s];
                // The channel count is checked before it serves as the bound for reading voltages
                // below. Channels beyond the count are not examined.
                ASSERT_GE (port.channels, 1) << "output " << w << ", chunk " << chunk << " sample " << s;
                ASSERT_LE (port.channels, maxChannels) << "output " << w << ", chunk " << chunk << " sample " << s;
                for (int n = 0; n < port.channels; ++n)
                    ASSERT_FALSE (isBadSample (port.voltages[n]))
                        << "output " << w << " channel " << n << " = " << port.voltages[n] << ", chunk " << chunk
                        << " sample " << s;
            }
        }
        // Read once per chunk, after rendering, so it covers the value left at the chunk's end and
        // not those passed through on the way.
        ASSERT_FALSE (isBadSample (readoutOf (rig, moduleId))) << "readout, chunk " << chunk;
    }
}

// Calls the engine's processBlock directly, so that the rig's own rendering helpers stay outside
// the measurement.
TEST_P (EveryModuleType, NeverAllocatesOrBlocksWhilePlaying)
{
    const auto type = GetParam();
    std::mt19937 random (4321u + (unsigned) type);
    RandomlyDrivenModule driven (type, random);
    auto& engine = driven.rig.engine();
    engine.setHostTempo (120.0, true, 0.0, true);

    constexpr int blockSize = 256;
    // Buffers and events are built before any guard exists, so their allocations are not counted.
    std::vector<float> left (blockSize), right (blockSize), input (blockSize, 0.5f);
    std::vector<RackMidiEvent> events;
    // Sixteen events, 16 samples apart: kinds 0 to 10 and then 0 to 4, with data 36 to 51. The
    // same list is sent with every block.
    for (int s = 0; s < blockSize; s += 16)
        events.push_back ({ s, (std::uint8_t) (s / 16 % 11), (std::uint8_t) (36 + s / 16), 0.7f, 0 });

    for (int block = 0; block < 40; ++block)
    {
        // Set before the guard starts, so the cost of changing parameters is not measured, only
        // the block that follows. Blocks 0, 10, 20 and 30 run at the minimums, and the block after
        // each at the maximums.
        setRandomParameters (driven.rig, driven.moduleId, type, block % chunks, random);
        // A fresh guard per iteration ties its counts to one block, which the message then names.
        AllocationGuard guard;
        engine.processBlock (left.data(), right.data(), blockSize, events, nullptr, {}, input.data(), input.data());
        ASSERT_EQ (guard.allocations(), 0) << "block " << block;
        ASSERT_EQ (guard.deallocations(), 0) << "block " << block;
        ASSERT_EQ (guard.blockingCalls(), 0) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltTypes, EveryModuleType, ::testing::ValuesIn (builtModuleTypes), nameOf);

namespace
{
// Each type's render at a fixed seed (as above for its first four tenths of a second: parameters at
// their minimums, maximums, then random) hashed over every host sample, output voltage and channel
// count, recorded before the engine's speed work so that work is held to the same samples. The
// hosted pools are left out while their own processing is still being written; a change meant
// to alter a type's sound re-records its hash from the failure message. granular-field and
// grain-citadel were recorded before their random words were handed to them explicitly.
struct RecordedRender
{
    ModuleType type;
    std::uint64_t hash;
};

// A type without an entry, such as echoAtlas, is not compared. The seed includes the enumerator's
// value, so inserting an enumerator ahead of others changes their hashes though their sound is the
// same.
const RecordedRender recordedRenders[] = {
    { ModuleType::arcWeaver, 0xa22c0388442b9b59ull },
    { ModuleType::waypointFunction, 0xb0b89a6bdcdb119bull },
    { ModuleType::curveAtelier, 0xff4e7a59bbaa970bull },
    { ModuleType::midiCv, 0x19eee9706c569577ull },
    { ModuleType::vco, 0x2b38c401cb1fd326ull },
    { ModuleType::vcf, 0xb4c572b7b9d5a12full },
    { ModuleType::vca, 0xb8d8e5078e5b63f3ull },
    { ModuleType::lfo, 0x7d7d9720da8b1888ull },
    { ModuleType::mixer, 0xb6609a20af9479b4ull },
    { ModuleType::adsr, 0x73a909cbb3ea040aull },
    { ModuleType::audioOutput, 0x42b3cefc24431479ull },
    { ModuleType::noise, 0x1df321c3d2336cccull },
    { ModuleType::attenuverter, 0x5d5783a2bfa97fb7ull },
    { ModuleType::multiple, 0x4a30914fc600aa15ull },
    { ModuleType::matrixSequencer, 0xb8392bf3d0a53539ull },
    { ModuleType::keybedBridge, 0xb8388a7ea46e7498ull },
    { ModuleType::hostInlet, 0x5122aec011798465ull },
    { ModuleType::midiPulseBridge, 0x079565953ad92313ull },
    { ModuleType::midiExpressionBridge, 0x1ebbc6bd5c6c0767ull },
    { ModuleType::midiControlBank, 0x27122b376f43344cull },
    { ModuleType::midiTriggerGrid, 0xe4265b3fc7a74465ull },
    { ModuleType::clipCell, 0x2f1a56ed4dd21465ull },
    { ModuleType::sliceHarbor, 0x578501ccecb7e70cull },
    { ModuleType::hitConstellation, 0x5266a4b0cf750b65ull },
    { ModuleType::spectralDelta, 0x118d903fa21e68e0ull },
    { ModuleType::toneHorizon, 0x18a3d48c5b31ea21ull },
    { ModuleType::ladderOrvek, 0x3b6b5a6e1cf356d6ull },
    { ModuleType::diodeRidge, 0xc41c90c95ab53a26ull },
    { ModuleType::twinMorph, 0xaa32e4a8d6d69cedull },
    { ModuleType::formantChamber, 0x41ba033e98771223ull },
    { ModuleType::formantRidge, 0xdfc4fa55b1b74bb4ull },
    { ModuleType::harmonicBasin, 0xc6e5675754722260ull },
    { ModuleType::prismTable, 0x8b52b627f592599cull },
    { ModuleType::phaseAlloy, 0x77f033e75e474284ull },
    { ModuleType::tetraFoundry, 0x78a916a858eb7290ull },
    { ModuleType::swarmHelix, 0x17b03610b50d14a4ull },
    { ModuleType::sampleSlew, 0xa02f6eeb0c3a2552ull },
    { ModuleType::staticEcology, 0x461534840a01488dull },
    { ModuleType::entropyAtlas, 0x56185fc2b27c1688ull },
    { ModuleType::dustChoir, 0xc1dd36a86297acefull },
    { ModuleType::chaosOrbit, 0x830ddd7cd728dd5eull },
    { ModuleType::phaseAtlas, 0x6169a3c2c5bbbf51ull },
    { ModuleType::clockwork, 0x9b8d37a8de503e68ull },
    { ModuleType::pulseOrchestra, 0xbcdffbc1466ddec6ull },
    { ModuleType::eventOrvek, 0x7e977eee6bcc3d62ull },
    { ModuleType::ratioMesh, 0x31f3fdfe02bc12a7ull },
    { ModuleType::crossroadsMatrix, 0x1f9ad807c02e8a8cull },
    { ModuleType::stageMix, 0x5bb577914b720ad7ull },
    { ModuleType::pathfinder, 0xca0ac7e173ac342aull },
    { ModuleType::blendArray, 0x3c335964e226fddaull },
    { ModuleType::stereoLathe, 0x488d756e889b813bull },
    { ModuleType::vectorPlane, 0x4a24b3d039335f72ull },
    { ModuleType::logicArray, 0x4361e747f4fe3429ull },
    { ModuleType::memoryGates, 0x6e4c0b2bcd86f165ull },
    { ModuleType::gateJury, 0x218a9509b6e80808ull },
    { ModuleType::windowScout, 0x4bc6c5c03a5cdf7aull },
    { ModuleType::edgeLantern, 0xda4c67ea79cb79c2ull },
    { ModuleType::decisionMesh, 0x059fc30c81109152ull },
    { ModuleType::pitchCompass, 0xa78434a6b1fbf8dcull },
    { ModuleType::voltagePalette, 0x63c6dd5101f261bcull },
    { ModuleType::mirrorLab, 0x79ef1519a2aab65dull },
    { ModuleType::busBranch, 0x22341009fdd78685ull },
    { ModuleType::voltageAlgebra, 0xa69bce5696642848ull },
    { ModuleType::intervalLedger, 0x9fc7360e50cfaa56ull },
    { ModuleType::rhythmLattice, 0x6fb5a67599f263f2ull },
    { ModuleType::stateRiver, 0xdbb2200dc9a90905ull },
    { ModuleType::emberGate, 0x3dd526940c577c85ull },
    { ModuleType::foldChamber, 0x34d363df8bdf9426ull },
    { ModuleType::dynamicTrace, 0x674ecd09d6f9c5b7ull },
    { ModuleType::transientQuartet, 0x73794131bd8b4f62ull },
    { ModuleType::harmonicPress, 0xb0d4859c7cc26f6full },
    { ModuleType::rasterMill, 0x5c5996b7cf8dc135ull },
    { ModuleType::contourBank, 0xd9b43d9d18242176ull },
    { ModuleType::undertoneArray, 0xe3617fae48cb6015ull },
    { ModuleType::impulseTerrain, 0x4e2167245033d5e1ull },
    { ModuleType::sidebandWeave, 0xe9cc3324a9945a81ull },
    { ModuleType::phaseCanopy, 0x22923d1f56a99caaull },
    { ModuleType::memoryTerrace, 0x34cf6f04b1101331ull },
    { ModuleType::voltageCarousel, 0x3bfadb1ea656456eull },
    { ModuleType::harmonyGrid, 0x93004510e1938ff3ull },
    { ModuleType::impactVoice, 0x8e8cef681b79efbbull },
    { ModuleType::kineticSkin, 0x2943aa2818408cd3ull },
    { ModuleType::alloySwarm, 0x936e1ecd54a384bfull },
    { ModuleType::particleLoom, 0x799165aa613eba6full },
    { ModuleType::tidalFunction, 0x4090765b41e3129full },
    { ModuleType::spectrumVoice, 0x430d83ed3735be31ull },
    { ModuleType::chanceGarden, 0x4f6deed9db63f172ull },
    { ModuleType::vectorFold, 0xea0792a4f4c2312bull },
    { ModuleType::resonantBody, 0x20580e80ea436debull },
    { ModuleType::granularField, 0xc9b3d6c4f63f6dfdull },
    { ModuleType::grainCitadel, 0x379ca88f21ffeb56ull },
};

// The order of the random draws is part of what is recorded: patch, MIDI, tempo, then parameters
// chunk by chunk. Moving one of these steps gives other samples with no change to any module.
std::uint64_t hashOfRandomRender (ModuleType type)
{
    // The hosted modules' shared generator gets a word of its own, so earlier tests' draws do not
    // change the samples.
    std::uint32_t sharedWord = 0x21u;
    // Created before the rig and so destroyed after it, which keeps the word in place from the
    // module's construction through the last sample.
    SharedRandomScope sharedRandom (sharedWord);
    std::mt19937 random (777u + (unsigned) type);
    RandomlyDrivenModule driven (type, random);
    auto& rig = driven.rig;
    std::vector<int> watched;
    for (int o = 0; o < RackEngine::outputCountOf (type); ++o)
        watched.push_back (rig.watch (driven.moduleId, o));

    // Four chunks cover the minimums, the maximums and two random settings, 19200 samples in
    // total. The 400 MIDI events are packed into that shorter span.
    constexpr int renderedChunks = 4;
    const auto chunkSamples = (std::int64_t) rig.sampleRate() / chunks;
    scheduleRandomMidi (rig, random, chunkSamples * renderedChunks);
    rig.setTransport (std::uniform_real_distribution<double> (20.0, 300.0) (random), true, 0.0, true);

    // One hash runs through all four chunks. Per sample it takes left, right and then the ports in
    // order.
    SampleHash hash;
    for (int chunk = 0; chunk < renderedChunks; ++chunk)
    {
        setRandomParameters (rig, driven.moduleId, type, chunk, random);
        const auto out = rig.renderSamples (chunkSamples);
        for (std::size_t s = 0; s < out.numSamples(); ++s)
        {
            hash.add (out.left[s]);
            hash.add (out.right[s]);
            for (const auto& port : out.ports)
                hash.add (port[s]);
        }
        // The readout joins the hash once per chunk, so a changed readout fails the comparison
        // even when the audio is identical.
        hash.add (readoutOf (rig, driven.moduleId));
    }
    return hash.value();
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RecordedRender. Without it, failures would show the struct as raw bytes.
void PrintTo (const RecordedRender& recorded, std::ostream* out)
{
    *out << getModuleDescriptor (recorded.type).id;
}

// Separate from EveryModuleType because its parameter is a type paired with a hash, not a type
// alone.
class EveryModuleTypeRender : public ::testing::TestWithParam<RecordedRender>
{
};
} // namespace

TEST_P (EveryModuleTypeRender, RendersTheRecordedSamples)
{
    const auto& recorded = GetParam();
    const auto hash = hashOfRandomRender (recorded.type);
    char text[32];
    // Writes the hash as it appears in the table, ready to paste. The padding to 16 digits keeps
    // leading zeros, as in 0x079565953ad92313ull, and the 21 characters plus terminator fit the
    // buffer.
    std::snprintf (text, sizeof text, "0x%016llxull", (unsigned long long) hash);
    EXPECT_EQ (hash, recorded.hash) << getModuleDescriptor (recorded.type).id << " rendered other samples: " << text;
}

// The parameter here is a RecordedRender, so the lambda builds the ModuleType info that nameOf
// expects, giving both suites the same case names.
INSTANTIATE_TEST_SUITE_P (RecordedTypes, EveryModuleTypeRender, ::testing::ValuesIn (recordedRenders),
                          [] (const auto& info) { return nameOf ({ info.param.type, info.index }); });
