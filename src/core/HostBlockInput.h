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

// The block's event list: an all-notes-off at 0 first when panic is set, then the converted
// messages in order with their offsets clamped into the block, until the list is full.
int convertBlockMidi (const juce::MidiBuffer& midi, int numSamples, bool panic,
                      std::span<RackMidiEvent> events) noexcept;

} // namespace vemla::orvek
