#pragma once
// The rack's own host parameters of a loaded plug-in instance.

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vemla::orvek::testing
{

// The automatable parameters in host order, less the "Bypass" the VST3 wrapper adds of its own.
inline std::vector<juce::AudioProcessorParameter*> rackControls (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* parameter : plugin.getParameters())
        if (parameter->isAutomatable() && parameter != plugin.getBypassParameter())
            result.push_back (parameter);
    return result;
}

} // namespace vemla::orvek::testing
