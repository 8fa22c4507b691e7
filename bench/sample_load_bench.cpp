// A whole sample load, as the decode thread makes it, against JUCE's own reader doing the same
// job: 200 s of stereo 48 kHz audio (16- and 24-bit FLAC and WAV, Ogg Vorbis, 16-bit AIFF) read
// into one buffer (the decoder's WAV and AIFF through its view of the format and audio chunks), and
// the SHA-256 of the file. Each iteration runs both loads one after the other; the counters are the
// thread CPU time of each, their ratio, and the resident memory each load added at its peak.

#include "BenchToneFile.h"
#include "ThreadClock.h"

#include "../tests/support/ResidentMemory.h"
#include "core/SampleDecoding.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

using namespace vemla::orvek;
using vemla::orvek::bench::threadNanoseconds;
using vemla::orvek::testing::ResidentMemory;

namespace
{
constexpr double loadRate = 48000.0;
constexpr int loadFrames = 200 * 48000;

// Written once, 200 s of stereo.
const juce::File& loadFile (const char* name, int bits)
{
    static std::map<std::string, juce::File> files;
    auto& file = files[name];
    if (file == juce::File())
    {
        file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("orvek-sample-load-bench")
                   .getChildFile (name);
        if (! file.existsAsFile())
        {
            file.getParentDirectory().createDirectory();
            bench::writeToneFile (file, 2, loadFrames, loadRate, bits, 3);
        }
    }
    return file;
}

// The same job through JUCE's reader: the whole stream into one buffer, and the file's digest.
// Both loads are kept out of line so that callgrind can count each alone
// (--toggle-collect='*loadThroughJuce*', '*loadAsTheDecodeThreadDoes*').
[[gnu::noinline]] std::int64_t loadThroughJuce (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    const auto digest = juce::SHA256 (file).toHexString();
    benchmark::DoNotOptimize (digest);
    return audio.getNumSamples();
}

[[gnu::noinline]] std::int64_t loadAsTheDecodeThreadDoes (const juce::File& file, SampleMemoryBudget& budget)
{
    const auto result = decodeSampleFile (file, [&budget] (std::int64_t bytes) { return budget.reserve (bytes); });
    return result.succeeded() ? result.asset->buffer.getNumSamples() : -1;
}

void sampleLoad (benchmark::State& state, const char* name, int bits)
{
    const auto& file = loadFile (name, bits);
    SampleMemoryBudget budget;
    double ownNs = 0.0, juceNs = 0.0;
    std::int64_t ownPeak = 0, jucePeak = 0;
    for (auto _ : state)
    {
        ResidentMemory::resetPeak();
        auto before = ResidentMemory::now();
        auto start = threadNanoseconds();
        const auto ownFrames = loadAsTheDecodeThreadDoes (file, budget);
        ownNs += threadNanoseconds() - start;
        ownPeak = std::max (ownPeak, ResidentMemory::peak() - before);

        ResidentMemory::resetPeak();
        before = ResidentMemory::now();
        start = threadNanoseconds();
        const auto juceFrames = loadThroughJuce (file);
        juceNs += threadNanoseconds() - start;
        jucePeak = std::max (jucePeak, ResidentMemory::peak() - before);

        if (ownFrames != loadFrames || juceFrames != loadFrames)
            state.SkipWithError ("a load did not give the whole file");
    }
    const auto runs = (double) state.iterations();
    state.counters["own_ms"] = ownNs / runs / 1e6;
    state.counters["juce_ms"] = juceNs / runs / 1e6;
    state.counters["ratio"] = ownNs / juceNs;
    state.counters["audio_MB"] = loadFrames * 2 * 4 / 1e6;
    state.counters["own_peak_MB"] = (double) ownPeak / 1e6;
    state.counters["juce_peak_MB"] = (double) jucePeak / 1e6;
}
} // namespace

BENCHMARK_CAPTURE (sampleLoad, flac16, "load16.flac", 16)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (sampleLoad, flac24, "load24.flac", 24)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (sampleLoad, ogg, "load.ogg", 16)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (sampleLoad, wav16, "load16.wav", 16)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (sampleLoad, wav24, "load24.wav", 24)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (sampleLoad, aiff16, "load16.aiff", 16)->Iterations (5)->Unit (benchmark::kMillisecond);
