// orvek-host: loads a VST3 instrument headlessly, prints what it is, plays notes into it and renders a WAV.
#include "host/EditorSnapshot.h"
#include "host/HeadlessHost.h"
#include "host/MidiNoteList.h"

#include <cmath>
#include <iostream>

using namespace vemla::orvek::host;

namespace
{
// The defaults in brackets repeat those in RenderOptions, so change both together.
const char* usage =
    "usage: orvek-host [options]\n"
    "  --plugin PATH        the .vst3 bundle (default: the one this build made)\n"
    "  --info               print identity, buses, parameters and programs\n"
    "  --rate HZ            sample rate (48000)\n"
    "  --block N            block size in samples (512)\n"
    "  --seconds S          length to render (2)\n"
    "  --notes LIST         notes to play: note:start:length[:velocity],... (seconds)\n"
    "  --midi FILE          a standard MIDI file to play\n"
    "  --set ID=VALUE       set a parameter (id or name) to a normalised value 0..1; repeatable\n"
    "  --bpm X              host tempo (120); --playing starts the host transport; --no-playhead gives none\n"
    "  --inputs N           input channels: 0 (disabled), 1 or 2 (2)\n"
    "  --outputs N          output channels: 1 or 2 (2)\n"
    "  --load-state FILE    restore a saved state (or the plug-in's own state bytes) before rendering\n"
    "  --settle S           wait S seconds after restoring the state, before rendering, as a host\n"
    "                       whose user waits: the plug-in reads the state's sample files meanwhile\n"
    "  --save-state FILE    write the state after rendering\n"
    "  --out FILE.wav       render to this WAV file\n"
    "  --editor-snapshot FILE.png\n"
    "                       open the editor on the current X display, let it run a moment, save the window\n"
    "  --width N, --height N  the editor's size for the snapshot (default: its own)\n";

// Returns the exit code so that a caller can write "return fail (...)". Errors go to stderr, apart
// from the results on stdout.
int fail (const juce::String& message)
{
    std::cerr << "orvek-host: " << message << "\n";
    return 1;
}
} // namespace

