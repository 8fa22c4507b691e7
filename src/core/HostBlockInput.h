#pragma once
// What the audio callback takes from the host for each block besides audio: the transport from
// the play head and the block's MIDI turned into the engine's events. Allocation-free.

#include "engine/MidiTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <span>
#include <vector>

namespace vemla::orvek
{

inline constexpr int maxBlockMidiEvents = 512;
inline constexpr double defaultHostTempo = 120.0;

struct HostTransport
{
    double bpm = defaultHostTempo;
    double positionQuarterNotes = 0.0;
    bool playing = false;
    bool positionValid = false;
};

// No play head, or one without a position: 120 BPM, position 0, stopped, not valid.
HostTransport readHostTransport (juce::AudioPlayHead* playHead);

// One raw message; false for the messages the rack ignores (polyphonic aftertouch, program
// change, system exclusive and the other system messages). The MIDI channel is ignored.
bool convertMidiMessage (const std::uint8_t* data, int numBytes, std::int32_t sampleOffset,
                         RackMidiEvent& event) noexcept;

// Messages a block could not play: those its last sample's stretch could not take, and all of a
// block without samples. They reach the engine at the next block's first sample, in their order,
// before that block's own. The room is made at preparation and never grows: twice the most
// messages a VST3 block brings in. When more would wait than it holds, the newest are left out.
inline constexpr int maxHeldMidiEvents = 8192;

class HeldMidi
{
public:
    // Message thread, while no block runs: makes the room and forgets what was held (the engine
    // was reset with its voices).
    void prepare();

    // What waits, oldest first; consume() marks the first `count` as played.
    std::span<const RackMidiEvent> pending() const noexcept;
    void consume (int count) noexcept;

    // At the end of a block: keeps what still waits and, after it, the messages from `from` on.
    void keepRest (juce::MidiBufferIterator from, juce::MidiBufferIterator end) noexcept;
    // Adds messages after what waits: what a bypass kept for the rack.
    void hold (std::span<const RackMidiEvent> more) noexcept;

    // Lets everything waiting go, keeping the room: a bypass ends what was played before it.
    void forget() noexcept;

private:
    std::vector<RackMidiEvent> events;
    size_t played = 0;
};

// A stretch of a block whose events fit the engine's list: it plays samples [its start, endSample)
// with eventCount events; `next` is the first message a later stretch takes, and heldTaken says
// how many held messages it played.
struct BlockMidiPiece
{
    int endSample = 0;
    int eventCount = 0;
    juce::MidiBufferIterator next;
    int heldTaken = 0;
};

// The event list of the stretch starting at sample `start`, from message `from` on: an
// all-notes-off first when panic is set, then the held messages at the stretch's first sample,
// then the converted messages in order, their offsets clamped into the block and counted from
// `start`. A crowded block is played in stretches rather than losing messages: when the list is
// full, the stretch ends before the sample of the first message left over, so that the whole of
// that sample is played by the next stretch at its own time. Only when more messages than the list
// holds fall on one sample does the stretch end after it, and the rest are played one sample later
// (after the block's last sample, by the next block: see HeldMidi). A block without samples takes
// nothing.
BlockMidiPiece convertBlockMidi (juce::MidiBufferIterator from, juce::MidiBufferIterator end, int start, int numSamples,
                                 bool panic, std::span<const RackMidiEvent> held,
                                 std::span<RackMidiEvent> events) noexcept;

} // namespace vemla::orvek
