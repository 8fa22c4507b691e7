/*
 * Plays the part of a VST3 host without a window. loadPlugin turns a path into an instance the
 * caller owns, and the describing, parameter, layout, render and state functions work on that
 * instance. In render, data goes block by block: host input and the MIDI due are put into reused
 * buffers, the play head is moved, the plug-in processes in place and its channels are copied to
 * the result. saveState and loadState move the state through files, and hostStateAround lets
 * loadState accept bare component bytes as well.
 */
#include "HeadlessHost.h"

namespace vemla::orvek::host
{
namespace
{
// On Windows JUCE's scanner wants the binary inside the bundle rather than the bundle folder.
juce::String pluginFileFor (const juce::File& path)
{
#if JUCE_WINDOWS
    if (path.isDirectory())
    {
        // The binary carries the bundle's own name, as in
        // Synth.vst3/Contents/x86_64-win/Synth.vst3. When it is not there, the folder's path is
        // returned and the scan decides.
        auto inner = path.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (path.getFileName());
        if (inner.existsAsFile())
            return inner.getFullPathName();
    }
#endif
    return path.getFullPathName();
}

// A transport whose tempo and play flag stay fixed for one render while the sample position moves.
// It lives on render's stack, so the plug-in must not hold it once render returns.
class FixedPlayHead : public juce::AudioPlayHead
{
public:
    FixedPlayHead (double bpmIn, bool playingIn, double rate) : bpm (bpmIn), playing (playingIn), sampleRate (rate) {}

    void setSamplePosition (juce::int64 sample) { samplePosition = sample; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        info.setTimeInSamples (samplePosition);
        // Time follows from the sample count: sample 24000 at 48000 Hz is 0.5 s, which at 120 bpm
        // is quarter note 1.0. While stopped, the quarter-note position stays 0 although samples
        // and seconds advance.
        const double seconds = (double) samplePosition / sampleRate;
        info.setTimeInSeconds (seconds);
        info.setPpqPosition (playing ? seconds * bpm / 60.0 : 0.0);
        // A default TimeSignature is 4/4.
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature{});
        return info;
    }

private:
    double bpm;
    bool playing;
    double sampleRate;
    juce::int64 samplePosition = 0;
};

juce::String describeBus (const juce::AudioProcessor::Bus* bus)
{
    // There is no bus object at index 0 when the plug-in has none in that direction, such as an
    // instrument without an audio input.
    if (bus == nullptr)
        return "none";
    return "\"" + bus->getName() + "\" " + bus->getCurrentLayout().getDescription() +
           (bus->isEnabled() ? "" : " (disabled)");
}
} // namespace

// Each failure returns with error set and instance null, so callers can test the instance alone.
LoadedPlugin loadPlugin (const juce::String& path, double sampleRate, int blockSize)
{
    LoadedPlugin result;
    const juce::File file (path);
    if (! file.exists())
    {
        result.error = "No plug-in at " + path;
        return result;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, pluginFileFor (file));
    if (found.isEmpty())
    {
        result.error = "Not a loadable VST3 plug-in: " + path;
        return result;
    }

    // One binary can hold several plug-in types; the first one found is used.
    result.description = *found[0];
    juce::String error;
    result.instance = format.createInstanceFromDescription (result.description, sampleRate, blockSize, error);
    // The format may give no reason of its own; the path then stands in so the message still says
    // which plug-in failed.
    if (result.instance == nullptr)
        result.error = "The plug-in could not be instantiated: " + (error.isEmpty() ? path : error);
    return result;
}

