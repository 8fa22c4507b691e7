// How long a host's setStateInformation, called on a thread of its own, waits for the editor's
// edits: a full rack (64 modules, 256 cables) restored over and over while the message thread
// runs the heaviest edits in a loop (Auto Patch, a Lab variation, a knob's edit with its undo step,
// undo) or none. The call's wall time, median and longest, in one run for both.
#include "core/OrvekProcessor.h"

#include "../tests/support/WiringRacks.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace vemla::orvek;

namespace
{
juce::MemoryBlock fullRackState()
{
    OrvekProcessor source;
    source.rackStore.replaceState (testing::makeRandomRack (20, maxRackModules, maxRackCables, true),
                                   RackStore::Replace::newDocument);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}
} // namespace

static void hostStateWhileTheEditorEdits (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const bool editing = state.range (0) != 0;
    OrvekProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    const auto saved = fullRackState();
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    std::atomic<bool> running{ true };
    // The longest of each edit, in milliseconds: what a state can wait for at most.
    std::array<double, 4> longestEdit{};
    const auto timed = [&longestEdit] (size_t kind, auto&& edit)
    {
        const auto start = std::chrono::steady_clock::now();
        edit();
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        longestEdit[kind] = std::max (longestEdit[kind], ms);
    };
    std::thread editor (
        [&]
        {
            std::uint64_t seed = 0;
            while (editing && running.load())
            {
                timed (0, [&] { processor.applyAutoPatch(); });
                ++seed;
                timed (1, [&] { processor.applyLabVariation ((LabVariationMode) (seed % 6), seed); });
                const auto rack = processor.rackStore.copyState();
                timed (
                    2,
                    [&]
                    {
                        if (rack.placements.empty())
                            return;
                        const auto edit = processor.beginEdit();
                        auto before = processor.makeUndoSnapshot();
                        if (processor.setModuleParameter (ShownModule::of (rack.placements[0], rack.document), 0, 0.5f))
                            processor.pushUndoSnapshot (std::move (before));
                    });
                timed (3, [&] { processor.undo(); });
            }
        });

    std::vector<double> waits;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        waits.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }
    running = false;
    editor.join();

    std::sort (waits.begin(), waits.end());
    state.counters["median_ms"] = waits[waits.size() / 2];
    state.counters["longest_ms"] = waits.back();
    if (editing)
    {
        state.counters["autoPatch_ms"] = longestEdit[0];
        state.counters["labVariation_ms"] = longestEdit[1];
        state.counters["knobEdit_ms"] = longestEdit[2];
        state.counters["undo_ms"] = longestEdit[3];
    }
}
BENCHMARK (hostStateWhileTheEditorEdits)->Arg (0)->Arg (1)->Iterations (200)->Unit (benchmark::kMillisecond);

