// With MIDI, recording, snapshots, pattern updates, macros, the morph and the read-outs all
// active, neither the audio thread nor the message thread's side allocates, frees or blocks.

#include "engine/RackEngine.h"
#include "support/AllocationGuard.h"
#include "support/SnapshotWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

// Runs 200 blocks of 64 samples on one engine while all its inputs are fed, and counts
// allocations, frees and blocking calls over the whole loop. Each pass plays both sides on the
// test's own thread: a snapshot on every tenth block, then queued updates and commands, then
// processBlock, then the reads an editor makes. What is pushed before the block is there for it to
// take up, and the rings are drained after it.
TEST (EngineSnapshotRealtime, NothingAllocatesOrBlocksWhileEverythingRuns)
{
    auto engine = std::make_unique<RackEngine>();
    engine->prepare (48000.0);

    constexpr int blockSize = 64;
    std::array<float, blockSize> outLeft{}, outRight{}, input{};
    for (int i = 0; i < blockSize; ++i)
        input[(size_t) i] = std::sin ((float) i * 0.2f);
    std::array<HostControlValue, engineHostControlCount> hostValues;
    // The offsets rise from 0 to 63, the last sample of a 64-sample block, and the note starts and
    // ends within the same block.
    const std::array<RackMidiEvent, 8> midi{{
        {0, 5, 0, 0.0f, 0},   // start
        {1, 4, 0, 0.0f, 0},   // clock
        {2, 0, 60, 0.8f, 0},  // note-on, recorded
        {20, 9, 64, 1.0f, 0}, // sustain
        {30, 8, 0, 0.3f, 0},  // bend
        {40, 4, 0, 0.0f, 0},
        {50, 1, 60, 0.0f, 0}, // note-off finishes the recorded note
        {63, 2, 0, 0.0f, 0},  // all notes off
    }};
    const std::array<ModuleType, 8> types{ModuleType::vco,
                                          ModuleType::vcf,
                                          ModuleType::adsr,
                                          ModuleType::lfo,
                                          ModuleType::matrixSequencer,
                                          ModuleType::ladderOrvek,
                                          ModuleType::sidebandWeave,
                                          ModuleType::audioOutput};
    SequencerPatternUpdate update;
    update.moduleId = 5;
    update.pattern = 1;
    RecordedStep recorded;
    ParameterFeedback feedback;

    // Starts after the engine, its preparation and the test data, whose own allocations must not
    // count.
    AllocationGuard guard;
    for (int block = 0; block < 200; ++block)
    {
        if (block % 10 == 0)
        {
            // The message thread's publication, in place into the back buffer.
            SnapshotWriter writer (*engine);
            // Modules change type between publications. In block 0 module 4 is an LFO; in block
            // 10, (1 + 3) % 3 is 1, so it takes the next type, the sequencer.
            for (size_t i = 0; i < types.size(); ++i)
                writer.module ((std::uint32_t) i + 1, types[(block / 10 + i) % 3 == 0 ? i : (i + 1) % types.size()]);
            writer.cable (1, 1, 0, 2, 0);
            writer.cable (2, 2, 0, 8, 0);
            writer.target (4, ModuleType::lfo, 1, block % 8).curve = 0.5f;
            writer.pair (2, ModuleType::vcf, 0, 200.0f, 2000.0f);
            writer.snapshot.modulation.morphEnabled = block % 20 == 0;
            writer.snapshot.modulation.morphCvModule = 4;
            writer.snapshot.hostControls[55].bindingGeneration = 1;
            writer.submit (block % 30 != 0);
        }
        engine->pushSequencerPattern (update);
        engine->pushCommand (EngineCommand::setParameter (1, 1, (float) (block % 3) * 0.1f));
        engine->pushFeedback ({3, 1, {}, {}});
        hostValues[55].valueWord.store ((std::uint64_t) (block + 1) << 32);

        // Set in all banks, because the sequencer moves between modules 4 and 5 and the test does
        // not follow which bank it holds.
        for (auto& bank : engine->banks)
            bank.recordOn = 1;
        engine->setHostTempo (120.0, true, block * 0.25, true);
        engine->processBlock (outLeft.data(), outRight.data(), blockSize, midi, hostValues.data(), {}, input.data(),
                              input.data());

        // The editor's side.
        while (engine->popRecordedStep (recorded))
            ;
        while (engine->popFeedback (feedback))
            ;
        // Reads each display for all eight ids whatever their type, so reads that do not match the
        // module are covered too.
        for (std::uint32_t id = 1; id <= 8; ++id)
        {
            engine->readOutput (id, 0);
            engine->readPortMeter (id, 0);
            engine->readFilterDisplay (id);
            engine->readEnvelopeDisplay (id, 0);
            engine->readLadderFilterSnapshot (id);
            engine->readSidebandSnapshot (id);
            engine->readMemorySnapshot (id);
        }
    }

    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.deallocations(), 0);
    EXPECT_EQ (guard.blockingCalls(), 0);
    // Shows that snapshots were really taken up; otherwise the zero counts would prove little.
    EXPECT_GT (engine->lastSnapshotSequence, 0u);
    for (int i = 0; i < blockSize; ++i)
        EXPECT_TRUE (std::isfinite (outLeft[(size_t) i]));
}
