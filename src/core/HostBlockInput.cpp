/*
 * Reduces the host's play head and raw MIDI bytes to plain values and fixed-size events. Both MIDI
 * paths share convertMidiMessage: convertBlockMidi uses it to fill the list of one stretch, and
 * HeldMidi::keepRest uses it to store what the block could not play. A block is worked through by
 * calling convertBlockMidi again with the returned endSample and next until endSample reaches
 * numSamples. Held events go in through pending(), and heldTaken is the count consume() needs
 * before keepRest() drops the played ones.
 */
#include "core/HostBlockInput.h"

#include <algorithm>

namespace vemla::orvek
{
namespace
{
float unitFromByte (int byte)
{
    return (float) std::clamp (byte, 0, 127) / 127.0f;
}

RackMidiEvent makeEvent (std::int32_t offset, RackMidiEventKind kind, int data = 0, float value = 0.0f)
{
    // position14 keeps its default here; the song position case fills it in afterwards.
    RackMidiEvent event;
    event.sampleOffset = offset;
    event.kind = (std::uint8_t) kind;
    event.data = (std::uint8_t) data;
    event.value = value;
    return event;
}
} // namespace

HostTransport readHostTransport (juce::AudioPlayHead* playHead)
{
    HostTransport transport;
    if (playHead == nullptr)
        return transport;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return transport;

    // Tempo and position fall back separately, so a host that reports a position without a tempo
    // still gives a valid transport, at 120 BPM.
    transport.bpm = position->getBpm().orFallback (defaultHostTempo);
    transport.positionQuarterNotes = position->getPpqPosition().orFallback (0.0);
    transport.playing = position->getIsPlaying();
    transport.positionValid = true;
    return transport;
}

bool convertMidiMessage (const std::uint8_t* data, int numBytes, std::int32_t sampleOffset,
                         RackMidiEvent& event) noexcept
{
    if (data == nullptr || numBytes < 1)
        return false;

    // Missing data bytes read as 0, so a truncated note-on ends up as a note-off. On a false
    // return, event is left untouched.
    const int status = data[0];
    const int d1 = numBytes > 1 ? data[1] : 0;
    const int d2 = numBytes > 2 ? data[2] : 0;
    const int high = status & 0xF0;

    switch (high)
    {
    case 0x90:
        if (d2 > 0)
        {
            // 1/127 as a single-precision constant, as velocities are scaled everywhere.
            event = makeEvent (sampleOffset, RackMidiEventKind::noteOn, d1, (float) d2 * (1.0f / 127.0f));
            return true;
        }
        // A note-on with velocity 0 is a note-off by MIDI convention.
        [[fallthrough]];
    case 0x80:
        event = makeEvent (sampleOffset, RackMidiEventKind::noteOff, d1);
        return true;
    case 0xB0:
        if (d1 == 123 || d1 == 120)
            event = makeEvent (sampleOffset, RackMidiEventKind::allNotesOff);
        else
            event = makeEvent (sampleOffset, RackMidiEventKind::controller, std::clamp (d1, 0, 127), unitFromByte (d2));
        return true;
    case 0xE0:
    {
        // Centre 8192 maps to 0; each side is scaled by its own width, so both ends reach +-1.
        const int v = d2 * 128 + d1;
        // Bytes 0 and 64 give 8192 and so 0; 127 and 127 give 16383, and 8191 / 8191 is 1.
        const float bend = v >= 8192 ? (float) (v - 8192) / 8191.0f : (float) (v - 8192) / 8192.0f;
        event = makeEvent (sampleOffset, RackMidiEventKind::pitchBend, 0, bend);
        return true;
    }
    case 0xD0:
        event = makeEvent (sampleOffset, RackMidiEventKind::channelPressure, 0, unitFromByte (d1));
        return true;
    default:
        break;
    }

    // System messages carry no channel, so the whole status byte is compared.
    switch (status)
    {
    case 0xF8:
        event = makeEvent (sampleOffset, RackMidiEventKind::clock);
        return true;
    case 0xF2:
        event = makeEvent (sampleOffset, RackMidiEventKind::songPosition);
        event.position14 = (std::uint16_t) std::clamp (d2 * 128 + d1, 0, 16383);
        return true;
    case 0xFA:
        event = makeEvent (sampleOffset, RackMidiEventKind::start);
        return true;
    case 0xFB:
        event = makeEvent (sampleOffset, RackMidiEventKind::continuePlaying);
        return true;
    case 0xFC:
        event = makeEvent (sampleOffset, RackMidiEventKind::stop);
        return true;
    default:
        return false;
    }
}

void HeldMidi::prepare()
{
    // keepRest() and hold() stop at capacity(), so this reservation is what keeps their pushes
    // from allocating.
    events.reserve ((size_t) maxHeldMidiEvents);
    events.clear();
    played = 0;
}

std::span<const RackMidiEvent> HeldMidi::pending() const noexcept
{
    return std::span<const RackMidiEvent> (events).subspan (played);
}

void HeldMidi::consume (int count) noexcept
{
    // The bound keeps played within events, which subspan in pending() requires. Nothing is
    // erased, so a span taken earlier stays readable.
    played = std::min (played + (size_t) std::max (count, 0), events.size());
}

void HeldMidi::keepRest (juce::MidiBufferIterator from, juce::MidiBufferIterator end) noexcept
{
    // Erasing moves the rest forward in place; the pushes stay within the reserved room.
    events.erase (events.begin(), events.begin() + (std::ptrdiff_t) played);
    played = 0;
    for (auto it = from; it != end && events.size() < events.capacity(); ++it)
    {
        const auto metadata = *it;
        RackMidiEvent event;
        // Offset 0, because these play at the next block's first sample.
        if (convertMidiMessage (metadata.data, metadata.numBytes, 0, event))
            events.push_back (event);
    }
}

void HeldMidi::hold (std::span<const RackMidiEvent> more) noexcept
{
    for (const auto& event : more)
        if (events.size() < events.capacity())
            events.push_back (event);
}

void HeldMidi::forget() noexcept
{
    events.clear();
    played = 0;
}

BlockMidiPiece convertBlockMidi (juce::MidiBufferIterator from, juce::MidiBufferIterator end, int start, int numSamples,
                                 bool panic, std::span<const RackMidiEvent> held,
                                 std::span<RackMidiEvent> events) noexcept
{
    if (numSamples <= 0)
        return { 0, 0, from, 0 };

    // The count never passes the caller's span, even if it is shorter than maxBlockMidiEvents.
    const auto capacity = (int) std::min (events.size(), (size_t) maxBlockMidiEvents);
    int count = 0;
    if (panic && count < capacity)
        events[(size_t) count++] = makeEvent (0, RackMidiEventKind::allNotesOff);

    const int lastSample = numSamples - 1;
    start = std::clamp (start, 0, lastSample);

    int heldTaken = 0;
    for (const auto& heldEvent : held)
    {
        // from goes back unmoved: the block's own messages must wait until the held ones are
        // through.
        if (count >= capacity)
            return { start + 1, count, from, heldTaken };
        events[(size_t) count] = heldEvent;
        events[(size_t) count++].sampleOffset = 0;
        ++heldTaken;
    }

    // The listed messages of the latest sample: they are handed back whole when the list fills
    // in the middle of that sample.
    int groupOffset = -1, groupIndex = count;
    auto groupStart = from;

    for (auto it = from; it != end; ++it)
    {
        const auto metadata = *it;
        // Messages left over from an earlier crowded sample move up to start: with start 11, one
        // stamped 10 gets event offset 0.
        const int offset = std::clamp (metadata.samplePosition, start, lastSample);
        RackMidiEvent event;
        if (! convertMidiMessage (metadata.data, metadata.numBytes, offset - start, event))
            continue;

        // Tested after conversion, so an ignored message never cuts a stretch short.
        if (count >= capacity)
        {
            // Ending before this sample would make an empty stretch and no progress, so it ends
            // one sample later.
            if (offset == start)
                return { start + 1, count, it, heldTaken };
            // If entries 500 to 511 fall on sample 40 and another follows there, the stretch ends
            // at 40 with 500 events, and the next one rereads that sample from groupStart.
            if (offset == groupOffset)
                return { offset, groupIndex, groupStart, heldTaken };
            return { offset, count, it, heldTaken };
        }

        if (offset != groupOffset)
        {
            groupOffset = offset;
            groupIndex = count;
            groupStart = it;
        }
        events[(size_t) count++] = event;
    }
    return { numSamples, count, end, heldTaken };
}

} // namespace vemla::orvek
