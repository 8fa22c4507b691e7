// What the audio callback takes from the host besides audio: MIDI messages turned into the
// engine's events, a crowded block split into stretches the event list holds, and the transport read from the play
// head.

#include "core/HostBlockInput.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

using namespace vemla::orvek;

namespace
{
// One raw message and the event fields it should give. When converted is false the remaining
// fields are placeholders that the test does not compare.
struct ConversionCase
{
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool converted;
    RackMidiEventKind kind;
    // The note or controller number, and 0 for kinds that have none.
    int data;
    // Velocity, controller and pressure run from 0 to 1; pitch bend runs from -1 to 1.
    float value;
    // Used by song position alone: low byte plus 128 times the high byte, so 5 and 2 give 5 + 256
    // = 261.
    int position14;
};

// The channel does not affect the result. Bend is centred on 8192 and scaled separately on each
// side: bytes 127 and 63 make 8191, one step below, or -1/8192, while the top at 16383 is 8191
// steps above and still gives exactly 1.
const ConversionCase conversionCases[] = {
    { "note-on", { 0x90, 60, 100 }, true, RackMidiEventKind::noteOn, 60, 100.0f / 127.0f, 0 },
    { "note-on on channel 16", { 0x9F, 61, 127 }, true, RackMidiEventKind::noteOn, 61, 1.0f, 0 },
    { "note-on velocity 0", { 0x90, 60, 0 }, true, RackMidiEventKind::noteOff, 60, 0.0f, 0 },
    { "note-off keeps no velocity", { 0x83, 72, 64 }, true, RackMidiEventKind::noteOff, 72, 0.0f, 0 },
    { "all notes off", { 0xB0, 123, 0 }, true, RackMidiEventKind::allNotesOff, 0, 0.0f, 0 },
    { "all sound off", { 0xB5, 120, 0 }, true, RackMidiEventKind::allNotesOff, 0, 0.0f, 0 },
    { "volume", { 0xB0, 7, 127 }, true, RackMidiEventKind::controller, 7, 1.0f, 0 },
    { "modulation wheel", { 0xB2, 1, 64 }, true, RackMidiEventKind::controller, 1, 64.0f / 127.0f, 0 },
    { "bend bottom", { 0xE0, 0, 0 }, true, RackMidiEventKind::pitchBend, 0, -1.0f, 0 },
    { "bend centre", { 0xE0, 0, 64 }, true, RackMidiEventKind::pitchBend, 0, 0.0f, 0 },
    { "bend top", { 0xE0, 127, 127 }, true, RackMidiEventKind::pitchBend, 0, 1.0f, 0 },
    { "bend one below centre", { 0xE0, 127, 63 }, true, RackMidiEventKind::pitchBend, 0, -1.0f / 8192.0f, 0 },
    { "channel pressure", { 0xD0, 127 }, true, RackMidiEventKind::channelPressure, 0, 1.0f, 0 },
    { "clock", { 0xF8 }, true, RackMidiEventKind::clock, 0, 0.0f, 0 },
    { "song position", { 0xF2, 5, 2 }, true, RackMidiEventKind::songPosition, 0, 0.0f, 261 },
    { "song position top", { 0xF2, 127, 127 }, true, RackMidiEventKind::songPosition, 0, 0.0f, 16383 },
    { "start", { 0xFA }, true, RackMidiEventKind::start, 0, 0.0f, 0 },
    { "continue", { 0xFB }, true, RackMidiEventKind::continuePlaying, 0, 0.0f, 0 },
    { "stop", { 0xFC }, true, RackMidiEventKind::stop, 0, 0.0f, 0 },
    { "polyphonic aftertouch", { 0xA0, 60, 10 }, false, {}, 0, 0.0f, 0 },
    { "program change", { 0xC0, 5 }, false, {}, 0, 0.0f, 0 },
    { "system exclusive", { 0xF0, 0x7E, 0x01, 0xF7 }, false, {}, 0, 0.0f, 0 },
    { "active sensing", { 0xFE }, false, {}, 0, 0.0f, 0 },
    { "reset", { 0xFF }, false, {}, 0, 0.0f, 0 },
    { "song select", { 0xF3, 1 }, false, {}, 0, 0.0f, 0 },
};

// MidiBuffer orders its events by position and keeps the order of insertion among equal positions.
juce::MidiBuffer bufferOf (std::initializer_list<std::pair<juce::MidiMessage, int>> messages)
{
    juce::MidiBuffer buffer;
    for (auto& [message, position] : messages)
        buffer.addEvent (message, position);
    return buffer;
}

// Answers with the position it was given. An empty Optional plays a host that has a play head but
// reports no position, which is a different case from having no play head.
class FixedPlayHead : public juce::AudioPlayHead
{
public:
    explicit FixedPlayHead (juce::Optional<PositionInfo> positionIn) : position (positionIn) {}
    juce::Optional<PositionInfo> getPosition() const override { return position; }

private:
    juce::Optional<PositionInfo> position;
};
} // namespace