juce::String describePlugin (juce::AudioPluginInstance& plugin, const juce::PluginDescription& description)
{
    juce::StringArray lines;
    lines.add ("name: " + description.name);
    lines.add ("vendor: " + description.manufacturerName);
    lines.add ("version: " + description.version);
    lines.add ("category: " + description.category);
    lines.add ("instrument: " + juce::String (description.isInstrument ? "yes" : "no"));
    lines.add ("accepts MIDI: " + juce::String (plugin.acceptsMidi() ? "yes" : "no"));
    lines.add ("produces MIDI: " + juce::String (plugin.producesMidi() ? "yes" : "no"));
    lines.add ("tail: " + juce::String (plugin.getTailLengthSeconds()) + " s");
    lines.add ("input bus: " + describeBus (plugin.getBus (true, 0)));
    lines.add ("output bus: " + describeBus (plugin.getBus (false, 0)));

    // Counted in a separate pass because the total is printed ahead of the list.
    int automatable = 0;
    for (auto* parameter : plugin.getParameters())
        if (parameter->isAutomatable())
            ++automatable;
    lines.add ("parameters: " + juce::String (automatable));
    for (auto* parameter : plugin.getParameters())
    {
        if (! parameter->isAutomatable())
            continue;
        // The name is the fallback for a parameter that has no hosted id. setParameterNormalised
        // looks up ids the same way, so an id printed here can be passed back to it.
        auto id = parameter->getName (64);
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            id = hosted->getParameterID();
        // The default is the normalised number, whereas the last column is the current value as
        // the plug-in words it, with its unit.
        lines.add ("  " + id + " | " + parameter->getName (64) + " | default " +
                   juce::String (parameter->getDefaultValue()) + " | " +
                   parameter->getText (parameter->getValue(), 64) + " " + parameter->getLabel());
    }

    lines.add ("programs: " + juce::String (plugin.getNumPrograms()));
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        lines.add ("  " + juce::String (i) + " | " + plugin.getProgramName (i));
    return lines.joinIntoString ("\n");
}

// The first automatable match wins. A matching parameter that is not automatable is passed over
// and the search goes on. The value is handed on as given, so callers supply 0..1.
bool setParameterNormalised (juce::AudioPluginInstance& plugin, const juce::String& idOrName, float value)
{
    for (auto* parameter : plugin.getParameters())
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        const bool matches =
            parameter->getName (256) == idOrName || (hosted != nullptr && hosted->getParameterID() == idOrName);
        if (matches && parameter->isAutomatable())
        {
            parameter->setValueNotifyingHost (value);
            return true;
        }
    }
    return false;
}

