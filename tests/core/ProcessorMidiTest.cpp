// What the audio callback takes from the host besides audio: MIDI messages turned into the
// engine's events, a crowded block split into stretches the event list holds, and the transport read from the play
// head.

#include "core/HostBlockInput.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

using namespace vemla::orvek;

namespace
{
struct ConversionCase
{
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool converted;
    RackMidiEventKind kind;
    int data;
    float value;
    int position14;
};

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

juce::MidiBuffer bufferOf (std::initializer_list<std::pair<juce::MidiMessage, int>> messages)
{
    juce::MidiBuffer buffer;
    for (auto& [message, position] : messages)
        buffer.addEvent (message, position);
    return buffer;
}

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
        event.value = 99.0f;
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
    EXPECT_EQ (event.value, 1.0f / 127.0f);
}

// A block's MIDI walked as the audio callback walks it: stretch after stretch until the block ends.
struct Delivered
{
    int absoluteOffset;
    RackMidiEvent event;
};

struct Stretches
{
    std::vector<int> lengths, counts;
    std::vector<Delivered> events;
};

Stretches playStretches (const juce::MidiBuffer& midi, int numSamples, bool panic)
{
    Stretches result;
    std::array<RackMidiEvent, maxBlockMidiEvents> events{};
    auto next = midi.cbegin();
    int start = 0;
    do
    {
        const auto piece = convertBlockMidi (next, midi.cend(), start, numSamples, panic && start == 0, events);
        result.lengths.push_back (piece.endSample - start);
        result.counts.push_back (piece.eventCount);
        for (int i = 0; i < piece.eventCount; ++i)
            result.events.push_back ({ start + events[(size_t) i].sampleOffset, events[(size_t) i] });
        start = piece.endSample;
        next = piece.next;
    } while (start < numSamples && result.lengths.size() < 10000);
    return result;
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
    const auto spread = [] (int i) { return i * 256 / 600; };
    const auto same = [] (int offset) { return [offset] (int) { return offset; }; };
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
        for (int i = 0; i < c.messages; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, i % 128), c.positionOf (i));

        const auto played = playStretches (midi, c.numSamples, c.panic);
        EXPECT_EQ ((int) played.lengths.size(), c.stretches) << c.name;
        int covered = 0;
        for (size_t k = 0; k < played.lengths.size(); ++k)
        {
            EXPECT_GE (played.lengths[k], c.numSamples > 0 ? 1 : 0) << c.name << " stretch " << k;
            EXPECT_LE (played.counts[k], maxBlockMidiEvents) << c.name << " stretch " << k;
            covered += played.lengths[k];
        }
        EXPECT_EQ (covered, c.numSamples) << c.name;

        // Every message once, in the block's order, at its own sample; a panic first, at 0.
        const int first = c.panic ? 1 : 0;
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

TEST (ProcessorMidi, SkippedMessagesTakeNoPlace)
{
    auto midi = bufferOf ({ { juce::MidiMessage::programChange (1, 3), 0 },
                            { juce::MidiMessage::aftertouchChange (1, 60, 20), 1 },
                            { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 2 } });
    std::array<RackMidiEvent, maxBlockMidiEvents> events{};
    ASSERT_EQ (convertBlockMidi (midi.cbegin(), midi.cend(), 0, 16, false, events).eventCount, 1);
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
    const Case cases[] = { { 700, 512, 511 }, { -5, 512, 0 }, { 3, 1, 0 }, { 12, 0, 0 }, { 511, 512, 511 } };
    for (auto& c : cases)
    {
        // MidiBuffer keeps positions as given, so a host can hand one outside the block.
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), c.position);
        std::array<RackMidiEvent, maxBlockMidiEvents> events{};
        const auto piece = convertBlockMidi (midi.cbegin(), midi.cend(), 0, c.numSamples, false, events);
        ASSERT_EQ (piece.eventCount, 1);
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
    PositionInfo nothingSet;

    FixedPlayHead fullHead (full), noTempoHead (noTempo), emptyHead (nothingSet), noPositionHead ({});

    struct Case
    {
        const char* name;
        juce::AudioPlayHead* head;
        double bpm, position;
        bool playing, valid;
    };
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