TEST (ProcessorMidi, ConvertsEachMessageKind)
{
    for (auto& c : conversionCases)
    {
        RackMidiEvent event;
        // A value no message can produce. If the conversion left the field alone, for instance for
        // a note-off, the expected 0 would expose it.
        event.value = 99.0f;
        // The offset 17 should pass through unchanged, as this function knows nothing of the
        // block's length.
        const bool converted = convertMidiMessage (c.bytes.data(), (int) c.bytes.size(), 17, event);
        ASSERT_EQ (converted, c.converted) << c.name;
        if (! converted)
            continue;
        EXPECT_EQ (event.sampleOffset, 17) << c.name;
        EXPECT_EQ (event.kind, (std::uint8_t) c.kind) << c.name;
        EXPECT_EQ (event.data, c.data) << c.name;
        EXPECT_FLOAT_EQ (event.value, c.value) << c.name;
        EXPECT_EQ (event.position14, c.position14) << c.name;
    }
}

TEST (ProcessorMidi, VelocityUsesTheSinglePrecisionStep)
{
    const std::uint8_t bytes[] = { 0x90, 60, 1 };
    RackMidiEvent event;
    ASSERT_TRUE (convertMidiMessage (bytes, 3, 0, event));
    // Compared exactly, where the table above allows a few units in the last place.
    EXPECT_EQ (event.value, 1.0f / 127.0f);
}

// A block's MIDI walked as the audio callback walks it: stretch after stretch until the block
// ends, the held messages first, and what is left kept in `held` for the next block.
struct Delivered
{
    // Counted from the start of the first block, so that events of different stretches and blocks
    // can be compared directly.
    int absoluteOffset;
    RackMidiEvent event;
};

// Collects the results of one or more playBlock calls. Lengths and counts have one entry per
// stretch, events one per delivered message.
struct Stretches
{
    std::vector<int> lengths, counts;
    std::vector<Delivered> events;
};

void playBlock (Stretches& result, HeldMidi& held, int blockStart, const juce::MidiBuffer& midi, int numSamples,
                bool panic)
{
    std::array<RackMidiEvent, maxBlockMidiEvents> events{};
    auto next = midi.cbegin();
    int start = 0;
    // The body runs before the test of the condition, so a block with no samples still goes
    // through one conversion.
    do
    {
        // The held messages are offered on each pass and come before the block's own. The panic is
        // asked for in the first stretch alone; otherwise each stretch would silence the notes of
        // the one before it.
        const auto piece =
            convertBlockMidi (next, midi.cend(), start, numSamples, panic && start == 0, held.pending(), events);
        result.lengths.push_back (piece.endSample - start);
        result.counts.push_back (piece.eventCount);
        // Offsets count from the start of their stretch, so both the stretch's and the block's
        // start are added. A message at offset 3 of a stretch starting at 100 in a block starting
        // at 64 is at 167.
        for (int i = 0; i < piece.eventCount; ++i)
            result.events.push_back ({ blockStart + start + events[(size_t) i].sampleOffset, events[(size_t) i] });
        // Drops what this stretch has delivered; without it the next stretch would play the same
        // messages again.
        held.consume (piece.heldTaken);
        // The next stretch starts where this one ended. Should a stretch fail to advance, the
        // limit of 10,000 in the loop's condition ends the test instead of letting it hang.
        start = piece.endSample;
        next = piece.next;
    } while (start < numSamples && result.lengths.size() < 10000);
    // Comes after the loop, when next marks the first message that found no place in this block.
    held.keepRest (next, midi.cend());
}

Stretches playStretches (const juce::MidiBuffer& midi, int numSamples, bool panic)
{
    Stretches result;
    HeldMidi held;
    // A HeldMidi is prepared before its first block, which also leaves it empty.
    held.prepare();
    playBlock (result, held, 0, midi, numSamples, panic);
    return result;
}