// Changes only the first bus in each direction; further buses keep their current layout. A
// direction without buses is left alone whatever count is asked for.
bool applyLayout (juce::AudioPluginInstance& plugin, int inputChannels, int outputChannels)
{
    auto layout = plugin.getBusesLayout();
    auto setFor = [] (int channels) {
        // One channel gives mono and two give stereo.
        return channels <= 0 ? juce::AudioChannelSet::disabled()
                             : juce::AudioChannelSet::canonicalChannelSet (channels);
    };
    if (layout.inputBuses.size() > 0)
        layout.inputBuses.getReference (0) = setFor (inputChannels);
    if (layout.outputBuses.size() > 0)
        layout.outputBuses.getReference (0) = setFor (outputChannels);
    return plugin.setBusesLayout (layout);
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::MidiMessageSequence& midi,
                                 const RenderOptions& options)
{
    // A VST3 plug-in's bus arrangement can change only while it is inactive, so the release comes
    // first. Rate, block size and play head are then in place before prepareToPlay.
    plugin.releaseResources();
    applyLayout (plugin, options.inputChannels, options.outputChannels);
    plugin.setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
    FixedPlayHead playHead (options.bpm, options.playing, options.sampleRate);
    plugin.setPlayHead (options.withPlayHead ? &playHead : nullptr);
    plugin.prepareToPlay (options.sampleRate, options.blockSize);

    // Read after applyLayout, whose answer is not checked here: if the plug-in refused, these are
    // the counts it kept, and the buffers below are sized to fit them.
    const int numIn = plugin.getTotalNumInputChannels();
    const int numOut = plugin.getTotalNumOutputChannels();
    // 2 s at 48000 Hz is 96000 samples: with blocks of 512, 187 full ones and a last one of 256.
    const auto total = (juce::int64) std::llround (options.seconds * options.sampleRate);
    juce::AudioBuffer<float> output (juce::jmax (1, numOut), (int) total);
    // Input and output share this buffer, so it needs the larger of the two channel counts.
    juce::AudioBuffer<float> block (juce::jmax (numIn, numOut, 1), options.blockSize);
    juce::MidiBuffer midiBlock;
    int nextEvent = 0;

    for (juce::int64 start = 0; start < total; start += options.blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) options.blockSize, total - start);
        // Shortens the buffer for the last block without reallocating. The old contents are not
        // preserved in any useful way, and clear then removes the previous block's output, which
        // would otherwise be fed back as input.
        block.setSize (block.getNumChannels(), n, false, false, true);
        block.clear();
        for (int ch = 0; ch < numIn; ++ch)
            if (options.input)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, options.input (ch, start + i));

        midiBlock.clear();
        const double blockEnd = (double) (start + n) / options.sampleRate;
        // Events are walked once and never revisited, so the sequence must be in time order. An
        // event later than the render's end is not sent.
        while (nextEvent < midi.getNumEvents() && midi.getEventPointer (nextEvent)->message.getTimeStamp() < blockEnd)
        {
            auto& message = midi.getEventPointer (nextEvent)->message;
            // The offset counts from the block's start: 0.5 s at 48000 Hz is sample 24000, offset
            // 448 in the block starting at 23552. Rounding can reach the block's end, as 511.7
            // becomes 512, so the limit pulls it back to 511.
            const auto offset = (int) (std::llround (message.getTimeStamp() * options.sampleRate) - start);
            midiBlock.addEvent (message, juce::jlimit (0, n - 1, offset));
            ++nextEvent;
        }

        playHead.setSamplePosition (start);
        plugin.processBlock (block, midiBlock);
        for (int ch = 0; ch < numOut; ++ch)
            output.copyFrom (ch, (int) start, block, ch, 0, n);
    }

    plugin.releaseResources();
    // playHead is about to go out of scope, so the plug-in must let go of it here.
    plugin.setPlayHead (nullptr);
    return output;
}

juce::String writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    if (! static_cast<juce::FileOutputStream*> (stream.get())->openedOk())
        return "Cannot write " + file.getFullPathName();
    juce::WavAudioFormat wav;
    // At 32 bits JUCE writes floating-point samples, so peaks above 1.0 are kept. If no writer is
    // made, the stream still belongs to the unique_ptr and is closed there.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return "Cannot create a WAV writer for " + file.getFullPathName();
    stream.release(); // the writer owns the stream now
    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        return "Writing " + file.getFullPathName() + " failed";
    return {};
}

juce::String saveState (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    if (! file.replaceWithData (state.getData(), state.getSize()))
        return "Cannot write the state file " + file.getFullPathName();
    return {};
}

juce::String loadState (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    juce::MemoryBlock state;
    if (! file.existsAsFile() || ! file.loadFileAsData (state))
        return "Cannot read the state file " + file.getFullPathName();
    // Bytes that do not parse as JUCE's binary XML are taken for a plug-in's own state and
    // wrapped, because JUCE's VST3 host looks for the component state inside that record.
    if (juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()) == nullptr)
        state = hostStateAround (state);
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    return {};
}

juce::MemoryBlock hostStateAround (const juce::MemoryBlock& pluginBytes)
{
    juce::XmlElement record ("VST3PluginState");
    // toBase64Encoding is JUCE's own variant with the length in front, not standard base64, so it
    // has to be read back with MemoryBlock's matching decoder.
    record.createNewChildElement ("IComponent")->addTextElement (pluginBytes.toBase64Encoding());
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (record, bytes);
    return bytes;
}

} // namespace vemla::orvek::host
