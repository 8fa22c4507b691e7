// The audio callback: one host block becomes one engine block. Takes no lock, allocates nothing.

#include "core/OrvekProcessor.h"

#include <algorithm>

namespace vemla::orvek
{

void OrvekProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Flush-to-zero and denormals-are-zero for the block; the saved mode returns at the end.
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int inputChannels = std::min (getTotalNumInputChannels(), numChannels);
    const int outputChannels = std::min (getTotalNumOutputChannels(), numChannels);

    // A mono input feeds both sides. The inputs may share memory with the outputs: the engine
    // reads a sample's input before it writes that sample's output.
    const float* inputLeft = inputChannels >= 1 ? buffer.getReadPointer (0) : nullptr;
    const float* inputRight = inputChannels >= 2 ? buffer.getReadPointer (1) : inputLeft;

    const auto transport = readHostTransport (getPlayHead());
    engine->setHostTempo (transport.bpm, transport.playing, transport.positionQuarterNotes, transport.positionValid);

    // A block without samples leaves a panic request for the next one.
    const bool panic = numSamples > 0 && panicRequested.exchange (false);
    const int eventCount = convertBlockMidi (midi, numSamples, panic, midiEvents);

    float* outputLeft = outputChannels >= 1 ? buffer.getWritePointer (0) : nullptr;
    float* outputRight = outputChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    const int viewCount = sampleAssets.buildSampleSlotViews (sampleSlotViews);

    engine->processBlock (
        outputLeft, outputRight, numSamples, std::span<const RackMidiEvent> (midiEvents.data(), (size_t) eventCount),
        hostControlValues.data(), std::span<const SampleSlotView> (sampleSlotViews.data(), (size_t) viewCount),
        inputLeft, inputRight);
    // The engine read its sample audio within the block; between blocks released audio may go.
    sampleAssets.endAudioBlock();

    // Channels past the outputs carried only input.
    if (! buffer.hasBeenCleared())
        for (int channel = outputChannels; channel < numChannels; ++channel)
            buffer.clear (channel, 0, numSamples);
}

} // namespace vemla::orvek
