// The audio callback: one host block becomes one engine block, or several when it brings more
// messages than the engine's event list holds; a bypassed block leaves the engine alone. Takes no
// lock, allocates nothing.

#include "core/OrvekProcessor.h"

#include <algorithm>
#include <utility>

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

    // The first call after a bypass: the controller messages it kept wait for the next block with
    // samples, after the all-notes-off that ends the bypass and before anything sent since.
    if (std::exchange (resting, false))
        heldMidi.hold (bypassedControllers.takeInOrder());

    // A block without samples leaves a panic request, and the end of what a bypass cut off, for
    // the next one. Either opens the block with an all-notes-off.
    const bool panic = numSamples > 0 && (panicRequested.exchange (false) | std::exchange (notesEndedByBypass, false));

    float* outputLeft = outputChannels >= 1 ? buffer.getWritePointer (0) : nullptr;
    float* outputRight = outputChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    const int viewCount = sampleAssets.buildSampleSlotViews (sampleSlotViews);
    const auto views = std::span<const SampleSlotView> (sampleSlotViews.data(), (size_t) viewCount);
    if (sampleAssets.takeEntriesFreedUnseen())
        engine->forgetSamplesWithoutViews (views);

    // Each stretch takes as many messages as the list holds; the engine renders the same samples
    // whatever the lengths of its blocks, so the stretches sound as one block would. A block
    // without samples is one empty stretch: the engine takes the host's changes and its time
    // stands still.
    const auto at = [] (auto* channel, int offset) { return channel != nullptr ? channel + offset : nullptr; };
    auto next = midi.cbegin();
    int start = 0;
    do
    {
        const auto piece = convertBlockMidi (next, midi.cend(), start, numSamples, panic && start == 0,
                                             heldMidi.pending(), midiEvents);
        engine->processBlock (at (outputLeft, start), at (outputRight, start), piece.endSample - start,
                              std::span<const RackMidiEvent> (midiEvents.data(), (size_t) piece.eventCount),
                              hostControlValues.data(),
                              views,
                              at (inputLeft, start), at (inputRight, start));
        heldMidi.consume (piece.heldTaken);
        start = piece.endSample;
        next = piece.next;
    } while (start < numSamples);

    // What the last sample could not take (all of a block without samples) opens the next block.
    heldMidi.keepRest (next, midi.cend());

    // The engine read its sample audio within the block; between blocks released audio may go.
    sampleAssets.endAudioBlock();

    // Channels past the outputs carried only input.
    if (! buffer.hasBeenCleared())
        for (int channel = outputChannels; channel < numChannels; ++channel)
            buffer.clear (channel, 0, numSamples);
}

void OrvekProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The rack rests: the engine is not called, so its time, clocks and sequencers stand still,
    // and the notes sent meanwhile go unplayed. What the rack played before the bypass ends: the
    // notes still held from then go, and its voices take an all-notes-off at the first sample it
    // plays again, before anything sent after the bypass. No note sounds after a bypass unless the
    // host starts it after the bypass.
    notesEndedByBypass = true;

    // Hosts send a controller's value once, so what the controllers say meanwhile is kept, in the
    // order it comes: the held messages, a panic or reset asked for since (as the all-notes-off it
    // would have been), then this call's.
    if (! std::exchange (resting, true))
        bypassedControllers.begin (engine->midi);
    if (panicRequested.exchange (false))
        bypassedControllers.keepAllNotesOff();
    for (const auto& event : heldMidi.pending())
        bypassedControllers.keep (event);
    heldMidi.forget();
    for (const auto metadata : midi)
    {
        RackMidiEvent event;
        if (convertMidiMessage (metadata.data, metadata.numBytes, 0, event))
            bypassedControllers.keep (event);
    }

    // The main input passes through, a mono one to both sides as the rack takes it, and the other
    // channels are silent. A call without samples (a parameter flush) comes with no channels at
    // all and touches none.
    const int numSamples = buffer.getNumSamples();
    if (numSamples > 0 && ! buffer.hasBeenCleared())
    {
        int passed = getMainBusNumInputChannels();
        if (passed == 1 && getMainBusNumOutputChannels() >= 2)
        {
            buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
            passed = 2;
        }
        for (int channel = passed; channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, 0, numSamples);
    }
}

} // namespace vemla::orvek