// Message i of a run: controller 1 + i / 128 with value i % 128, so that each says which it is.
juce::MidiMessage numbered (int i)
{
    // Message 128 becomes controller 2 with value 0. The largest run here, 9000 messages, reaches
    // controller 71, well below 120 and 123, which would be converted into all-notes-off instead.
    return juce::MidiMessage::controllerEvent (1, 1 + i / 128, i % 128);
}

// The inverse of numbered(). The value was divided by 127, so it is rounded to the nearest integer
// before the number is put together again: controller 2 with value 5/127 is message 133.
int numberOf (const RackMidiEvent& event)
{
    return (event.data - 1) * 128 + (int) std::lround (event.value * 127.0f);
}

TEST (ProcessorMidi, CrowdedBlocksArePlayedInStretchesThatLoseNothing)
{
    struct Case
    {
        const char* name;
        int messages;
        bool panic;
        int numSamples;
        std::function<int (int)> positionOf, expectedOffsetOf;
        int stretches;
    };
    // Puts two or three messages on a sample. Messages 511 to 513 share sample 218, so a list of
    // 512 would fill inside that sample.
    const auto spread = [] (int i) { return i * 256 / 600; };
    const auto same = [] (int offset) { return [offset] (int) { return offset; }; };
    // A list holds 512 events and a panic takes one of those places. For 600 messages on sample
    // 100 the stretches are 0 to 100 with no message, one sample with 512, and the rest with 88.
    // With 1,100 after a panic, sample 0 carries the panic and 511 messages, sample 1 carries 512
    // and sample 2 the last 77.
    const Case cases[] = {
        { "a few messages", 10, false, 256, [] (int i) { return i * 20; }, [] (int i) { return i * 20; }, 1 },
        { "nothing", 0, false, 64, same (0), same (0), 1 },
        { "panic alone", 0, true, 64, same (0), same (0), 1 },
        { "512 messages fill one list", 512, false, 256, [] (int i) { return i / 2; }, [] (int i) { return i / 2; },
          1 },
        // The list fills in the middle of a sample: that sample moves whole to the next stretch.
        { "600 messages", 600, false, 256, spread, spread, 2 },
        { "600 messages after a panic", 600, true, 256, spread, spread, 2 },
        { "1,300 messages", 1300, false, 4096, [] (int i) { return i * 3; }, [] (int i) { return i * 3; }, 3 },
        // More than a list on one sample: the rest play one sample later, a list at a time.
        { "600 messages on one sample", 600, false, 256, same (100), [] (int i) { return i < 512 ? 100 : 101; }, 3 },
        { "1,100 messages on the first sample after a panic", 1100, true, 64, same (0),
          [] (int i) { return (i + 1) / 512; }, 3 },
        { "positions beyond the block land on its last sample", 300, false, 64, same (900), [] (int) { return 63; },
          1 },
    };
    for (auto& c : cases)
    {
        juce::MidiBuffer midi;
        // The value runs from 0 to 127 and repeats, enough to notice a message that is lost,
        // doubled or out of place.
        for (int i = 0; i < c.messages; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, i % 128), c.positionOf (i));

        const auto played = playStretches (midi, c.numSamples, c.panic);
        EXPECT_EQ ((int) played.lengths.size(), c.stretches) << c.name;
        // The stretches must add up to the block exactly; a gap or an overlap would render too few
        // or too many samples.
        int covered = 0;
        for (size_t k = 0; k < played.lengths.size(); ++k)
        {
            // A stretch without samples would make no progress and keep the callback in its loop.
            EXPECT_GE (played.lengths[k], c.numSamples > 0 ? 1 : 0) << c.name << " stretch " << k;
            EXPECT_LE (played.counts[k], maxBlockMidiEvents) << c.name << " stretch " << k;
            covered += played.lengths[k];
        }
        EXPECT_EQ (covered, c.numSamples) << c.name;

        // Every message once, in the block's order, at its own sample; a panic first, at 0.
        const int first = c.panic ? 1 : 0;
        // An assertion, because the loop below indexes the events by message number.
        ASSERT_EQ ((int) played.events.size(), c.messages + first) << c.name;
        if (c.panic)
        {
            EXPECT_EQ (played.events[0].event.kind, (std::uint8_t) RackMidiEventKind::allNotesOff) << c.name;
            EXPECT_EQ (played.events[0].absoluteOffset, 0) << c.name;
        }
        for (int i = 0; i < c.messages; ++i)
        {
            const auto& delivered = played.events[(size_t) (i + first)];
            ASSERT_EQ (delivered.event.value, (float) (i % 128) / 127.0f) << c.name << " " << i;
            ASSERT_EQ (delivered.absoluteOffset, c.expectedOffsetOf (i)) << c.name << " " << i;
        }
    }
}

