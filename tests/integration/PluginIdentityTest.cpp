// The built VST3 bundle, loaded through the headless host the way a DAW loads it.
#include "host/HeadlessHost.h"

#include <gtest/gtest.h>

using namespace vemla::orvek::host;

namespace
{
// Loads the built VST3 bundle into the headless host, then checks what a host can observe:
// description, buses, accepted layouts, rendered audio, state files and error strings. A failed
// load is recorded here as a non-fatal expectation and the result is still returned, so callers
// must assert that the instance is not null before dereferencing it. Tests load their own
// instance, so no plug-in state passes between them. The last test runs the host program as a
// child process and judges it by exit code alone.
LoadedPlugin loadBuiltPlugin()
{
    auto loaded = loadPlugin (ORVEK_VST3_BUNDLE, 48000.0, 512);
    EXPECT_TRUE (loaded.error.isEmpty()) << loaded.error;
    return loaded;
}
} // namespace

TEST (PluginIdentity, DescribesItselfAsTheInstrument)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded.instance, nullptr);
    auto& d = loaded.description;
    EXPECT_EQ (d.name, "Vemla Modular Orvek");
    EXPECT_EQ (d.manufacturerName, "Vemla Audio");
    EXPECT_EQ (d.version, "0.1.0");
    EXPECT_EQ (d.category, "Instrument|Synth");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.pluginFormatName, "VST3");
    // The factory's class id carries the manufacturer and plug-in codes.
    EXPECT_TRUE (d.fileOrIdentifier.isNotEmpty());

    auto& plugin = *loaded.instance;
    EXPECT_TRUE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());
    // An infinite tail tells the host that sound may go on after its input stops, so it has no
    // fixed length after which to cut the render.
    EXPECT_TRUE (std::isinf (plugin.getTailLengthSeconds()));
}

TEST (PluginIdentity, BusesAreNamedAndStereoByDefault)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded.instance, nullptr);
    auto& plugin = *loaded.instance;
    ASSERT_EQ (plugin.getBusCount (true), 1);
    ASSERT_EQ (plugin.getBusCount (false), 1);
    EXPECT_EQ (plugin.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST (PluginIdentity, AcceptsOnlyTheDeclaredLayouts)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded.instance, nullptr);
    auto& plugin = *loaded.instance;

    // A VST3 host can always deactivate a bus; the processor's refusal of a disabled output
    // is tested in-process.
    struct Case { int inputs; int outputs; bool accepted; };
    // The rows run in order on one instance, so each layout is applied over whatever the row
    // before it left. Mono or stereo output goes with no, mono or stereo input; three inputs or
    // six outputs must be refused.
    const Case cases[] = {
        { 2, 2, true }, { 1, 2, true }, { 0, 2, true }, { 2, 1, true }, { 1, 1, true }, { 0, 1, true },
        { 3, 2, false }, { 2, 6, false },
    };
    for (auto& c : cases)
        EXPECT_EQ (applyLayout (plugin, c.inputs, c.outputs), c.accepted) << c.inputs << " in, " << c.outputs << " out";
}

TEST (PluginIdentity, RendersFiniteAudioAndSavesState)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded.instance, nullptr);
    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 0.25);
    RenderOptions options;
    options.seconds = 0.5;
    auto audio = render (*loaded.instance, notes, options);
    EXPECT_EQ (audio.getNumChannels(), 2);
    // Half a second at the 48,000 Hz used for loading is 24,000 samples.
    EXPECT_EQ (audio.getNumSamples(), 24000);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (ch, i)));

    // createTempFile only picks an unused name; saveState creates the file. Both state calls
    // return an empty string on success.
    auto file = juce::File::createTempFile (".state");
    EXPECT_TRUE (saveState (*loaded.instance, file).isEmpty());
    EXPECT_TRUE (loadState (*loaded.instance, file).isEmpty());
    file.deleteFile();
}

TEST (PluginIdentity, HostReportsClearErrors)
{
    EXPECT_TRUE (loadPlugin ("/no/such/bundle.vst3", 48000.0, 512).error.startsWith ("No plug-in at"));
    // Here the path exists but holds plain text, so this exercises a failed load rather than a
    // missing file.
    auto notAPlugin = juce::File::createTempFile (".vst3");
    notAPlugin.replaceWithText ("not a plug-in");
    auto result = loadPlugin (notAPlugin.getFullPathName(), 48000.0, 512);
    EXPECT_EQ (result.instance, nullptr);
    EXPECT_FALSE (result.error.isEmpty());
    notAPlugin.deleteFile();

    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded.instance, nullptr);
    EXPECT_TRUE (loadState (*loaded.instance, juce::File ("/no/such/state")).startsWith ("Cannot read the state file"));
}

TEST (HostProgram, ExitsNonZeroOnErrors)
{
    struct Case { const char* arguments; int exitCode; };
    const Case cases[] = {
        { "--plugin /no/such/bundle.vst3 --info", 1 },
        { "--load-state /no/such/state --info", 1 },
        { "--notes 60:x:1 --info", 1 },
        { "--frobnicate", 1 },
        { "--info", 0 },
    };
    for (auto& c : cases)
    {
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::String (ORVEK_HOST_PROGRAM) + " " + c.arguments));
        // Reading drains the pipe until the child closes it. Waiting first could hang a child that
        // is blocked on a full pipe.
        child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (30000));
        EXPECT_EQ ((int) child.getExitCode(), c.exitCode) << c.arguments;
    }
}