// How long a sample load takes from its request to its ready slot while the editor edits a full
// rack back to back with edits that work from a copy of it (a workshop change, a Lab variation, a
// duplicate and its removal), or presses UNDO and REDO back to back over a step from before the
// load (four pairs after each request, ending on the REDO), or does nothing: the finished load
// waits for the edit in progress. Also counts the loads not kept whole, which must be none. A load
// that lands between an UNDO and its REDO is decoded again for the REDO.
static void sampleLoadWhileTheEditorEdits (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    enum Editing
    {
        none,
        fromCopies,
        undoAndRedo
    };
    const auto editing = (Editing) state.range (0);
    OrvekProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    auto rack = testing::makeRandomRack (20, maxRackModules - 2, maxRackCables, true);
    const auto clip = rack.nextModuleId++;
    addDefaultPatchModule (rack, clip, ModuleType::clipCell, maxRackColumns - 30, maxRackRows - 1);
    // The slot the loads go into is not one the variations change: they keep sample references.
    processor.applyRackState (std::move (rack), false, false);

    const auto folder = juce::File::createTempFile ("orvek-bench-loads");
    folder.createDirectory();
    std::vector<juce::File> files;
    for (int i = 0; i < 8; ++i)
    {
        auto file = folder.getChildFile ("take-" + juce::String (i) + ".wav");
        juce::AudioBuffer<float> audio (1, 48000);
        for (int n = 0; n < audio.getNumSamples(); ++n)
            audio.setSample (0, n, 0.25f * (float) std::sin (0.01 * (i + 1) * n));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        files.push_back (file);
    }

    if (editing == undoAndRedo)
    {
        // Steps to go back and forth over, all from before the first load.
        const auto edit = processor.beginEdit();
        processor.pushUndoCheckpoint();
        processor.setModuleParameter (clip, 0, 0.5f);
    }

    std::atomic<bool> running{ true }, toggling{ false }, editorIdle{ true };
    std::atomic<int> pairs{ 0 };
    std::thread editor (
        [&]
        {
            while (editing == undoAndRedo && running.load())
            {
                if (! toggling.load())
                {
                    editorIdle = true;
                    std::this_thread::sleep_for (std::chrono::microseconds (50));
                    continue;
                }
                editorIdle = false;
                processor.undo();
                processor.redo();
                ++pairs;
            }
            for (std::uint64_t round = 0; editing == fromCopies && running.load(); ++round)
            {
                auto workshop = processor.rackStore.copyState().workshop;
                workshop.scenes[1].name = "TAKE " + juce::String ((int) (round % 100));
                processor.applyWorkshopState (workshop);
                processor.applyLabVariation (LabVariationMode::subtleVariation, round);
                const auto live = processor.rackStore.copyState();
                for (const auto& placement : live.placements)
                {
                    const auto sameType = std::count_if (live.placements.begin(), live.placements.end(),
                                                         [&] (const auto& p) { return p.type == placement.type; });
                    if (placement.id == clip || sameType >= getMaxInstances (placement.type))
                        continue;
                    if (const auto copy = processor.duplicateModule (placement, {}, 0, 0, false))
                        processor.removeModule (*copy);
                    break;
                }
            }
        });

    std::vector<double> waits;
    int lost = 0, i = 0;
    for (auto _ : state)
    {
        const int slot = i % numSampleSlots;
        const auto& file = files[(size_t) (i++ % (int) files.size())];
        const auto isWhole = [&]
        {
            const auto edit = processor.beginEdit(); // read as one, between two edits
            const auto request = processor.sampleAssets.getSampleRequest (clip, slot);
            const auto live = processor.rackStore.copyState();
            const auto* placement = live.findPlacement (clip);
            SampleOverview overview;
            return request.has_value() && request->status == SampleLoadStatus::ready && placement != nullptr &&
                   placement->samples[(size_t) slot].location == file.getFullPathName() &&
                   processor.getSampleOverview (clip, slot, overview);
        };
        const auto start = std::chrono::steady_clock::now();
        processor.requestSampleLoad (clip, slot, file, false);
        if (editing == undoAndRedo)
        {
            const auto target = pairs.load() + 4;
            toggling = true;
            while (pairs.load() < target)
                std::this_thread::yield();
            toggling = false;
            while (! editorIdle.load())
                std::this_thread::yield();
        }
        for (;;)
        {
            const auto request = processor.sampleAssets.getSampleRequest (clip, slot);
            if (! request.has_value() || request->status != SampleLoadStatus::loading)
                break;
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        const bool whole = isWhole();
        waits.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        if (! whole)
            ++lost;
    }
    running = false;
    editor.join();
    folder.deleteRecursively();

    std::sort (waits.begin(), waits.end());
    state.counters["median_ms"] = waits[waits.size() / 2];
    state.counters["longest_ms"] = waits.back();
    state.counters["lost"] = lost;
}
BENCHMARK (sampleLoadWhileTheEditorEdits)->Arg (0)->Arg (1)->Arg (2)->Iterations (100)->Unit (benchmark::kMillisecond);
