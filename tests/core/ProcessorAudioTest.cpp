// The audio callback in-process: buses and input feeding, cleared channels, panic, the default
// patch's pitch, identical audio at every block size, and no allocation or lock in a block.

#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "support/AllocationGuard.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Tests that build their rig without a rate still use this one to turn samples into hertz, so it
// has to match the rate those rigs run at.
constexpr double rate = 48000.0;

// A host inlet wired straight to the main output: what comes in goes out.
RackState throughRack()
{
    // Module 1 feeds module 2 with one cable for each side. The ids are assigned by hand, so both
    // next-id counters go on from 3 and nothing added later can share an id with these.
    RackState rack;
    addDefaultPatchModule (rack, 1, ModuleType::hostInlet, 0, 0);
    addDefaultPatchModule (rack, 2, ModuleType::audioOutput, 10, 0);
    rack.findPlacement (2)->parameters[1] = 0.0f; // no soft clip, so left and right compare linearly
    rack.nextModuleId = 3;
    rack.cables = { { 1, 1, 0, 2, 0, 0 }, { 2, 1, 1, 2, 1, 0 } };
    rack.nextCableId = 3;
    return rack;
}

// A pure function of the sample index, so a check can recompute the input at any delay instead of
// storing it.
float leftInput (std::int64_t i)
{
    return 0.4f * std::sin ((float) i * 0.031f);
}
// Level and frequency both differ from the left signal, so swapped or merged sides show up in the
// comparisons.
float rightInput (std::int64_t i)
{
    return 0.2f * std::cos ((float) i * 0.017f);
}

// The best normalised correlation of the output with the input at a delay of 0 or 1 sample.
double correlationWithInput (const std::vector<float>& output, float (*input) (std::int64_t))
{
    // Starting at zero means that a silent or inverted output scores 0 and cannot pass a
    // threshold. The score is normalised, so it judges the shape and sign of the signal, not its
    // level.
    double best = 0.0;
    for (int delay = 0; delay <= 1; ++delay)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        // The first 1000 samples are left out so that a start-up transient does not count. Of a
        // 4800 sample render 3800 are compared; an output of 1000 samples or fewer scores 0.
        for (size_t i = 1000; i < output.size(); ++i)
        {
            const double x = input ((std::int64_t) i - delay), y = output[i];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        // A silent output leaves yy at zero, and the division below would then give no usable
        // number.
        if (xx > 0.0 && yy > 0.0)
            best = std::max (best, xy / std::sqrt (xx * yy));
    }
    return best;
}

// Positions count from the start of the whole render, not of a block: the tests use ones such as
// 9000 with blocks of 512.
std::vector<TimedMidi> notes (std::initializer_list<std::pair<std::int64_t, juce::MidiMessage>> list)
{
    std::vector<TimedMidi> result;
    for (auto& [sample, message] : list)
        result.push_back ({ sample, message });
    return result;
}
} // namespace

TEST (ProcessorAudio, InputBusesFeedTheEngine)
{
    struct Case
    {
        const char* name;
        int inputs;
        // Not looked at for the silent case, which leaves the loop before this comparison.
        bool leftEqualsRight;
        bool silent;
    };
    const Case cases[] = {
        { "stereo input", 2, false, false },
        { "mono input feeds both sides", 1, true, false },
        { "disabled input", 0, true, true },
    };
    for (auto& c : cases)
    {
        ProcessorRig rig (c.inputs, 2);
        ASSERT_TRUE (rig.layoutAccepted) << c.name;
        rig.install (throughRack());
        const auto out = rig.render (
            4800, 256, {}, [] (int channel, std::int64_t i) { return channel == 0 ? leftInput (i) : rightInput (i); });
        const auto left = channelOf (out, 0), right = channelOf (out, 1);
        // Compares two truth values: the silent case needs both sides at exactly zero, while the
        // others need a signal on at least one side.
        EXPECT_EQ (peak (left) == 0.0f && peak (right) == 0.0f, c.silent) << c.name;
        if (c.silent)
            continue;
        EXPECT_GT (peak (left), 0.1f) << c.name;
        // The comparison is exact. A mono input must reach both sides bit for bit, and a stereo
        // input must not collapse into one signal.
        EXPECT_EQ (left == right, c.leftEqualsRight) << c.name;
        // Whatever the input, the left output follows the left input.
        EXPECT_GT (correlationWithInput (left, leftInput), 0.99) << c.name;
    }
}

