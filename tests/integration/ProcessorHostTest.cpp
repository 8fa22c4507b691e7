// The processor as a host sees it through the built VST3 bundle: the 64 Rack Controls, the
// default patch played from MIDI, MIDI that ends notes, the per-block event limit, block sizes
// and independent instances. A host never sees the input-only channels the processor clears, so
// that is checked in-process.

#include "../support/PluginRackControls.h"
#include "host/HeadlessHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vemla::orvek::host;
using vemla::orvek::testing::rackControls;

namespace
{
// Plays short MIDI sequences through instances of the built bundle and judges the result by level,
// pitch, bad samples or exact sample equality. Tests build a sequence, render it with
// RenderOptions, then pass the buffer to the helpers, which take windows in seconds. Those helpers
// turn seconds into samples with this one rate, which is also the rate the bundle is loaded at, so
// the two must stay equal. Cases that could leave a note sounding load a new instance, which keeps
// held notes out of the next measurement.
constexpr double rate = 48000.0;

LoadedPlugin loadBuiltPlugin (int blockSize = 512)
{
    auto loaded = loadPlugin (ORVEK_VST3_BUNDLE, rate, blockSize);
    EXPECT_TRUE (loaded.error.isEmpty()) << loaded.error;
    return loaded;
}

// Builds a sequence from pairs of seconds and message. addEvent adds the seconds to the message's
// own time stamp, which is 0 for messages made by the factory functions, so the pair's first value
// becomes the event time.
juce::MidiMessageSequence sequenceOf (std::initializer_list<std::pair<double, juce::MidiMessage>> events)
{
    juce::MidiMessageSequence sequence;
    for (auto& [seconds, message] : events)
        sequence.addEvent (message, seconds);
    return sequence;
}

double rmsOf (const juce::AudioBuffer<float>& audio, int channel, double fromSeconds, double toSeconds)
{
    // The end is clamped to the buffer but the start is not, so fromSeconds must lie inside the
    // recording. A window from 0.2 s starts at sample 9,600.
    const int begin = (int) (fromSeconds * rate), end = std::min ((int) (toSeconds * rate), audio.getNumSamples());
    return audio.getRMSLevel (channel, begin, end - begin);
}

// The fundamental from the normalised autocorrelation between 100 and 1,000 Hz: the first peak
// that comes close to the highest one (so not a multiple of the period), refined by a parabola.
double pitchOf (const juce::AudioBuffer<float>& audio, int channel, double fromSeconds, double toSeconds)
{
    const auto* x = audio.getReadPointer (channel);
    const int begin = (int) (fromSeconds * rate), n = (int) ((toSeconds - fromSeconds) * rate);
    // At 48 kHz these are lags of 48 and 480 samples.
    const int minLag = (int) (rate / 1000.0), maxLag = (int) (rate / 100.0);
    std::vector<double> r ((size_t) maxLag + 2, 0.0);
    double highest = 0.0;
    // One extra lag on each side, 47 and 481, gives the peak test and the parabola a neighbour at
    // both ends of the range. That is why r has maxLag + 2 entries.
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        // The sum stops maxLag + 1 samples early for each lag, so x[i + lag] stays inside the
        // window even at lag 481 and the lags are compared over equally many samples.
        for (int i = begin; i < begin + n - maxLag - 1; ++i)
        {
            xy += (double) x[i] * x[i + lag];
            xx += (double) x[i] * x[i];
            yy += (double) x[i + lag] * x[i + lag];
        }
        // The tiny constant makes a silent window score 0 instead of dividing 0 by 0.
        r[(size_t) lag] = xy / std::sqrt (xx * yy + 1.0e-30);
        highest = std::max (highest, r[(size_t) lag]);
    }
    int best = minLag;
    // Middle C has a period of about 183.5 samples, and a lag of 367 matches almost as well.
    // Taking the first local peak within 90% of the highest picks the period, not its double. If
    // no lag qualifies, the search ends at maxLag.
    while (best < maxLag && ! (r[(size_t) best] >= 0.9 * highest && r[(size_t) best] >= r[(size_t) best - 1] &&
                               r[(size_t) best] >= r[(size_t) best + 1]))
        ++best;
    const double a = r[(size_t) best - 1], b = r[(size_t) best], c = r[(size_t) best + 1];
    // The vertex of the parabola through the three points gives the fraction of a lag. Whole lags
    // are too coarse here: 183 reads 262.3 Hz and 184 reads 260.9 Hz, both outside the 0.5 Hz
    // allowed for middle C.
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return rate / ((double) best + shift);
}

