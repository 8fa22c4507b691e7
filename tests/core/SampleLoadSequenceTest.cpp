// Seeded sequences of what a user and a host do with sample files, on the message thread while the
// decode thread reads the files and the audio thread plays: picks into several slots of two
// players (some of files that fail: missing, random bytes, a truncated FLAC), knob turns, UNDO,
// REDO, a player removed, patch files saved and opened, NEW, host state saved and restored. A
// model rack follows the same steps with every request landing or failing the moment it is asked;
// whenever the decode thread is idle, and along the whole history at the end, every slot must hold
// what the model's does. scripts/sanitize runs these under ThreadSanitizer.

#include "core/ModelHistory.h"
#include "core/ProcessorAudioThread.h"
#include "core/SampleHistoryBench.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <random>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t clip = samplerClip, vco = samplerVco, hits = 4;
constexpr int slotsUsed = 2; // of each player: few, so that picks meet in a slot

// The racks as the model sees them: each player's slots by the file they hold (empty for none).
struct ModelRack
{
    std::map<std::uint32_t, std::array<juce::String, numSampleSlots>> players;
};

class Sequence
{
public:
    explicit Sequence (std::uint32_t seed) : random (seed)
    {
        auto rack = samplerRack();
        addDefaultPatchModule (rack, hits, ModuleType::hitConstellation, 2, 2);
        rack.nextModuleId = hits + 1;
        b.rig.install (std::move (rack));
        model.players[clip] = {};
        model.players[hits] = {};

        for (int i = 0; i < 6; ++i)
            addGoodFile (distinctSampleFile (b.folder, 10 + i));
        // Long enough that picks meet it still decoding.
        addGoodFile (writeSampleFile (b.folder.file ("long.flac"), makeNoisyTestAudio (2, 96000), 48000.0));

        failing.push_back (b.folder.file ("missing.wav"));
        failing.push_back (b.folder.file ("corrupt.wav"));
        std::vector<std::uint8_t> noise (4096);
        for (auto& byte : noise)
            byte = (std::uint8_t) pick (256);
        writeBytes (failing.back(), noise);
        failing.push_back (writeSampleFile (b.folder.file ("cut.flac"), makeNoisyTestAudio (2, 70001), 48000.0));
        auto bytes = readBytes (failing.back());
        bytes.resize (bytes.size() * 3 / 4);
        writeBytes (failing.back(), bytes);
    }

    OrvekProcessor& p() { return b.p(); }

    // One step, taken on the processor and on the model; its name for the failure report.
    std::string step()
    {
        const int kind = pick (100);
        if (kind < 46)
            return pickFile();
        if (kind < 56)
        {
            b.turnKnob ((float) pick (12));
            pushModelStep();
            return "a knob turned";
        }
        if (kind < 70)
        {
            p().undo();
            stepModel (true);
            return "UNDO";
        }
        if (kind < 80)
        {
            p().redo();
            stepModel (false);
            return "REDO";
        }
        if (kind < 83)
            return removeHits();
        if (kind < 88)
        {
            EXPECT_EQ (p().savePatchFile (patchFile), "");
            savedPatch = model;
            return "the patch saved";
        }
        if (kind < 91)
        {
            if (! savedPatch)
                return "nothing (no patch saved)";
            EXPECT_EQ (p().loadPatchFile (patchFile), "");
            pushModelStep();
            model = *savedPatch;
            return "the patch opened";
        }
        if (kind < 92)
            return newRack();
        if (kind < 97)
        {
            savedState.emplace();
            p().getStateInformation (*savedState);
            savedStateModel = model;
            return "the host state saved";
        }
        if (! savedState)
            return "nothing (no host state saved)";
        p().setStateInformation (savedState->getData(), (int) savedState->getSize());
        model = savedStateModel;
        history.clear();
        return "the host state restored";
    }

    // Once the decode thread is idle, every slot holds what the model's does.
    void expectSameSlots (const std::string& after)
    {
        ASSERT_TRUE (waitForDecodes (p().sampleAssets)) << "after " << after;
        const auto rack = p().rackStore.copyState();
        for (const auto id : { clip, hits })
        {
            const auto* placement = rack.findPlacement (id);
            const auto player = model.players.find (id);
            if (player == model.players.end())
            {
                EXPECT_TRUE (placement == nullptr || ! isSamplePlayerType (placement->type))
                    << "module " << id << " is a player after " << after;
                continue;
            }
            for (int slot = 0; slot < slotsUsed; ++slot)
            {
                const auto& expected = player->second[(size_t) slot];
                const auto* identity = expected.isEmpty() ? nullptr : &goodFiles.at (expected);
                EXPECT_TRUE (slotHolds (p(), id, slot, identity)) << "after " << after;
                ++comparisons;
            }
        }
    }

