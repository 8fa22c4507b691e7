// The engine's hand-offs with real threads against each other: a ring carries every entry once, whole
// and in order; a running engine takes the message thread's snapshots, commands and pattern updates
// in the order they were submitted, while a host thread moves a host control and the message thread
// reads the read-outs and takes back feedback and recorded steps. scripts/sanitize runs these under
// ThreadSanitizer, which reports any access the hand-offs leave unordered.

#include "engine/RackEngine.h"
#include "support/SnapshotWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

TEST (EngineThreads, ARingCarriesEveryEntryOnceWholeAndInOrder)
{
    // A small ring, so its positions wrap often; every word of an entry holds its number, so a
    // copy torn by the other side shows.
    using Entry = std::array<std::uint64_t, 8>;
    constexpr std::uint64_t count = 100000;
    auto ring = std::make_unique<SpscRing<Entry, 8>>();

    std::thread producer (
        [&]
        {
            for (std::uint64_t n = 1; n <= count; ++n)
            {
                Entry entry;
                entry.fill (n);
                while (! ring->push (entry))
                    std::this_thread::yield();
            }
        });

    std::uint64_t received = 0, wrong = 0;
    Entry entry;
    while (received < count)
    {
        if (! ring->pop (entry))
        {
            std::this_thread::yield();
            continue;
        }
        ++received;
        Entry expected;
        expected.fill (received);
        if (entry != expected)
            ++wrong;
    }
    producer.join();
    EXPECT_EQ (wrong, 0u);
    EXPECT_TRUE (ring->isEmpty());
}

namespace
{
constexpr std::uint32_t vcfId = 1, sequencerId = 2, outputId = 3;
constexpr int markedPattern = 1;

// Change k of the test as a filter cutoff: strictly rising with k.
float cutoffFor (int k)
{
    const auto& cutoff = getModuleDescriptor (ModuleType::vcf).parameters[0];
    return cutoff.minimum + (cutoff.maximum - cutoff.minimum) * (float) k / 1024.0f;
}

// Change k written into, and read back from, two lane values of the marked pattern.
void markPattern (SequencerPattern& pattern, int k)
{
    pattern.laneValues[0][0] = (std::uint8_t) (k / 128);
    pattern.laneValues[0][1] = (std::uint8_t) (k % 128);
}

int patternMark (const SequencerPattern& pattern)
{
    return pattern.laneValues[0][0] * 128 + pattern.laneValues[0][1];
}

// Fills the back snapshot (not yet handed over) with a filter, a running sequencer that records
// MIDI into its bank and an output; host control 0 drives the filter's resonance. The cutoff and
// the marked pattern carry change k.
void writeRack (RackEngine& engine, int k)
{
    SnapshotWriter writer (engine);
    auto& vcf = writer.module (vcfId, ModuleType::vcf);
    vcf.parameters[0] = cutoffFor (k);
    auto& sequencer = writer.module (sequencerId, ModuleType::matrixSequencer);
    sequencer.parameters[0] = 1.0f; // running
    sequencer.bankIndex = 0;
    writer.module (outputId, ModuleType::audioOutput);
    writer.cable (1, vcfId, 0, outputId, 0);

    auto& bank = writer.snapshot.banks[0];
    makeBlankEngineBank (bank);
    bank.recordOn = 1;
    markPattern (bank.patterns[markedPattern], k);
    writer.snapshot.bankCount = 1;

    auto& control = writer.snapshot.hostControls[0];
    control.module = vcfId;
    control.type = ModuleType::vcf;
    control.parameter = 1;
    control.bindingGeneration = 1;
}
} // namespace