bool hasBadSample (const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float v = audio.getSample (c, i);
            // Subnormal values count as bad because arithmetic on them can be very slow. Exact
            // zero is not subnormal, so silence passes.
            if (! std::isfinite (v) || std::fpclassify (v) == FP_SUBNORMAL)
                return true;
        }
    return false;
}

juce::String twoDigits (int i)
{
    return juce::String (i).paddedLeft ('0', 2);
}
} // namespace

TEST (ProcessorHost, SixtyFourRackControls)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded.instance, nullptr);
    const auto controls = rackControls (*loaded.instance);
    ASSERT_EQ (controls.size(), 64u);
    for (int i = 0; i < 64; ++i)
    {
        auto* parameter = controls[(size_t) i];
        // Names count from 01 while indexes count from 0, so index 7 is "Rack Control 08".
        EXPECT_EQ (parameter->getName (64), "Rack Control " + twoDigits (i + 1));
        EXPECT_EQ (parameter->getLabel(), "%");
        EXPECT_FALSE (parameter->isDiscrete());
    }

    // Defaults: the default patch's bound controls, zero elsewhere.
    struct Default
    {
        int index;
        float value;
    };
    // Values are normalised positions. The second is the p for which 1000 to the power p is 90,
    // about 0.651; the fourth is 0.8 of a range of 1.5, about 0.533.
    const Default defaults[] = {
        { 0, 0.5f },  { 1, (float) (std::log (90.0) / std::log (1000.0)) },
        { 2, 0.0f },  { 3, 0.8f / 1.5f },
        { 4, 0.0f },  { 55, 0.0f },
        { 63, 0.0f },
    };
    for (auto& d : defaults)
    {
        EXPECT_NEAR (controls[(size_t) d.index]->getDefaultValue(), d.value, 1.0e-6f) << d.index;
        EXPECT_NEAR (controls[(size_t) d.index]->getValue(), d.value, 1.0e-6f) << d.index;
    }

    struct Text
    {
        float value;
        const char* text;
    };
    // getText formats the value it is handed, not the stored one. The text has two decimals and no
    // percent sign, which comes from getLabel.
    const Text texts[] = { { 0.5f, "50.00" }, { 0.1234f, "12.34" }, { 1.0f, "100.00" }, { 0.0f, "0.00" } };
    for (auto& t : texts)
        EXPECT_EQ (controls[7]->getText (t.value, 64), t.text) << t.value;

    struct Reading
    {
        const char* text;
        float value;
    };
    // Text is read as a percentage and clamped to 0 to 1, so "250" gives 1 and "-3" gives 0. Text
    // without a number reads as 0.
    const Reading readings[] = { { "50", 0.5f }, { "250", 1.0f }, { "-3", 0.0f }, { "none", 0.0f } };
    for (auto& r : readings)
        EXPECT_NEAR (controls[7]->getValueForText (r.text), r.value, 1.0e-6f) << r.text;

    EXPECT_TRUE (setParameterNormalised (*loaded.instance, "Rack Control 08", 0.25f));
    EXPECT_NEAR (controls[7]->getValue(), 0.25f, 1.0e-6f);
    EXPECT_EQ (controls[7]->getText (controls[7]->getValue(), 64), "25.00");
}

