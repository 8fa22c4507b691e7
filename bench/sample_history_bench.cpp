// Sample loads with the real decode thread while the user clicks through files and history:
// - lastPickLands/N: N files picked into one clip-cell slot, each after a knob turn (its undo step
//   first, as the editor takes it), back to back: how long the last pick takes from its request to
//   its ready slot, and how many files the decode thread read to the end (and began) meanwhile;
// - patchAfterPicks/20: the same 20 picks, then a patch file opened whose clip-cell names a file of
//   its own: how long that file takes to land;
// - historyReloads/S: S slots whose files have landed, each picked as its own undo step, then S
//   UNDOs and S REDOs back to back: how many decodes the REDOs make until every slot is whole again.
// The picks read 60 s stereo 48 kHz files (FLAC, or WAV with the argument 1), the history steps 1 s
// mono WAV files; each path is a hard link to one written file, so each counts as a file of its own.

#include "core/OrvekProcessor.h"
#include "core/PatchFileContainer.h"
#include "core/PatchStream.h"

#include "BenchToneFile.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

using namespace vemla::orvek;

namespace
{
using Clock = std::chrono::steady_clock;

juce::File benchFolder()
{
    auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvek-sample-history-bench");
    folder.createDirectory();
    return folder;
}

// Written once.
juce::File writeOnce (const juce::String& name, int channels, int seconds)
{
    const auto file = benchFolder().getChildFile (name);
    if (file.existsAsFile())
        return file;
    bench::writeToneFile (file, channels, seconds * 48000, 48000.0, 16, 5);
    return file;
}

// count paths of the one file, each a file of its own to the plug-in.
std::vector<juce::File> linksTo (const juce::File& original, const juce::String& prefix, int count)
{
    std::vector<juce::File> links;
    for (int i = 0; i < count; ++i)
    {
        const auto link = benchFolder().getChildFile (prefix + juce::String (i) + original.getFileExtension());
        if (! link.existsAsFile())
            std::filesystem::create_hard_link (original.getFullPathName().toStdString(),
                                               link.getFullPathName().toStdString());
        links.push_back (link);
    }
    return links;
}

struct Bench
{
    static constexpr std::uint32_t vco = 1, firstSampler = 2;

    explicit Bench (int samplers, ModuleType type)
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        processor.applyRackState (rackOf (samplers, type, {}), false, false);
    }

    static RackState rackOf (int samplers, ModuleType type, const juce::String& firstSlot)
    {
        RackState rack;
        rack.columns = 120;
        rack.rows = maxRackRows;
        addDefaultPatchModule (rack, vco, ModuleType::vco, 100, 0);
        for (int k = 0; k < samplers; ++k)
            addDefaultPatchModule (rack, firstSampler + (std::uint32_t) k, type, (k % 2) * 50, k / 2);
        rack.nextModuleId = firstSampler + (std::uint32_t) samplers;
        if (firstSlot.isNotEmpty())
            rack.findPlacement (firstSampler)->samples[0].location = firstSlot;
        return rack;
    }

    void turnKnob()
    {
        const auto edit = processor.beginEdit();
        processor.pushUndoCheckpoint();
        processor.setModuleParameter (vco, 0, (float) (++turns % 12));
    }

    bool isReady (std::uint32_t module, int slot, const juce::File& file)
    {
        const auto request = processor.sampleAssets.getSampleRequest (module, slot);
        const auto rack = processor.rackStore.copyState();
        const auto* placement = rack.findPlacement (module);
        return request.has_value() && request->status == SampleLoadStatus::ready && placement != nullptr &&
               placement->samples[(size_t) slot].location == file.getFullPathName();
    }

    // Seconds until the slot holds the file, ready.
    double secondsUntilReady (std::uint32_t module, int slot, const juce::File& file, Clock::time_point since)
    {
        while (! isReady (module, slot, file))
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        return std::chrono::duration<double> (Clock::now() - since).count();
    }

    // Decodes that read their file to the end, and those begun at all (some stopped at once).
    std::uint64_t decodesFinished()
    {
        const auto counts = processor.sampleAssets.getDecodeCounts();
        return counts.started - counts.stopped;
    }
    std::uint64_t decodesStarted() { return processor.sampleAssets.getDecodeCounts().started; }