// With two inputs and one output the host passes a single two-channel buffer for both directions.
// Channel 1 has no output to overwrite it, so input left there would reach the host as if it were
// sound.
TEST (ProcessorAudio, ChannelsThatCarriedOnlyInputAreCleared)
{
    ProcessorRig rig (2, 1);
    ASSERT_TRUE (rig.layoutAccepted);
    rig.install (throughRack());

    juce::AudioBuffer<float> block (2, 256);
    for (int i = 0; i < 256; ++i)
    {
        block.setSample (0, i, leftInput (i));
        block.setSample (1, i, rightInput (i));
    }
    juce::MidiBuffer midi;
    rig.processor->processBlock (block, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (block.getSample (1, i), 0.0f) << i;
    // The real output must still carry signal, so clearing the whole buffer would not pass.
    EXPECT_GT (block.getMagnitude (0, 0, 256), 0.0f);
}

TEST (ProcessorAudio, PanicWaitsForABlockWithSamples)
{
    ProcessorRig rig;
    juce::MidiBuffer midi;
    // The smallest pair that shows the difference: a block of no samples must leave the request
    // standing, and a single sample is enough to consume it.
    juce::AudioBuffer<float> empty (2, 0), one (2, 1);

    rig.processor->panicRequested = true;
    rig.processor->processBlock (empty, midi);
    EXPECT_TRUE (rig.processor->panicRequested.load());
    rig.processor->processBlock (one, midi);
    EXPECT_FALSE (rig.processor->panicRequested.load());
}

TEST (ProcessorAudio, PanicSilencesHeldNotes)
{
    ProcessorRig rig;
    // No note-off follows, so the note is still held when this render ends, and only the panic can
    // end it. The next render goes on from the same engine state.
    rig.render (9600, 512, notes ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } }));
    rig.processor->panicRequested = true;
    // The release of the default envelope is over well within two seconds.
    const auto after = rig.render (96000, 512);
    // Looks at the last 6000 samples, from 1.875 seconds after the panic, and wants exact zeros
    // rather than a quiet tail.
    EXPECT_EQ (peak (channelOf (after, 0), 90000), 0.0f);
}

TEST (ProcessorAudio, DefaultPatchPlaysMiddleCAndIsSilentWithoutNotes)
{
    ProcessorRig rig;
    const auto quiet = rig.render (24000, 512);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (peak (channelOf (quiet, c)), 0.0f) << c;

    const auto played =
        rig.render (48000, 512, notes ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } }));
    for (int c = 0; c < 2; ++c)
    {
        const auto samples = channelOf (played, c);
        // The window from 0.2 to 0.9 seconds keeps the note's attack and the end of the render out
        // of the level and pitch measurements.
        EXPECT_GT (rms (samples, 9600, 43200), 0.01) << c;
        // Note 60 lies nine semitones below A at 440 Hz: 440 * 2^(-9/12) = 261.63 Hz. The
        // tolerance of 0.3 Hz is about two cents.
        EXPECT_NEAR (fundamentalFrequency (samples, rate, 100.0, 1000.0, 9600, 43200), 261.63, 0.3) << c;
        for (auto x : samples)
            ASSERT_FALSE (isBadSample (x));
    }
}

