#pragma once
// MIDI input for the headless host: a note list written on the command line, or a standard MIDI file.

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace vemla::orvek::host
{

// "note:start:length[:velocity]" entries separated by commas, times in seconds, velocity 1..127
// (100 when absent), e.g. "60:0:0.5,64:0.5:0.5:90". Returns none and an error text on bad input.
std::optional<juce::MidiMessageSequence> parseNoteList (const juce::String& text, juce::String& error);

// All tracks of a standard MIDI file merged, time stamps in seconds.
std::optional<juce::MidiMessageSequence> readMidiFile (const juce::File& file, juce::String& error);

} // namespace vemla::orvek::host