    void waitUntilIdle()
    {
        while (processor.sampleAssets.getDecodePool()->getNumJobs() > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    juce::ScopedJuceInitialiser_GUI juce;
    OrvekProcessor processor;
    int turns = 0;
};

const juce::File& pickFile (bool wav)
{
    static const auto flac = writeOnce ("pick.flac", 2, 60);
    static const auto wave = writeOnce ("pick.wav", 2, 60);
    return wav ? wave : flac;
}

// The picks of one run, the last landing after the others were asked for.
void pickBackToBack (Bench& b, const std::vector<juce::File>& files, int picks)
{
    for (int i = 0; i < picks; ++i)
    {
        b.turnKnob();
        b.processor.requestSampleLoad (Bench::firstSampler, 0, files[(size_t) i], false);
    }
}

void reportPicks (benchmark::State& state, std::vector<double>& seconds, double decoded, double begun)
{
    std::sort (seconds.begin(), seconds.end());
    state.counters["lands_s_median"] = seconds[seconds.size() / 2];
    state.counters["lands_s_longest"] = seconds.back();
    state.counters["files_decoded"] = decoded / (double) state.iterations();
    state.counters["decodes_begun"] = begun / (double) state.iterations();
}
} // namespace

static void lastPickLands (benchmark::State& state)
{
    const int picks = (int) state.range (0);
    const bool wav = state.range (1) != 0;
    const auto files = linksTo (pickFile (wav), wav ? "pick-wav-" : "pick-", picks);
    std::vector<double> seconds;
    double decoded = 0, begun = 0;
    for (auto _ : state)
    {
        Bench b (1, ModuleType::clipCell);
        const auto before = b.decodesStarted();
        const auto finishedBefore = b.decodesFinished();
        pickBackToBack (b, files, picks - 1);
        b.turnKnob();
        const auto start = Clock::now();
        b.processor.requestSampleLoad (Bench::firstSampler, 0, files.back(), false);
        seconds.push_back (b.secondsUntilReady (Bench::firstSampler, 0, files.back(), start));
        begun += (double) (b.decodesStarted() - before);
        decoded += (double) (b.decodesFinished() - finishedBefore);
        b.waitUntilIdle();
    }
    reportPicks (state, seconds, decoded, begun);
}
BENCHMARK (lastPickLands)
    ->Args ({ 1, 0 })
    ->Args ({ 5, 0 })
    ->Args ({ 20, 0 })
    ->Args ({ 50, 0 })
    ->Args ({ 20, 1 })
    ->Args ({ 50, 1 })
    ->Iterations (3)
    ->Unit (benchmark::kSecond);

static void patchAfterPicks (benchmark::State& state)
{
    const int picks = (int) state.range (0);
    const auto files = linksTo (pickFile (false), "pick-", picks);
    const auto own = linksTo (pickFile (false), "patch-", 1).front();
    const auto patch = benchFolder().getChildFile ("after-picks.vmopatch");
    writePatchFileContainer (patch, writePatchStream (Bench::rackOf (1, ModuleType::clipCell, own.getFullPathName())));
    std::vector<double> seconds;
    double decoded = 0, begun = 0;
    for (auto _ : state)
    {
        Bench b (1, ModuleType::clipCell);
        const auto before = b.decodesStarted();
        const auto finishedBefore = b.decodesFinished();
        pickBackToBack (b, files, picks);
        const auto start = Clock::now();
        b.processor.loadPatchFile (patch);
        seconds.push_back (b.secondsUntilReady (Bench::firstSampler, 0, own, start));
        begun += (double) (b.decodesStarted() - before);
        decoded += (double) (b.decodesFinished() - finishedBefore);
        b.waitUntilIdle();
    }
    reportPicks (state, seconds, decoded, begun);
}
BENCHMARK (patchAfterPicks)->Arg (20)->Iterations (3)->Unit (benchmark::kSecond);

static void historyReloads (benchmark::State& state)
{
    const int slots = (int) state.range (0);
    const int samplers = (slots + numSampleSlots - 1) / numSampleSlots;
    const auto files = linksTo (writeOnce ("step.wav", 1, 1), "step-", slots);
    double decodes = 0, seconds = 0;
    for (auto _ : state)
    {
        Bench b (samplers, ModuleType::hitConstellation);
        const auto module = [] (int i) { return Bench::firstSampler + (std::uint32_t) (i / numSampleSlots); };
        for (int i = 0; i < slots; ++i)
        {
            b.turnKnob();
            b.processor.requestSampleLoad (module (i), i % numSampleSlots, files[(size_t) i], false);
            b.secondsUntilReady (module (i), i % numSampleSlots, files[(size_t) i], Clock::now());
        }
        const auto before = b.decodesStarted();
        const auto start = Clock::now();
        for (int i = 0; i < slots; ++i)
            b.processor.undo();
        for (int i = 0; i < slots; ++i)
            b.processor.redo();
        for (int i = 0; i < slots; ++i)
            b.secondsUntilReady (module (i), i % numSampleSlots, files[(size_t) i], start);
        seconds += std::chrono::duration<double> (Clock::now() - start).count();
        decodes += (double) (b.decodesStarted() - before);
        b.waitUntilIdle();
    }
    state.counters["decodes"] = decodes / (double) state.iterations();
    state.counters["whole_after_s"] = seconds / (double) state.iterations();
}
BENCHMARK (historyReloads)->Arg (16)->Arg (64)->Iterations (1)->Unit (benchmark::kSecond);
