/*
 * Turns either kind of MIDI input into one sequence timed in seconds, the form render expects.
 * parseNoteList builds note pairs from text, and readMidiFile converts a file's ticks and merges
 * its tracks. Both link each note-on to its note-off at the end, and on failure both fill error
 * and return no sequence.
 */
#include "MidiNoteList.h"

namespace vemla::orvek::host
{

std::optional<juce::MidiMessageSequence> parseNoteList (const juce::String& text, juce::String& error)
{
    juce::MidiMessageSequence sequence;
    for (auto entry : juce::StringArray::fromTokens (text, ",", ""))
    {
        entry = entry.trim();
        // Stray commas are harmless, and an empty text gives an empty sequence rather than an
        // error.
        if (entry.isEmpty())
            continue;
        auto fields = juce::StringArray::fromTokens (entry, ":", "");
        // Only the characters are checked here, which also catches an empty field as in "60::1". A
        // minus sign passes, so "-1:0:1" is turned down by the range test below.
        auto isNumber = [] (const juce::String& s) { return s.trim().containsOnly ("0123456789.-") && s.trim().isNotEmpty(); };
        if (fields.size() < 3 || fields.size() > 4 || ! std::all_of (fields.begin(), fields.end(), isNumber))
        {
            error = "Bad note entry \"" + entry + "\": expected note:start:length[:velocity]";
            return std::nullopt;
        }
        const int note = fields[0].getIntValue();
        const double start = fields[1].getDoubleValue();
        const double length = fields[2].getDoubleValue();
        const int velocity = fields.size() == 4 ? fields[3].getIntValue() : 100;
        if (note < 0 || note > 127 || start < 0.0 || length <= 0.0 || velocity < 1 || velocity > 127)
        {
            error = "Note entry out of range: \"" + entry + "\"";
            return std::nullopt;
        }
        sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), start);
        // "64:0.5:0.5:90" goes on at 0.5 s and off at 1.0 s.
        sequence.addEvent (juce::MidiMessage::noteOff (1, note), start + length);
    }
    sequence.updateMatchedPairs();
    return sequence;
}

std::optional<juce::MidiMessageSequence> readMidiFile (const juce::File& file, juce::String& error)
{
    juce::FileInputStream stream (file);
    juce::MidiFile midiFile;
    if (! stream.openedOk() || ! midiFile.readFrom (stream))
    {
        error = "Cannot read the MIDI file " + file.getFullPathName();
        return std::nullopt;
    }
    // Done before merging, while the MidiFile still holds all tracks: the tempo events that set
    // the tick length may sit in a different track from the notes.
    midiFile.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence merged;
    for (int track = 0; track < midiFile.getNumTracks(); ++track)
        merged.addSequence (*midiFile.getTrack (track), 0.0);
    merged.updateMatchedPairs();
    return merged;
}

} // namespace vemla::orvek::host
