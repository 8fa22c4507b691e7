// Host hooks of the processor that JUCE's VST3 host cannot see (one program is not listed through it).
#include "core/OrvekProcessor.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;

TEST (ProcessorIdentity, OneProgramNamedCurrentRack)
{
    // Declared before the processor so that it is destroyed after it; JUCE objects need the
    // initialiser for their whole life.
    juce::ScopedJuceInitialiser_GUI juce;
    OrvekProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Current Rack");
    EXPECT_EQ (processor.getProgramName (1), "");
    // An index beyond the one program is ignored, so the current one stays 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getName(), "Vemla Modular Orvek");
    // An infinite tail tells the host that sound may go on without input, as a rack can play by
    // itself.
    EXPECT_TRUE (std::isinf (processor.getTailLengthSeconds()));
}

TEST (ProcessorIdentity, BusLayouts)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OrvekProcessor processor;
    const auto disabled = juce::AudioChannelSet::disabled(), mono = juce::AudioChannelSet::mono(),
               stereo = juce::AudioChannelSet::stereo(), quad = juce::AudioChannelSet::quadraphonic();
    struct Case { juce::AudioChannelSet in, out; bool supported; };
    // The output must be mono or stereo, while the input may also be disabled. Two cases fail on
    // the output, disabled and quad, and one on a quad input.
    const Case cases[] = {
        { stereo, stereo, true }, { mono, stereo, true }, { disabled, stereo, true }, { stereo, mono, true },
        { disabled, mono, true }, { stereo, disabled, false }, { quad, stereo, false }, { stereo, quad, false },
    };
    for (auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // One bus in each direction; a disabled set still takes its place in the list.
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}
