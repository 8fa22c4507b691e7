// The engine's speed work must not change a single sample. A fixed set of racks (the default rack
// played from MIDI, the full 64-module voice rack with 16 notes, the matrix sequencer's heaviest
// and default banks edited while they play, the default bank reset again and again) is rendered
// twice: in blocks of one sample, hashing every output of every slot, its meters and read-outs
// after each sample, and in blocks of mixed sizes, hashing the host output per sample and the
// slots at block ends. The hashes were recorded
// from the engine before any of that work; a change meant to alter the sound re-records them from
// the failure message.

#include "core/RackStore.h"
#include "engine/RackEngine.h"

#include "support/LoadRacks.h"
#include "support/RackCommands.h"
#include "support/RackRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
RackRender defaultRackWithNotes()
{
    const RackStore store;
    RackRender render;
    render.rack = engineCommandsForRack (store.copyState());
    // A melody with overlaps, a chord, releases into silence and a note played again.
    const int notes[] = { 60, 64, 67, 72, 48, 55 };
    for (int k = 0; k < 6; ++k)
    {
        render.midi.push_back ({ 1500 * k, noteEvent (true, notes[k], 0.3f + 0.1f * (float) k) });
        render.midi.push_back ({ 1500 * k + 5000, noteEvent (false, notes[k]) });
    }
    render.midi.push_back ({ 20000, noteEvent (true, 60, 1.0f) });
    std::stable_sort (render.midi.begin(), render.midi.end(),
                      [] (const auto& a, const auto& b) { return a.position < b.position; });
    render.edits.push_back ({ 12000, EngineCommand::setParameter (3, 0, 600.0f) }); // the cutoff
    render.samples = 24000;
    return render;
}

RackRender fullRackWithSixteenNotes()
{
    RackRender render;
    render.rack = fullVoiceRackCommands();
    for (int k = 0; k < 16; ++k)
        render.midi.push_back ({ 37 * k, noteEvent (true, 36 + 3 * k, 0.5f + 0.03f * (float) k) });
    for (int k = 0; k < 16; k += 3)
        render.midi.push_back ({ 7000 + k, noteEvent (false, 36 + 3 * k) });
    render.samples = 12000;
    return render;
}

constexpr std::uint32_t sequencerId = 1;

EngineCommand stepEdit (int track, int step, int noteNumber, int ratchet, int offset)
{
    auto command = EngineCommand::setParameter (sequencerId, 0, 0.0f);
    command.type = EngineCommandType::setSequencerStep;
    command.track = (std::uint8_t) track;
    command.step = (std::uint8_t) step;
    command.stepData.gate = 1;
    command.stepData.note = (std::uint8_t) noteNumber;
    command.stepData.ratchet = (std::uint8_t) ratchet;
    command.stepData.timingOffset = (std::int8_t) offset;
    return command;
}

// The sequencer at 300 BPM on a scale, its steps, parameters and pattern edited while it plays.
RackRender sequencerRack (bool heaviest)
{
    RackRender render;
    render.rack = { EngineCommand::addModule (sequencerId, ModuleType::matrixSequencer),
                    EngineCommand::setParameter (sequencerId, 1, 300.0f),
                    EngineCommand::setParameter (sequencerId, 5, 6.0f) };
    if (heaviest)
        render.setUp = [] (RackEngine& engine)
        { makeHeaviestSequencerBank (engine.banks[engine.slots[0].sequencerBankIndex]); };
    render.edits = {
        { 5000, stepEdit (0, 5, 70, 3, -20) },
        { 5000, stepEdit (2, 1, 50, 1, 30) },
        { 9000, EngineCommand::setParameter (sequencerId, 3, 0.4f) },  // swing
        { 13000, EngineCommand::setParameter (sequencerId, 6, 3.0f) }, // root
        { 17000, EngineCommand::setParameter (sequencerId, 4, 5.0f) }, // transpose
        { 20000, stepEdit (0, 12, 30, 8, 45) },
        { 20000, EngineCommand::setParameter (sequencerId, 1, 173.0f) },
    };
    render.samples = 30000;
    return render;
}

