#pragma once
// What the audio callback takes from the host for each block besides audio: the transport from
// the play head and the block's MIDI turned into the engine's events. Allocation-free.

#include "engine/MidiTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <span>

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

// A stretch of a block whose events fit the engine's list: it plays samples [its start, endSample)
// with eventCount events; `next` is the first message a later stretch takes.
struct BlockMidiPiece
{
    int endSample = 0;
    int eventCount = 0;
    juce::MidiBufferIterator next;
};

// The event list of the stretch starting at sample `start`, from message `from` on: an
// all-notes-off first when panic is set, then the converted messages in order, their offsets
// clamped into the block and counted from `start`. A crowded block is played in stretches rather
// than losing messages: when the list is full, the stretch ends before the sample of the first
// message left over, so that the whole of that sample is played by the next stretch at its own
// time. Only when more messages than the list holds fall on one sample does the stretch end after
// it, and the rest are played one sample later (on the block's last sample, the rest are lost).
BlockMidiPiece convertBlockMidi (juce::MidiBufferIterator from, juce::MidiBufferIterator end, int start, int numSamples,
                                 bool panic, std::span<RackMidiEvent> events) noexcept;

} // namespace vemla::orvek
