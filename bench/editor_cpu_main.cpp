// orvek-editor-cpu: what the open editor costs the message thread, measured as a DAW runs it. The
// built VST3 bundle is loaded through JUCE's VST3 hosting and given a rack as its state; an audio
// thread plays it at real-time pace with a chord held, its editor opens in a window on the X
// display, real X input takes it to a zoom, and after a settle time the message thread's own CPU
// time over N seconds is printed as a share of one core.
//
//   xvfb-run -a -s '-screen 0 2000x1400x24' build/bench/orvek-editor-cpu --rack dense --zoom 90
//
// Racks: default (the one a new instance starts with), full (64 modules, 194 random cables),
// dense (the same modules, 194 cables fanned out across the panels), or --state FILE (a state
// saved by orvek-host --save-state, or the plug-in's own state bytes). Zooms: the steps 75, 90,
// 100, 125, 150, 175, 200, reached with Ctrl and the numeric-pad minus or plus, or fit-width,
// a click on FIT WIDTH, whose zoom follows the window's width and the rack's (zooms off the steps,
// such as 110 %, are reached that way: the default rack at a width of 1301).
#include "RealZoom.h"
#include "ThreadClock.h"

#include "../tests/support/PaintScenes.h"
#include "core/PatchStream.h"
#include "editor/EditorLayout.h"
#include "host/EditorSnapshot.h"
#include "host/HeadlessHost.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

using namespace vemla::orvek;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const char* usage =
    "usage: orvek-editor-cpu [options]\n"
    "  --plugin PATH        the .vst3 bundle (default: the one this build made)\n"
    "  --rack NAME          default | full | dense (default: default)\n"
    "  --state FILE         a saved state instead of a built-in rack\n"
    "  --zoom Z             75 | 90 | 100 | 125 | 150 | 175 | 200 | fit-width (default: 100);\n"
    "                       fit-width's zoom follows the window (the default rack: 110 % at a width of 1301)\n"
    "  --width W, --height H  the window's size (1320 x 820)\n"
    "  --settle S           seconds the editor runs after the zoom before the measure (2)\n"
    "  --seconds N          seconds measured (10)\n"
    "  --snapshot FILE.png  the window's picture once the zoom is reached\n";

int fail (const juce::String& message)
{
    std::cerr << "orvek-editor-cpu: " << message << "\n";
    return 1;
}

// Plays the plug-in block after block at real-time pace on a thread of its own; the chord is
// struck in the first block and held.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& p) : plugin (p)
    {
        plugin.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }
    ~AudioThread()
    {
        running = false;
        thread.join();
        plugin.releaseResources();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (
            juce::jmax (1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        for (const int note : { 48, 60, 64, 67 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        const auto blockTime = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
            std::chrono::duration<double> (blockSize / sampleRate));
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            buffer.clear();
            plugin.processBlock (buffer, midi);
            midi.clear();
            next += blockTime;
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running{ true };
    std::thread thread;
};

std::optional<RackState> benchRack (const juce::String& name)
{
    if (name == "full")
        return testing::fullPaintRack();
    if (name == "dense")
        return testing::densePaintRack();
    return std::nullopt;
}
} // namespace

int main (int argc, char* argv[])
{
    // A windowed program, so that JUCE installs its X error handlers before it opens the display.
    host::prepareForWindows();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::String pluginPath = ORVEK_DEFAULT_BUNDLE, rackName = "default", statePath, zoomText = "100", snapshotPath;
    double seconds = 10.0, settle = 2.0;
    int width = 1320, height = 820;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (i + 1 >= argc)
            return fail (juce::String ("no value after ") + arg + "\n" + usage);
        const juce::String value (argv[++i]);
        if (arg == "--plugin")
            pluginPath = value;
        else if (arg == "--rack")
            rackName = value;
        else if (arg == "--state")
            statePath = value;
        else if (arg == "--zoom")
            zoomText = value;
        else if (arg == "--width")
            width = value.getIntValue();
        else if (arg == "--height")
            height = value.getIntValue();
        else if (arg == "--settle")
            settle = value.getDoubleValue();
        else if (arg == "--seconds")
            seconds = value.getDoubleValue();
        else if (arg == "--snapshot")
            snapshotPath = value;
        else
            return fail ("unknown option " + arg + "\n" + usage);
    }
    const auto zoom = bench::parseZoomRequest (zoomText);
    if (! zoom)
        return fail ("no zoom " + zoomText + "\n" + usage);
    if (rackName != "default" && rackName != "full" && rackName != "dense")
        return fail ("no rack " + rackName + "\n" + usage);
    if (seconds <= 0.0 || settle < 0.0 || width < editorMinWidth || height < editorMinHeight)
        return fail (juce::String ("give a time above 0 and a window of at least ") + juce::String (editorMinWidth) +
                     " x " + juce::String (editorMinHeight) + "\n" + usage);

    const auto here = juce::File::getCurrentWorkingDirectory();
    auto loaded = host::loadPlugin (here.getChildFile (pluginPath).getFullPathName(), sampleRate, blockSize);
    if (loaded.instance == nullptr)
        return fail (loaded.error);
    auto& plugin = *loaded.instance;
    if (statePath.isNotEmpty())
    {
        if (auto error = host::loadState (plugin, here.getChildFile (statePath)); error.isNotEmpty())
            return fail (error);
        rackName = here.getChildFile (statePath).getFileName();
    }
    else if (auto rack = benchRack (rackName))
    {
        const auto state = host::hostStateAround (writePatchStream (*rack));
        plugin.setStateInformation (state.getData(), (int) state.getSize());
    }

    juce::String zoomReached;
    double cpuMs = 0.0, wallMs = 0.0;
    {
        AudioThread audio (plugin);
        host::EditorWindow window (plugin, width, height);
        if (window.error().isNotEmpty())
            return fail (window.error());
        host::pumpMessages (1000);

        const auto reached = bench::reachZoom (window, *zoom);
        if (reached.error.isNotEmpty())
            return fail (reached.error);
        zoomReached = juce::String (reached.percent) + " %" + (zoom->fitWidth ? " (FIT WIDTH)" : "");
        if (snapshotPath.isNotEmpty())
            if (auto error = window.writePng (here.getChildFile (snapshotPath)); error.isNotEmpty())
                return fail (error);
        host::pumpMessages (juce::roundToInt (settle * 1000.0));

        const double wallStart = juce::Time::getMillisecondCounterHiRes();
        const double cpuStart = bench::threadNanoseconds();
        host::pumpMessages (juce::roundToInt (seconds * 1000.0));
        cpuMs = (bench::threadNanoseconds() - cpuStart) * 1e-6;
        wallMs = juce::Time::getMillisecondCounterHiRes() - wallStart;
    }

    std::cout << "rack " << rackName << ", " << width << " x " << height << ", zoom " << zoomReached
              << ": message thread " << juce::String (100.0 * cpuMs / wallMs, 1) << " % of a core ("
              << juce::roundToInt (cpuMs) << " ms CPU in " << juce::roundToInt (wallMs) << " ms)\n";
    return 0;
}
