// How long a host's setStateInformation, called on a thread of its own, waits for the editor's
// edits: a full rack (64 modules, 256 cables) restored over and over while the message thread
// runs the heaviest edits in a loop (Auto Patch, a Lab variation, a knob's edit with its undo step,
// undo) or none. The call's wall time, median and longest, in one run for both.
#include "core/OrvekProcessor.h"

#include "../tests/support/WiringRacks.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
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
