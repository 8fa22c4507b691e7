#pragma once
// A host's audio thread for the processor tests: renders blocks on a thread of its own until stopped.

#include "core/OrvekProcessor.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>

namespace vemla::orvek::testing
{

// Renders blocks of 256 samples on a thread of its own until stopped, with a 440 Hz sine at both
// inputs and a note played in every block.
class AudioThread
{
public:
    explicit AudioThread (OrvekProcessor& p) : processor (p), thread ([this] { run(); }) {}

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // Waits until the thread has rendered this many more blocks.
    void waitForBlocks (int count) const
    {
        const auto target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

    bool outputWasFinite() const { return finite.load(); }

private:
    void run()
    {
        constexpr int blockSize = 256;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::int64_t position = 0;
        while (running.load())
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sine =
                    0.5f * (float) std::sin (2.0 * std::numbers::pi * 440.0 * (double) (position + i) / 48000.0);
                buffer.setSample (0, i, sine);
                buffer.setSample (1, i, sine);
            }
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100), 10);
            midi.addEvent (juce::MidiMessage::noteOff (1, 50), 200);
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;
            position += blockSize;
            ++blocks;
        }
    }

    OrvekProcessor& processor;
    std::atomic<bool> running{ true };
    std::atomic<int> blocks{ 0 };
    std::atomic<bool> finite{ true };
    std::thread thread;
};

} // namespace vemla::orvek::testing