TEST (ProcessorHost, DefaultPatchPlaysMiddleCAndIsSilentWithoutNotes)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded.instance, nullptr);
    RenderOptions options;
    options.seconds = 1.0;

    // The silent render must come first on this instance: the note played afterwards is never
    // released.
    const auto quiet = render (*loaded.instance, {}, options);
    EXPECT_EQ (quiet.getMagnitude (0, quiet.getNumSamples()), 0.0f);

    const auto played = render (
        *loaded.instance, sequenceOf ({ { 0.0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } }), options);
    EXPECT_FALSE (hasBadSample (played));
    for (int c = 0; c < 2; ++c)
    {
        // The window starts at 0.2 s to leave out the note's onset and ends before the buffer
        // does.
        EXPECT_GT (rmsOf (played, c, 0.2, 0.9), 0.01) << c;
        EXPECT_NEAR (pitchOf (played, c, 0.2, 0.9), 261.63, 0.5) << c;
    }
}

TEST (ProcessorHost, MidiThatEndsNotes)
{
    struct Case
    {
        const char* name;
        juce::MidiMessage ending;
        bool ends;
    };
    // The raw bytes 0x90, 60, 0 are a note-on on channel 1 with velocity 0, which MIDI defines as
    // a note-off. The last two rows must leave note 60 sounding: one releases a different note and
    // the other is a controller message.
    const Case cases[] = {
        { "note-off", juce::MidiMessage::noteOff (1, 60), true },
        { "note-on with velocity 0", juce::MidiMessage (0x90, 60, 0), true },
        { "all notes off", juce::MidiMessage::allNotesOff (1), true },
        { "all sound off", juce::MidiMessage::allSoundOff (1), true },
        { "another note's note-off", juce::MidiMessage::noteOff (1, 61), false },
        { "controller 7", juce::MidiMessage::controllerEvent (1, 7, 0), false },
    };
    for (auto& c : cases)
    {
        auto loaded = loadBuiltPlugin();
        ASSERT_NE (loaded.instance, nullptr);
        RenderOptions options;
        options.seconds = 2.5;
        const auto audio = render (
            *loaded.instance,
            sequenceOf ({ { 0.0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }, { 0.5, c.ending } }), options);
        // Confirms the note was sounding before the ending message at 0.5 s; otherwise a plug-in
        // that never played would pass the silent cases.
        EXPECT_GT (rmsOf (audio, 0, 0.2, 0.45), 0.01) << c.name;
        // Measuring from 2.2 s gives the release 1.7 s to die away.
        const double tail = rmsOf (audio, 0, 2.2, 2.5);
        if (c.ends)
            EXPECT_LT (tail, 1.0e-4) << c.name;
        else
            EXPECT_GT (tail, 0.01) << c.name;
    }
}

TEST (ProcessorHost, ACrowdedBlockLosesNoEvent)
{
    // Filler note-offs for a note that never sounds, then the note-on, all on one sample of the
    // first block: however many come before it, the note plays.
    for (int fillers : { 0, 511, 512, 600, 1500 })
    {
        auto loaded = loadBuiltPlugin();
        ASSERT_NE (loaded.instance, nullptr);
        juce::MidiMessageSequence midi;
        // The filler notes run from 20 to 39, so none of them can release note 60. At 0.001 s they
        // fall on sample 48, and events with equal times keep the order in which they were added,
        // so the note-on comes last. With 511 fillers it is event 512; with 512 it is event 513.
        for (int i = 0; i < fillers; ++i)
            midi.addEvent (juce::MidiMessage::noteOff (1, 20 + i % 20), 0.001);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.001);
        RenderOptions options;
        options.seconds = 0.5;
        const auto audio = render (*loaded.instance, midi, options);
        EXPECT_GT (rmsOf (audio, 0, 0.1, 0.5), 0.01) << fillers << " fillers";
    }

    // 600 notes that start and end inside the first block: every note-off arrives, none hangs.
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded.instance, nullptr);
    juce::MidiMessageSequence midi;
    for (int i = 0; i < 600; ++i)
    {
        // The starts run from 0.2 ms to about 3.2 ms and the releases from 6 ms to about 9 ms, all
        // inside a 512-sample block of 10.7 ms. With 48 keys for 600 notes, keys are struck again
        // before their first release.
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i % 48, (juce::uint8) 100), 0.0002 + i * 0.000005);
        midi.addEvent (juce::MidiMessage::noteOff (1, 36 + i % 48), 0.006 + i * 0.000005);
    }
    // Links note-ons to their note-offs. JUCE also inserts a note-off where a key is struck again
    // before its release, so the block carries more than the 1,200 events added above.
    midi.updateMatchedPairs();
    RenderOptions options;
    options.seconds = 2.0;
    const auto audio = render (*loaded.instance, midi, options);
    EXPECT_GT (rmsOf (audio, 0, 0.0, 0.02), 0.01);
    EXPECT_LT (rmsOf (audio, 0, 1.5, 2.0), 1.0e-4);
}