    // Every rack of the history, back to the oldest and forward again, as the model's.
    void expectSameHistory()
    {
        while (! history.undo.empty())
        {
            p().undo();
            stepModel (true);
            expectSameSlots ("UNDO through the history");
        }
        while (! history.redo.empty())
        {
            p().redo();
            stepModel (false);
            expectSameSlots ("REDO through the history");
        }
    }

    int comparisons = 0;

private:
    int pick (int count) { return std::uniform_int_distribution<int> (0, count - 1) (random); }

    void addGoodFile (const juce::File& file)
    {
        good.push_back (file);
        goodFiles.emplace (file.getFullPathName(), FileIdentity::of (file));
    }

    // A file picked as the editor picks it: its own undo step, kept when the request was made.
    std::string pickFile()
    {
        const auto module = pick (2) == 0 ? clip : hits;
        const int slot = pick (slotsUsed);
        const bool fails = pick (100) < 25;
        const auto file =
            fails ? failing[(size_t) pick ((int) failing.size())] : good[(size_t) pick ((int) good.size())];

        const bool asked = b.pick (module, slot, file, false);

        auto player = model.players.find (module);
        const bool modelAsks = player != model.players.end() && file.existsAsFile();
        EXPECT_EQ (asked, modelAsks) << "picking " << file.getFileName();
        if (modelAsks)
        {
            pushModelStep();
            if (! fails)
                model.players[module][(size_t) slot] = file.getFullPathName();
        }
        return "picked " + file.getFileName().toStdString() + " into slot " + std::to_string (slot) + " of module " +
               std::to_string (module);
    }

    std::string removeHits()
    {
        if (! model.players.contains (hits))
            return "nothing (no hit-constellation)";
        const auto edit = p().beginEdit();
        auto snapshot = p().makeUndoSnapshot();
        EXPECT_TRUE (p().removeModule (hits));
        p().pushUndoSnapshot (std::move (snapshot));
        pushModelStep();
        model.players.erase (hits);
        return "the hit-constellation removed";
    }

    std::string newRack()
    {
        p().startDefaultRack();
        pushModelStep();
        model = {};
        return "NEW";
    }

    void pushModelStep() { history.push (model); }
    void stepModel (bool backwards) { history.step (model, backwards); }

    std::mt19937 random;
    SampleHistoryBench b;
    const juce::File patchFile = b.folder.file ("sequence.vmopatch");
    std::vector<juce::File> good, failing;
    std::map<juce::String, FileIdentity> goodFiles;

    ModelRack model;
    ModelHistory<ModelRack> history;
    std::optional<ModelRack> savedPatch;
    std::optional<juce::MemoryBlock> savedState;
    ModelRack savedStateModel;
};
} // namespace

TEST (SampleLoadSequenceThreads, EverySlotEndsAsInARackWhereEachRequestLandsOrFailsAtOnce)
{
    constexpr int steps = 250, stepsBetweenChecks = 10;
    for (const std::uint32_t seed : { 9601u, 9602u, 9603u, 9604u, 9605u })
    {
        SCOPED_TRACE (::testing::Message() << "seed " << seed);
        Sequence sequence (seed);
        AudioThread audio (sequence.p());
        std::vector<std::string> taken;
        for (int i = 0; i < steps; ++i)
        {
            taken.push_back (sequence.step());
            if ((i + 1) % stepsBetweenChecks == 0)
                sequence.expectSameSlots (taken.back() + " (step " + std::to_string (i) + ")");
            if (::testing::Test::HasFailure())
                break;
        }
        if (! ::testing::Test::HasFailure())
            sequence.expectSameHistory();
        audio.stop();
        EXPECT_TRUE (audio.outputWasFinite());
        if (::testing::Test::HasFailure())
        {
            std::string steps;
            for (const auto& name : taken)
                steps += "\n  " + name;
            ADD_FAILURE() << "the steps taken:" << steps;
            break;
        }
        RecordProperty ("comparisons" + std::to_string (seed), sequence.comparisons);
    }
}