TEST (EngineThreads, ARunningEngineTakesTheMessageThreadsChangesInTheirOrder)
{
    auto engine = std::make_unique<RackEngine>();
    engine->prepare (48000.0);
    std::array<HostControlValue, engineHostControlCount> hostValues;
    writeRack (*engine, 0);
    engine->submitSnapshot (false);

    // The message thread counts the changes it has handed over; every block must play at least
    // the newest change handed over before the block began (nothing lost or left behind), and
    // never an older one than the block before it played (nothing applied out of order).
    std::atomic<int> handedOver{ 0 };
    std::atomic<bool> running{ true };
    std::atomic<int> blocks{ 0 };
    int missingCutoffs = 0, backwardCutoffs = 0, missingPatterns = 0, backwardPatterns = 0;
    std::thread audio (
        [&]
        {
            constexpr int blockSize = 64;
            std::array<float, blockSize> left{}, right{};
            const std::array<RackMidiEvent, 3> midi{ {
                { 0, 0, 60, 0.8f, 0 },  // note-on, recorded
                { 40, 1, 60, 0.0f, 0 }, // note-off finishes the recorded note
                { 50, 8, 0, 0.3f, 0 },  // bend
            } };
            float lastCutoff = 0.0f;
            int lastMark = 0;
            for (std::uint32_t block = 1; running.load(); ++block)
            {
                const int before = handedOver.load();
                engine->setHostTempo (120.0, true, block * 0.25, true);
                engine->processBlock (left.data(), right.data(), blockSize, midi, hostValues.data(), {}, nullptr,
                                      nullptr);
                engine->pushFeedback ({ block, 0, {}, {} });

                const int vcf = engine->findModuleSlot (vcfId);
                const int sequencer = engine->findModuleSlot (sequencerId);
                if (vcf >= 0 && sequencer >= 0)
                {
                    const float cutoff = engine->slots[(size_t) vcf].parameters[0];
                    missingCutoffs += cutoff < cutoffFor (before) ? 1 : 0;
                    backwardCutoffs += cutoff < lastCutoff ? 1 : 0;
                    lastCutoff = cutoff;
                    const auto bankIndex = engine->slots[(size_t) sequencer].sequencerBankIndex;
                    const int mark = patternMark (engine->banks[bankIndex].patterns[markedPattern]);
                    missingPatterns += mark < before ? 1 : 0;
                    backwardPatterns += mark < lastMark ? 1 : 0;
                    lastMark = mark;
                }
                else
                {
                    ++missingCutoffs;
                }
                ++blocks;
            }
        });

    std::atomic<bool> hosting{ true };
    std::thread host (
        [&]
        {
            for (std::uint64_t generation = 1; hosting.load(); ++generation)
            {
                const auto value = (float) (generation % 100) * 0.01f;
                hostValues[0].valueWord.store ((generation << 32) | std::bit_cast<std::uint32_t> (value));
                std::this_thread::yield();
            }
        });

    // Change 2r is a command and a pattern update; change 2r + 1 is either a publication (every
    // other round, kept or not) or another command and pattern update. A publication is written
    // before change 2r is sent and handed over after it, so that both often wait for one block.
    constexpr int rounds = 200;
    const auto sendChange = [&] (int k)
    {
        engine->pushCommand (EngineCommand::setParameter (vcfId, 0, cutoffFor (k)));
        SequencerPatternUpdate update;
        update.moduleId = sequencerId;
        update.pattern = markedPattern;
        markPattern (update.patternData, k);
        engine->pushSequencerPattern (update);
    };
    std::uint32_t lastFeedback = 0;
    int backwardFeedback = 0, recordedSteps = 0, strayRecordedSteps = 0, unreadableOutputs = 0;
    for (int round = 1; round <= rounds; ++round)
    {
        const bool publication = round % 2 == 0;
        if (publication)
            writeRack (*engine, 2 * round + 1);
        sendChange (2 * round);
        if (publication)
            engine->submitSnapshot (round % 4 == 0);
        else
            sendChange (2 * round + 1);
        handedOver = 2 * round + 1;

        ParameterFeedback feedback;
        while (engine->popFeedback (feedback))
        {
            backwardFeedback += feedback.moduleId <= lastFeedback ? 1 : 0;
            lastFeedback = feedback.moduleId;
        }
        RecordedStep step;
        while (engine->popRecordedStep (step))
        {
            ++recordedSteps;
            strayRecordedSteps += step.moduleId != sequencerId ? 1 : 0;
        }
        for (auto id : { vcfId, sequencerId, outputId })
        {
            unreadableOutputs += std::isfinite (engine->readOutput (id, 0).volts) ? 0 : 1;
            engine->readPortMeter (id, 0);
            engine->readSequencerTrackStep (id, 0);
        }
        engine->readFilterDisplay (vcfId);

        // Some rounds wait for a block, so that some changes meet in one block and some do not.
        if (round % 3 != 0)
            for (const int seen = blocks.load(); blocks.load() == seen;)
                std::this_thread::yield();
    }

    running = false;
    audio.join();
    hosting = false;
    host.join();

    EXPECT_EQ (missingCutoffs, 0);
    EXPECT_EQ (backwardCutoffs, 0);
    EXPECT_EQ (missingPatterns, 0);
    EXPECT_EQ (backwardPatterns, 0);
    EXPECT_EQ (backwardFeedback, 0);
    EXPECT_GT (lastFeedback, 0u);
    EXPECT_GT (recordedSteps, 0);
    EXPECT_EQ (strayRecordedSteps, 0);
    EXPECT_EQ (unreadableOutputs, 0);
}