TEST (ProcessorMidi, WhatABlockCannotPlayOpensTheNextBlock)
{
    // Each block brings `messages` more, numbered on from the last block's, at `position`.
    struct HostBlock
    {
        int numSamples, messages, position;
    };
    struct Case
    {
        const char* name;
        std::vector<HostBlock> blocks;
        std::function<int (int)> expectedOffsetOf;
        int delivered;
    };
    // The last sample of the first block takes one list of 512; the remainder opens the next block
    // at 64.
    const auto lastSampleThenNext = [] (int i) { return i < 512 ? 63 : 64; };
    // In the 2,048 case the last sample takes 512 and the next block plays the other 1,536 on
    // samples 64, 65 and 66. For blocks without samples the offsets i / 512 mean that the whole
    // crowd was held: of 513 messages 512 play on sample 0 of the next block and the last on
    // sample 1.
    const Case cases[] = {
        { "600 on the last sample", { { 64, 600, 63 }, { 64, 0, 0 } }, lastSampleThenNext, 600 },
        { "600 beyond the block", { { 64, 600, 900 }, { 64, 0, 0 } }, lastSampleThenNext, 600 },
        // The next block plays what was held a list at a time, one sample after another.
        { "2,048 on the last sample", { { 64, 2048, 63 }, { 64, 0, 0 } }, [] (int i) { return 63 + i / 512; }, 2048 },
        { "held ones before the next block's own", { { 64, 600, 63 }, { 64, 10, 0 } }, lastSampleThenNext, 610 },
        { "513 in a block without samples", { { 0, 513, 0 }, { 64, 0, 0 } }, [] (int i) { return i / 512; }, 513 },
        { "two blocks without samples, then one of one sample",
          { { 0, 600, 0 }, { 0, 10, 5 }, { 1, 0, 0 }, { 64, 0, 0 } },
          [] (int i) { return i / 512; },
          610 },
        // Beyond the room the newest are lost.
        { "more than the room", { { 0, 9000, 0 }, { 64, 0, 0 } }, [] (int i) { return i / 512; }, maxHeldMidiEvents },
    };
    for (auto& c : cases)
    {
        HeldMidi held;
        held.prepare();
        Stretches played;
        // The message count runs on across the blocks, so the order can be checked over the whole
        // case.
        int blockStart = 0, sent = 0;
        for (auto& block : c.blocks)
        {
            juce::MidiBuffer midi;
            for (int i = 0; i < block.messages; ++i)
                midi.addEvent (numbered (sent++), block.position);
            playBlock (played, held, blockStart, midi, block.numSamples, false);
            blockStart += block.numSamples;
        }
        // The last block has to leave nothing waiting, or the count below would blame the wrong
        // cause.
        EXPECT_TRUE (held.pending().empty()) << c.name;

        // The oldest messages, once each, in the order they came, at their samples.
        ASSERT_EQ ((int) played.events.size(), c.delivered) << c.name;
        for (int i = 0; i < c.delivered; ++i)
        {
            const auto& delivered = played.events[(size_t) i];
            ASSERT_EQ (numberOf (delivered.event), i) << c.name;
            ASSERT_EQ (delivered.absoluteOffset, c.expectedOffsetOf (i)) << c.name << " " << i;
        }
    }
}

