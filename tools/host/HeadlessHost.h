#pragma once
// A headless VST3 host: loads a plug-in binary the way a host does, describes it, drives its
// parameters, MIDI and transport, renders audio and moves its state in and out of files.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vemla::orvek::host
{

struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::String error; // empty on success
};

// Loads the instrument in a ".vst3" bundle (or the binary inside one) at the given rate and block size.
LoadedPlugin loadPlugin (const juce::String& path, double sampleRate, int blockSize);

// Identity, buses, automatable parameters and programs, one fact per line.
juce::String describePlugin (juce::AudioPluginInstance& plugin, const juce::PluginDescription& description);

// Sets an automatable parameter found by its id or name to a normalised value; false when absent.
bool setParameterNormalised (juce::AudioPluginInstance& plugin, const juce::String& idOrName, float value);

struct RenderOptions
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    double seconds = 2.0;
    int inputChannels = 2; // 0 disables the input bus
    int outputChannels = 2;
    bool withPlayHead = true; // false: the plug-in sees no play head at all
    double bpm = 120.0;
    bool playing = false;
    std::function<float (int channel, juce::int64 sample)> input; // host input; silence when empty
};

// Renders the plug-in with the given MIDI (time stamps in seconds). Returns the output channels.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::MidiMessageSequence& midi,
                                 const RenderOptions& options);

// Applies the options' bus layout; false when the plug-in refuses it.
bool applyLayout (juce::AudioPluginInstance& plugin, int inputChannels, int outputChannels);

juce::String writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);
juce::String saveState (juce::AudioPluginInstance& plugin, const juce::File& file);

// Restores a state saved by saveState, or a plug-in's own state bytes (such as the racks
// orvek-rtcheck-racks writes), which are handed to the plug-in's component as they are.
juce::String loadState (juce::AudioPluginInstance& plugin, const juce::File& file);

// The record saveState writes around a plug-in's own state bytes: JUCE's VST3 host keeps the
// component's state, base64-encoded, in a small XML document.
juce::MemoryBlock hostStateAround (const juce::MemoryBlock& pluginBytes);

} // namespace vemla::orvek::host
