// A host switches the project from a rack that holds ten stereo files at the frame limit (11,520,000
// frames each, 922 MB of decoded audio, every page resident) to a rack without samples: the host's
// setState call alone, on its own thread (wall time as the benchmark's time, thread CPU time as a
// counter), and how long after the call started the last of that audio was freed, with the audio
// never started, stopped after playing (a suspended host) or running on a thread of its own.
#include "ThreadClock.h"

#include "core/OrvekProcessor.h"
#include "core/PatchStream.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace juce
{
// JUCE's own step of its message loop (modal loops are off in this build).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

using namespace vemla::orvek;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int fileCount = 10;

// Counts the live assets and notes when the last one was freed, on whichever thread that was.
struct FreedAudio
{
    std::atomic<int> live{ 0 };
    std::atomic<Clock::rep> lastFreed{ 0 };
};

SharedSampleAsset makeLongStereoAsset (FreedAudio& freed)
{
    auto* asset = new DecodedSampleAsset();
    asset->buffer.setSize (2, (int) maxDecodedSampleFrames);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (asset->buffer.getWritePointer (channel), 0.25f,
                                           (int) maxDecodedSampleFrames);
    asset->sampleRate = 48000.0;
    ++freed.live;
    return SharedSampleAsset (asset,
                              [&freed] (const DecodedSampleAsset* a)
                              {
                                  delete a;
                                  freed.lastFreed = Clock::now().time_since_epoch().count();
                                  --freed.live;
                              });
}

class HostAudioThread
{
public:
    explicit HostAudioThread (OrvekProcessor& p) : processor (p), thread ([this] { run(); }) {}
    ~HostAudioThread()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        while (running.load())
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (10)); // about real time
        }
    }

    OrvekProcessor& processor;
    std::atomic<bool> running{ true };
    std::thread thread;
};

void pumpMessagesUntil (const std::function<bool()>& done)
{
    while (! done())
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

enum HostAudio
{
    neverStarted,
    stoppedAfterPlaying,
    running,
};
} // namespace

static void setStateOverLargeSamples (benchmark::State& state)
{
    const auto audio = (HostAudio) state.range (0);
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int blockSize = 512;

    auto samplesRack = RackStore().copyState();
    std::uint32_t players[2] = {};
    for (auto& id : players)
    {
        id = samplesRack.nextModuleId++;
        addDefaultPatchModule (samplesRack, id, ModuleType::clipCell, 0, 4 + (int) (&id - players));
    }
    const auto withoutSamples = writePatchStream (RackStore().copyState());

    double threadMs = 0.0, freedMs = 0.0;
    for (auto _ : state)
    {
        auto processor = std::make_unique<OrvekProcessor>();
        processor->setRateAndBufferSizeDetails (48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
        processor->applyRackState (samplesRack, false, false);

        FreedAudio freed;
        for (int i = 0; i < fileCount; ++i)
            processor->publishSampleAsset (players[i / numSampleSlots], i % numSampleSlots,
                                           makeLongStereoAsset (freed));

        std::unique_ptr<HostAudioThread> audioThread;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        if (audio == running)
            audioThread = std::make_unique<HostAudioThread> (*processor);
        else if (audio == stoppedAfterPlaying)
            for (int block = 0; block < 4; ++block)
                processor->processBlock (buffer, midi);
        // Every hand-over done: the rack plays the ten files.
        pumpMessagesUntil ([&] { return ! processor->sampleHandOver.isRunning(); });

        const auto start = Clock::now();
        const auto threadStart = bench::threadNanoseconds();
        processor->setStateInformation (withoutSamples.getData(), (int) withoutSamples.getSize());
        const auto threadEnd = bench::threadNanoseconds();
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());

        pumpMessagesUntil ([&] { return freed.live.load() == 0; });
        threadMs += (threadEnd - threadStart) * 1e-6;
        freedMs += std::chrono::duration<double, std::milli> (Clock::duration (freed.lastFreed.load()) -
                                                              start.time_since_epoch())
                       .count();

        audioThread.reset();
        processor.reset();
    }
    state.counters["setState_thread_ms"] = benchmark::Counter (threadMs, benchmark::Counter::kAvgIterations);
    state.counters["freed_after_ms"] = benchmark::Counter (freedMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK (setStateOverLargeSamples)
    ->ArgName ("audio_never_started_stopped_running")
    ->DenseRange (neverStarted, running)
    ->UseManualTime()
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond);