TEST (ProcessorHost, EveryBlockSizeRendersTheSameAudio)
{
    // The first note falls on sample 96, in the middle of a 64-sample or 512-sample block.
    // Starting notes at block boundaries would therefore shift the audio with the block size.
    const auto midi = sequenceOf ({ { 0.002, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                                    { 0.1, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 80) },
                                    { 0.15, juce::MidiMessage::noteOff (1, 60) },
                                    { 0.2, juce::MidiMessage::noteOff (1, 67) } });
    RenderOptions options;
    options.seconds = 0.3;
    options.blockSize = 512;
    auto reference = loadBuiltPlugin (512);
    ASSERT_NE (reference.instance, nullptr);
    const auto expected = render (*reference.instance, midi, options);
    // Rules out a match between two silent renders.
    ASSERT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.0f);

    for (int blockSize : { 1, 7, 64, 4096 })
    {
        auto loaded = loadBuiltPlugin (blockSize);
        ASSERT_NE (loaded.instance, nullptr);
        // The render uses the same block size that the instance was loaded with.
        options.blockSize = blockSize;
        const auto audio = render (*loaded.instance, midi, options);
        ASSERT_EQ (audio.getNumSamples(), expected.getNumSamples());
        for (int c = 0; c < 2; ++c)
        {
            int firstDifference = -1;
            // Samples are compared for exact equality and the search stops at the first mismatch,
            // so a failure reports where the audio diverges. A value of -1 means the channels are
            // identical.
            for (int i = 0; i < audio.getNumSamples() && firstDifference < 0; ++i)
                if (audio.getSample (c, i) != expected.getSample (c, i))
                    firstDifference = i;
            EXPECT_EQ (firstDifference, -1) << "block " << blockSize << " channel " << c;
        }
    }
}

TEST (ProcessorHost, InstancesShareNothing)
{
    // Both instances are alive together, so state shared between them would show up in the second
    // one.
    auto first = loadBuiltPlugin();
    auto second = loadBuiltPlugin();
    ASSERT_NE (first.instance, nullptr);
    ASSERT_NE (second.instance, nullptr);

    EXPECT_TRUE (setParameterNormalised (*first.instance, "Rack Control 02", 0.9f));
    EXPECT_NEAR (rackControls (*first.instance)[1]->getValue(), 0.9f, 1.0e-6f);
    EXPECT_NEAR (rackControls (*second.instance)[1]->getValue(), std::log (90.0) / std::log (1000.0), 1.0e-6);

    RenderOptions options;
    options.seconds = 0.5;
    const auto notes = sequenceOf ({ { 0.0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
    const auto played = render (*first.instance, notes, options);
    // Rendered after the first instance has played, so a note leaking across would break the exact
    // silence.
    const auto quiet = render (*second.instance, {}, options);
    EXPECT_GT (rmsOf (played, 0, 0.1, 0.5), 0.01);
    EXPECT_EQ (quiet.getMagnitude (0, quiet.getNumSamples()), 0.0f);

    // The second instance plays the default patch untouched by the first one's setting.
    auto fresh = loadBuiltPlugin();
    ASSERT_NE (fresh.instance, nullptr);
    // The second instance has already rendered half a second of silence and the fresh one has not,
    // so equality also requires that silent running leaves no trace in a later note.
    const auto secondPlayed = render (*second.instance, notes, options);
    const auto freshPlayed = render (*fresh.instance, notes, options);
    for (int i = 0; i < secondPlayed.getNumSamples(); ++i)
        ASSERT_EQ (secondPlayed.getSample (0, i), freshPlayed.getSample (0, i)) << i;
}
