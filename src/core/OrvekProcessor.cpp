#include "OrvekProcessor.h"

namespace vemla::orvek
{

OrvekProcessor::OrvekProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

OrvekProcessor::~OrvekProcessor() { cancelPendingUpdate(); }

bool OrvekProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    auto in = layouts.getMainInputChannelSet();
    auto out = layouts.getMainOutputChannelSet();
    const bool inputOk = in.isDisabled() || in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
    const bool outputOk = out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
    return inputOk && outputOk;
}

void OrvekProcessor::prepareToPlay (double, int) {}

void OrvekProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

void OrvekProcessor::getStateInformation (juce::MemoryBlock& destination) { destination.reset(); }

void OrvekProcessor::setStateInformation (const void*, int) {}

void OrvekProcessor::handleAsyncUpdate()
{
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

} // namespace vemla::orvek

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new vemla::orvek::OrvekProcessor(); }
