// The whole audio callback of the plug-in: the default patch holding 16 notes, blocks of 512
// samples, MIDI conversion and sample views included.
#include "core/OrvekProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

using namespace vemla::orvek;

// Sends the note-ons in one untimed block, then times blocks with an empty MIDI buffer; no
// note-off follows, so the keys stay down.
static void processorDefaultPatch16Notes (benchmark::State& state)
{
    // Declared before the processor, so JUCE's message manager outlives it.
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int blockSize = 512;
    OrvekProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer notes, none;
    // Keys 48 to 63 at sample offsets 0 to 15, all inside the first block.
    for (int note = 0; note < 16; ++note)
        notes.addEvent (juce::MidiMessage::noteOn (1, 48 + note, (juce::uint8) 100), note);
    buffer.clear();
    processor.processBlock (buffer, notes);

    for (auto _ : state)
    {
        // The buffer is both input and output, so the last block's output would otherwise be fed
        // back in.
        buffer.clear();
        processor.processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // Inverted rate, in seconds per sample: a 51.2 µs block gives 100 ns.
    state.counters["ns_per_sample"] =
        benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (processorDefaultPatch16Notes)->Unit (benchmark::kMicrosecond);
