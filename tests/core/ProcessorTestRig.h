#pragma once
// An in-process processor for the processor tests: message machinery, a bus layout, a prepared
// rate, racks installed the way a loaded patch is, and blocks rendered with MIDI at absolute times.

#include "core/OrvekProcessor.h"
#include "core/PatchFileContainer.h"
#include "core/PatchStream.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace juce
{
// JUCE's own step of its message loop (modal loops are off in this build).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vemla::orvek::testing
{

struct TimedMidi
{
    std::int64_t sample;
    juce::MidiMessage message;
};

// The decoded sample audio a rig's processor may hold, lowered so that small files fill it.
struct SampleMemoryLimit
{
    std::int64_t bytes;
};

struct ProcessorRig
{
    explicit ProcessorRig (int inputChannels = 2, int outputChannels = 2, double rate = 48000.0, int blockSize = 512)
    {
        setUp (inputChannels, outputChannels, rate, blockSize);
    }

    explicit ProcessorRig (SampleMemoryLimit limit) : processor (std::make_unique<OrvekProcessor> (limit.bytes))
    {
        setUp (2, 2, 48000.0, 512);
    }

    void setUp (int inputChannels, int outputChannels, double rate, int blockSize)
    {
        auto setFor = [] (int channels) {
            return channels <= 0 ? juce::AudioChannelSet::disabled()
                                 : juce::AudioChannelSet::canonicalChannelSet (channels);
        };
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (setFor (inputChannels));
        layout.outputBuses.add (setFor (outputChannels));
        layoutAccepted = processor->setBusesLayout (layout);
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
    }

    // Installs a rack as a new document.
    void install (RackState rack)
    {
        processor->rackStore.replaceState (std::move (rack), RackStore::Replace::newDocument);
        processor->rebuildHostControls (nullptr, false);
        processor->publishRackToEngine (false, nullptr, 0);
    }

    // Renders the output channels; input channel c sample i comes from input (c, i) when given.
    juce::AudioBuffer<float> render (std::int64_t totalSamples, int blockSize, const std::vector<TimedMidi>& midi = {},
                                     std::function<float (int, std::int64_t)> input = {})
    {
        const int numIn = processor->getTotalNumInputChannels();
        const int numOut = processor->getTotalNumOutputChannels();
        juce::AudioBuffer<float> output (numOut, (int) totalSamples);
        juce::AudioBuffer<float> block (juce::jmax (numIn, numOut), blockSize);
        juce::MidiBuffer midiBlock;
        size_t next = 0;
        for (std::int64_t start = 0; start < totalSamples; start += blockSize)
        {
            const int n = (int) std::min<std::int64_t> (blockSize, totalSamples - start);
            block.setSize (block.getNumChannels(), n, false, false, true);
            block.clear();
            if (input)
                for (int c = 0; c < numIn; ++c)
                    for (int i = 0; i < n; ++i)
                        block.setSample (c, i, input (c, start + i));
            midiBlock.clear();
            while (next < midi.size() && midi[next].sample < start + n)
            {
                midiBlock.addEvent (midi[next].message, (int) (midi[next].sample - start));
                ++next;
            }
            processor->processBlock (block, midiBlock);
            for (int c = 0; c < numOut; ++c)
                output.copyFrom (c, (int) start, block, c, 0, n);
        }
        return output;
    }

    // Lets JUCE deliver messages (timers, asynchronous updates) for a while.
    static void pumpMessages (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (2);
    }

    // Lets JUCE deliver messages until done() holds; false when it still does not after ten seconds.
    static bool pumpMessagesUntil (const std::function<bool()>& done)
    {
        const auto end = juce::Time::getMillisecondCounter() + 10000u;
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return false;
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (2);
        }
        return true;
    }

    float engineParameter (std::uint32_t moduleId, int parameter) const
    {
        const int slot = processor->engine->findModuleSlot (moduleId);
        return slot < 0 ? -1.0f : processor->engine->slots[(size_t) slot].parameters[(size_t) parameter];
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<OrvekProcessor> processor = std::make_unique<OrvekProcessor>();
    bool layoutAccepted = false;
};

// The rack saved as a patch file and loaded by the user, as the PATCH menu does: a new document
// with one undo step. The error text; empty on success.
inline juce::String loadAsPatchFile (OrvekProcessor& processor, const RackState& rack, const juce::File& file)
{
    if (const auto error = writePatchFileContainer (file, writePatchStream (rack)); error.isNotEmpty())
        return error;
    return processor.loadPatchFile (file);
}

// The state bytes a host keeps for a processor holding this rack.
inline juce::MemoryBlock savedStateOf (RackState rack)
{
    ProcessorRig saved;
    saved.install (std::move (rack));
    juce::MemoryBlock state;
    saved.processor->getStateInformation (state);
    return state;
}

// Sets a rack on the processor as a host sets a saved state: through the state's bytes, while
// an editor may still show the rack from before.
inline void setStateAsHost (OrvekProcessor& processor, RackState rack)
{
    const auto state = savedStateOf (std::move (rack));
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

inline std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    return { buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples() };
}

} // namespace vemla::orvek::testing