// Options are only collected at first; the work then runs in a fixed order, whatever their order
// on the command line: load, restore state, settle, set parameters, print, snapshot, render, save
// state. The first failure ends the run with code 1.
int main (int argc, char* argv[])
{
    // The options are not parsed yet, so the raw arguments are searched here: the choice has to be
    // made before the initialiser below starts JUCE.
    if (wantsEditorSnapshot (argc, argv))
        prepareForWindows();
    // Declared ahead of the loaded plug-in, so it is destroyed after it and JUCE is still running
    // while the plug-in is torn down.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::String pluginPath = ORVEK_DEFAULT_BUNDLE;
    bool info = false;
    RenderOptions options;
    juce::MidiMessageSequence midi;
    juce::StringArray parameterSettings;
    juce::String loadStatePath, saveStatePath, outPath, snapshotPath;
    double settleSeconds = 0.0;
    SnapshotOptions snapshot;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Takes the following argument as the option's value and steps i past it, so the loop does
        // not read it as an option. At the end of the line it gives an empty string: a final
        // "--rate" reads as 0 and fails the range check.
        auto next = [&]() -> juce::String {
            if (i + 1 >= argc)
                return {};
            return juce::String (argv[++i]);
        };
        juce::String error;
        if (arg == "--help" || arg == "-h") { std::cout << usage; return 0; }
        else if (arg == "--plugin") pluginPath = next();
        else if (arg == "--info") info = true;
        else if (arg == "--rate") options.sampleRate = next().getDoubleValue();
        else if (arg == "--block") options.blockSize = next().getIntValue();
        else if (arg == "--seconds") options.seconds = next().getDoubleValue();
        else if (arg == "--bpm") options.bpm = next().getDoubleValue();
        else if (arg == "--playing") options.playing = true;
        else if (arg == "--no-playhead") options.withPlayHead = false;
        else if (arg == "--inputs") options.inputChannels = next().getIntValue();
        else if (arg == "--outputs") options.outputChannels = next().getIntValue();
        else if (arg == "--set") parameterSettings.add (next());
        else if (arg == "--load-state") loadStatePath = next();
        else if (arg == "--settle") settleSeconds = next().getDoubleValue();
        else if (arg == "--save-state") saveStatePath = next();
        else if (arg == "--out") outPath = next();
        else if (arg == "--editor-snapshot") snapshotPath = next();
        else if (arg == "--width") snapshot.width = next().getIntValue();
        else if (arg == "--height") snapshot.height = next().getIntValue();
        else if (arg == "--notes")
        {
            auto notes = parseNoteList (next(), error);
            if (! notes) return fail (error);
            // Repeated --notes and --midi options add up: each sequence is laid over the others
            // from time 0.
            midi.addSequence (*notes, 0.0);
        }
        else if (arg == "--midi")
        {
            auto file = readMidiFile (juce::File::getCurrentWorkingDirectory().getChildFile (next()), error);
            if (! file) return fail (error);
            midi.addSequence (*file, 0.0);
        }
        else
        {
            std::cerr << usage;
            return fail ("unknown option " + arg);
        }
    }

    // Checked before the plug-in is loaded. render divides by the rate and steps through time by
    // the block size, so neither may be 0.
    if (options.sampleRate < 1000.0 || options.sampleRate > 768000.0) return fail ("sample rate out of range");
    if (options.blockSize < 1 || options.blockSize > 65536) return fail ("block size out of range");
    if (options.seconds < 0.0 || options.seconds > 3600.0) return fail ("length out of range");
    if (! (settleSeconds >= 0.0 && settleSeconds <= 600.0)) return fail ("settling time out of range");
    // The last test is true when just one size is given: 800 x 0 compares true with false and is
    // refused, while 0 x 0 passes and means the editor's own size.
    if (snapshot.width < 0 || snapshot.width > 8192 || snapshot.height < 0 || snapshot.height > 4320
        || (snapshot.width > 0) != (snapshot.height > 0))
        return fail ("give both --width and --height, within 8192 x 4320");
    // Width and height are set or unset together by now, so testing the width covers both.
    if (snapshotPath.isEmpty() && snapshot.width > 0)
        return fail ("--width and --height go with --editor-snapshot");
    // render goes through the events once in time order, which several merged sources must still
    // satisfy.
    midi.sort();

    // Relative paths are resolved against the working directory; getChildFile leaves an absolute
    // one as it is. The same holds for the file options below.
    auto loaded = loadPlugin (juce::File::getCurrentWorkingDirectory().getChildFile (pluginPath).getFullPathName(),
                              options.sampleRate, options.blockSize);
    if (loaded.instance == nullptr)
        return fail (loaded.error);
    auto& plugin = *loaded.instance;

    // Restored before the --set values are applied, since restoring afterwards would overwrite
    // them.
    if (loadStatePath.isNotEmpty())
        if (auto error = loadState (plugin, juce::File::getCurrentWorkingDirectory().getChildFile (loadStatePath)); error.isNotEmpty())
            return fail (error);
    // 1.5 s becomes 1500 ms. The sleep blocks this thread and runs no message loop, so only work
    // on the plug-in's own threads moves on meanwhile.
    if (settleSeconds > 0.0)
        juce::Thread::sleep ((int) std::lround (settleSeconds * 1000.0));

    for (auto& setting : parameterSettings)
    {
        // Split at the last "=", so a parameter name may contain one: "A=B=0.5" sets "A=B" to 0.5.
        const auto id = setting.upToLastOccurrenceOf ("=", false, false);
        const auto value = setting.fromLastOccurrenceOf ("=", false, false);
        // A setting that fails ends the run before a snapshot, WAV or state file is written.
        if (id.isEmpty() || value.isEmpty() || ! setParameterNormalised (plugin, id, value.getFloatValue()))
            return fail ("no automatable parameter \"" + id + "\" (or no value given)");
    }

    if (info)
        std::cout << describePlugin (plugin, loaded.description) << "\n";

    // The snapshot, WAV and state file are independent of one another; a run may ask for one,
    // several or none.
    if (snapshotPath.isNotEmpty())
    {
        const auto png = juce::File::getCurrentWorkingDirectory().getChildFile (snapshotPath);
        if (auto error = snapshotEditor (plugin, png, snapshot); error.isNotEmpty())
            return fail (error);
        std::cout << "editor snapshot written to " << png.getFullPathName() << "\n";
    }

    if (outPath.isNotEmpty())
    {
        // Tried here first because render does not report a refused layout and would go on with
        // the channel counts the plug-in kept.
        if (! applyLayout (plugin, options.inputChannels, options.outputChannels))
            return fail ("the plug-in refuses " + juce::String (options.inputChannels) + " inputs and "
                         + juce::String (options.outputChannels) + " outputs");
        auto audio = render (plugin, midi, options);
        const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (outPath);
        if (auto error = writeWav (outFile, audio, options.sampleRate); error.isNotEmpty())
            return fail (error);
        // The peak is the largest absolute sample over all channels on a linear scale, so 0 means
        // the render was silent.
        std::cout << "rendered " << audio.getNumSamples() << " samples x " << audio.getNumChannels() << " channels, peak "
                  << audio.getMagnitude (0, audio.getNumSamples()) << ", to " << outFile.getFullPathName() << "\n";
    }

    // Comes last, so the state is taken after the restored state, the --set values and any
    // rendering. It needs no --out.
    if (saveStatePath.isNotEmpty())
        if (auto error = saveState (plugin, juce::File::getCurrentWorkingDirectory().getChildFile (saveStatePath)); error.isNotEmpty())
            return fail (error);

    return 0;
}