TEST (ProcessorMidi, APanicPrecedesHeldMessagesAndPreparationForgetsThem)
{
    HeldMidi held;
    held.prepare();
    juce::MidiBuffer crowd;
    // All 520 fall on the last sample: 512 play there and 8 are held.
    for (int i = 0; i < 520; ++i)
        crowd.addEvent (numbered (i), 63);

    Stretches played;
    playBlock (played, held, 0, crowd, 64, false);
    // An empty block with a panic. The events are 512 from the first block, then the panic, then
    // the 8 held ones, 521 in all. Held messages played before the panic would be silenced by it.
    playBlock (played, held, 64, {}, 64, true);
    ASSERT_EQ (played.events.size(), 521u);
    EXPECT_EQ (played.events[512].event.kind, (std::uint8_t) RackMidiEventKind::allNotesOff);
    EXPECT_EQ (played.events[512].absoluteOffset, 64);
    EXPECT_EQ (numberOf (played.events[513].event), 512);
    EXPECT_EQ (played.events[513].absoluteOffset, 64);

    Stretches afterPreparation;
    // The same crowd leaves 8 held again. This time they are discarded by prepare(), so the
    // following block adds nothing to the 512.
    playBlock (afterPreparation, held, 0, crowd, 64, false);
    EXPECT_EQ (held.pending().size(), 8u);
    held.prepare();
    playBlock (afterPreparation, held, 64, {}, 64, false);
    EXPECT_EQ (afterPreparation.events.size(), 512u);
}

TEST (ProcessorMidi, SkippedMessagesTakeNoPlace)
{
    auto midi = bufferOf ({ { juce::MidiMessage::programChange (1, 3), 0 },
                            { juce::MidiMessage::aftertouchChange (1, 60, 20), 1 },
                            { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 2 } });
    std::array<RackMidiEvent, maxBlockMidiEvents> events{};
    // Neither the program change nor the polyphonic aftertouch has an event kind, so the note
    // lands at index 0 and keeps its own position 2.
    ASSERT_EQ (convertBlockMidi (midi.cbegin(), midi.cend(), 0, 16, false, {}, events).eventCount, 1);
    EXPECT_EQ (events[0].data, 64);
    EXPECT_EQ (events[0].sampleOffset, 2);
}

TEST (ProcessorMidi, OffsetsAreClampedIntoTheBlock)
{
    struct Case
    {
        int position;
        int numSamples;
        int offset;
    };
    // The range is 0 to numSamples - 1: 700 in 512 samples becomes 511, -5 becomes 0, and in a
    // block of one sample each position becomes 0.
    const Case cases[] = { { 700, 512, 511 }, { -5, 512, 0 }, { 3, 1, 0 }, { 511, 512, 511 } };
    for (auto& c : cases)
    {
        // MidiBuffer keeps positions as given, so a host can hand one outside the block.
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), c.position);
        std::array<RackMidiEvent, maxBlockMidiEvents> events{};
        const auto piece = convertBlockMidi (midi.cbegin(), midi.cend(), 0, c.numSamples, false, {}, events);
        ASSERT_EQ (piece.eventCount, 1);
        // One message does not split the block, even when its position lies outside.
        EXPECT_EQ (piece.endSample, c.numSamples);
        EXPECT_EQ (events[0].sampleOffset, c.offset) << c.position << " in " << c.numSamples;
    }
}

TEST (ProcessorMidi, TransportFromThePlayHead)
{
    using PositionInfo = juce::AudioPlayHead::PositionInfo;
    PositionInfo full;
    full.setBpm (96.0);
    full.setPpqPosition (12.5);
    full.setIsPlaying (true);
    PositionInfo noTempo;
    noTempo.setPpqPosition (3.0);
    noTempo.setIsPlaying (true);
    // A position with none of its fields set, unlike the play head below that returns no position
    // at all.
    PositionInfo nothingSet;

    FixedPlayHead fullHead (full), noTempoHead (noTempo), emptyHead (nothingSet), noPositionHead ({});

    struct Case
    {
        const char* name;
        juce::AudioPlayHead* head;
        double bpm, position;
        bool playing, valid;
    };
    // Missing fields fall back to 120 bpm, position 0 and stopped. Validity depends on whether the
    // host returned a position, not on what it contains, so the empty one is still valid.
    const Case cases[] = {
        { "no play head", nullptr, 120.0, 0.0, false, false },
        { "no position", &noPositionHead, 120.0, 0.0, false, false },
        { "tempo, position and playing", &fullHead, 96.0, 12.5, true, true },
        { "a position without a tempo", &noTempoHead, 120.0, 3.0, true, true },
        { "an empty position", &emptyHead, 120.0, 0.0, false, true },
    };
    for (auto& c : cases)
    {
        const auto transport = readHostTransport (c.head);
        EXPECT_EQ (transport.bpm, c.bpm) << c.name;
        EXPECT_EQ (transport.positionQuarterNotes, c.position) << c.name;
        EXPECT_EQ (transport.playing, c.playing) << c.name;
        EXPECT_EQ (transport.positionValid, c.valid) << c.name;
    }
}