TEST (ProcessorAudio, EveryBlockSizeRendersTheSameAudio)
{
    // No event falls on the first sample of a block, except with blocks of one sample. Sample 100,
    // for example, is offset 36 in the second block of 64 and offset 2 in a block of 7, so events
    // must take effect inside a block.
    const auto midi = notes ({
        { 100, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
        { 1000, juce::MidiMessage::controllerEvent (1, 1, 90) },
        { 3000, juce::MidiMessage::pitchWheel (1, 10000) },
        { 5000, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 70) },
        { 6001, juce::MidiMessage::noteOff (1, 60) },
        { 9000, juce::MidiMessage::noteOff (1, 67) },
    });
    // A whole number of blocks for 64, 512 and 4096, while blocks of 7 leave 3 samples over.
    constexpr std::int64_t total = 12288;

    ProcessorRig reference;
    const auto expected = reference.render (total, 512, midi);
    // Without this, two silent renders would count as equal and the test would prove nothing.
    ASSERT_GT (expected.getMagnitude (0, 0, (int) total), 0.0f);

    for (int blockSize : { 1, 7, 64, 4096 })
    {
        // Each size gets a fresh rig prepared for it, because notes and phases left from another
        // render would change the audio.
        ProcessorRig rig (2, 2, rate, blockSize);
        const auto out = rig.render (total, blockSize, midi);
        // Equality has no tolerance, so even a rounding difference that depends on the block size
        // fails.
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE (channelOf (out, c) == channelOf (expected, c)) << "block " << blockSize << " channel " << c;
    }
}

TEST (ProcessorAudio, BlocksNeitherAllocateNorLock)
{
    ProcessorRig rig;
    // Two blocks run before the guard exists, so work done once at the start is not counted.
    rig.render (1024, 512);

    // Edits waiting for the block: a command and, after it, a full publication.
    rig.processor->setModuleParameter (3, 0, 800.0f);
    rig.processor->publishRackToEngine (true, nullptr, 0);
    rig.processor->panicRequested = true;
    rig.processor->hostControls[1]->setValue (0.7f);

    // The buffer is filled ahead of the guard because adding events may allocate. It ends up with
    // 16 notes at samples 0 to 45 and 1200 controller events.
    juce::MidiBuffer midi;
    for (int note = 0; note < 16; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + note, (juce::uint8) 100), note * 3);
    // More than the list holds mid-block and on the last sample: the rest are held for the next
    // block, as is everything a block without samples brings.
    for (int position : { 100, 511 })
        for (int i = 0; i < 600; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, i % 128), position);
    juce::AudioBuffer<float> block (2, 512), empty (2, 0);
    block.clear();

    // Counting starts here, so everything the test itself has to allocate must be built above this
    // line.
    AllocationGuard guard;
    rig.processor->processBlock (block, midi);
    rig.processor->processBlock (empty, midi);
    rig.processor->processBlock (block, midi);
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.deallocations(), 0);
    EXPECT_EQ (guard.blockingCalls(), 0);
}

TEST (ProcessorAudio, TheEngineFollowsTheHostTransport)
{
    struct FixedPlayHead : juce::AudioPlayHead
    {
        // An empty result stands for a host that has a play head but cannot tell its position.
        juce::Optional<PositionInfo> getPosition() const override { return position; }
        juce::Optional<PositionInfo> position;
    };
    using PositionInfo = juce::AudioPlayHead::PositionInfo;
    PositionInfo playing;
    playing.setBpm (140.0);
    playing.setPpqPosition (8.0);
    playing.setIsPlaying (true);
    // Tempo and playing state are left unset, so the engine has to fall back to 120 while still
    // taking the position as valid.
    PositionInfo noTempo;
    noTempo.setPpqPosition (2.0);

    struct Case
    {
        const char* name;
        bool withHead;
        juce::Optional<PositionInfo> position;
        double bpm;
        bool playing, valid;
    };
    const Case cases[] = {
        { "no play head", false, {}, 120.0, false, false },
        { "a play head without a position", true, {}, 120.0, false, false },
        { "a playing host", true, playing, 140.0, true, true },
        { "a position without a tempo", true, noTempo, 120.0, false, true },
    };
    for (auto& c : cases)
    {
        ProcessorRig rig;
        FixedPlayHead head;
        head.position = c.position;
        rig.processor->setPlayHead (c.withHead ? &head : nullptr);
        // One sample is enough, as the play head is read during a block.
        rig.render (1, 1);
        const auto& transport = rig.processor->engine->transport;
        EXPECT_EQ (transport.tempo, c.bpm) << c.name;
        EXPECT_EQ (transport.playing, c.playing) << c.name;
        EXPECT_EQ (transport.positionValid, c.valid) << c.name;
        // The processor keeps a bare pointer, and head is destroyed before rig, so the pointer is
        // taken back while head still exists.
        rig.processor->setPlayHead (nullptr);
    }
}