// The default bank reset to its start by a second sequencer's step trigger and transposed by its
// pitch, with tracks that hold still, slide unlinked at half rate, are muted, have no playable step
// or offsets beyond the usual range, and lanes that glide or step at a third of the rate.
RackRender resetSequencerRack()
{
    constexpr std::uint32_t resetterId = 2;
    RackRender render;
    render.rack = { EngineCommand::addModule (sequencerId, ModuleType::matrixSequencer),
                    EngineCommand::addModule (resetterId, ModuleType::matrixSequencer),
                    EngineCommand::setParameter (sequencerId, 1, 300.0f),
                    EngineCommand::setParameter (sequencerId, 5, 6.0f),
                    EngineCommand::setParameter (resetterId, 1, 150.0f),
                    EngineCommand::addCable (1, resetterId, 33, sequencerId, 1),  // step trigger -> reset
                    EngineCommand::addCable (2, resetterId, 0, sequencerId, 3) }; // track 1 pitch -> transpose
    render.setUp = [] (RackEngine& engine)
    {
        auto& pattern = engine.banks[engine.slots[0].sequencerBankIndex].patterns[0];
        auto& unlinked = pattern.tracks[3];
        unlinked.cvLink = 0;
        unlinked.divisor = 2;
        pattern.steps[3][2] = { 1, 0, 67, 50, 90, 100, 2, 10, 0, 1 };
        pattern.tracks[4].mute = 1;
        pattern.steps[4][1].gate = 1;
        for (auto& step : pattern.steps[5])
            step.skip = 1;
        for (int s = 0; s < sequencerSteps; ++s)
            pattern.steps[6][(size_t) s] = {
                1, 0, (std::uint8_t) (50 + s), 70, 80, 100, 1, (std::int8_t) (s % 2 == 0 ? 90 : -90), 0, 0
            };
        pattern.laneValues[1] = { 0, 127, 30, 90, 10, 64, 100, 5, 0, 127, 30, 90, 10, 64, 100, 5 };
        pattern.laneSlew[1] = 1;
        pattern.laneValues[2] = pattern.laneValues[1];
        pattern.laneDivisor[2] = 3;
    };
    render.edits = {
        { 7000, stepEdit (7, 3, 62, 2, -30) },
        { 15000, EngineCommand::setParameter (sequencerId, 6, 5.0f) }, // root
        { 21000, stepEdit (0, 1, 80, 1, 20) },
    };
    render.samples = 40000;
    return render;
}

struct IdentityCase
{
    const char* name;
    RackRender (*make)();
    RenderHashes recorded;
};

const IdentityCase identityCases[] = {
    { "defaultRackWithNotes", defaultRackWithNotes, { 0xab9a4ca0f41d7b9bull, 0x014e9408fd47edbaull } },
    { "fullRackWithSixteenNotes", fullRackWithSixteenNotes, { 0xe38b3eeb03f19b09ull, 0x09fc0f0a350c9649ull } },
    { "heaviestSequencerBank", [] { return sequencerRack (true); }, { 0x730c871c23c0a2e1ull, 0x711bc8e053ea4f7dull } },
    { "defaultSequencerBank", [] { return sequencerRack (false); }, { 0xbe35bacf367c32fdull, 0x10e7b68757d52d3full } },
    { "resetSequencerBank", resetSequencerRack, { 0xa7a99eebf68a321full, 0x3159624e6ccc8d7aull } },
};

void PrintTo (const IdentityCase& c, std::ostream* out)
{
    *out << c.name;
}

class SampleIdentity : public ::testing::TestWithParam<IdentityCase>
{
};
} // namespace

TEST_P (SampleIdentity, RendersTheRecordedSamples)
{
    const auto& c = GetParam();
    const auto hashes = renderBothWays (c.make());
    EXPECT_EQ (hashes.singleSamples, c.recorded.singleSamples)
        << c.name << ": samples differ in one-sample blocks; rendered { " << hashLiteral (hashes.singleSamples) << ", "
        << hashLiteral (hashes.mixedBlocks) << " }";
    EXPECT_EQ (hashes.mixedBlocks, c.recorded.mixedBlocks)
        << c.name << ": samples differ in mixed blocks; rendered { " << hashLiteral (hashes.singleSamples) << ", "
        << hashLiteral (hashes.mixedBlocks) << " }";
}

INSTANTIATE_TEST_SUITE_P (Racks, SampleIdentity, ::testing::ValuesIn (identityCases),
                          [] (const auto& info) { return std::string (info.param.name); });
