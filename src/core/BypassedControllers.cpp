/*
 * Reduces a stream of controller messages to one slot for each kind, stamped with a rising count
 * on each write. A repeat replaces the slot's event and moves it to the back of the order. Taking
 * the events sorts the used slots by stamp and empties the store.
 */
#include "core/BypassedControllers.h"

#include <algorithm>

namespace vemla::orvek
{
namespace
{
RackMidiEvent controllerEvent (std::uint8_t number, float value)
{
    RackMidiEvent event;
    event.kind = (std::uint8_t) RackMidiEventKind::controller;
    event.data = number;
    event.value = value;
    return event;
}
} // namespace

void BypassedControllers::begin (const MidiState& rack) noexcept
{
    forget();
    if (rack.sustain > 0.0f)
    {
        keep (controllerEvent (64, rack.sustain));
        // Sent again after the pedal, the controller the rack heard last stays the last.
        if (rack.lastController < 128)
            keep (controllerEvent (rack.lastController, rack.lastControllerValue));
    }
}

void BypassedControllers::keep (const RackMidiEvent& event) noexcept
{
    switch ((RackMidiEventKind) event.kind)
    {
    case RackMidiEventKind::controller:
        // Numbers above 127 share slot 127, so none can reach the pitch bend slot at 128.
        keepIn (std::min<std::size_t> (event.data, 127), event);
        break;
    case RackMidiEventKind::pitchBend:
        keepIn (pitchBendSlot, event);
        break;
    case RackMidiEventKind::channelPressure:
        keepIn (pressureSlot, event);
        break;
    case RackMidiEventKind::allNotesOff:
        keepIn (allNotesOffSlot, event);
        break;
    default:
        break;
    }
}

void BypassedControllers::keepAllNotesOff() noexcept
{
    RackMidiEvent event;
    event.kind = (std::uint8_t) RackMidiEventKind::allNotesOff;
    keepIn (allNotesOffSlot, event);
}

void BypassedControllers::keepIn (std::size_t slot, const RackMidiEvent& event) noexcept
{
    newest[slot] = event;
    newest[slot].sampleOffset = 0;
    // Counting up first makes the earliest stamp 1, as 0 marks an empty slot. Controllers 1, 7, 1
    // leave stamps 3 and 2, so 7 comes out before 1.
    arrival[slot] = ++arrivals;
}

std::span<const RackMidiEvent> BypassedControllers::takeInOrder() noexcept
{
    std::array<std::uint8_t, numSlots> slots{};
    std::size_t count = 0;
    for (std::size_t slot = 0; slot < numSlots; ++slot)
        if (arrival[slot] != 0)
            slots[count++] = (std::uint8_t) slot;
    // Stamps are unique, so the order has no ties.
    std::sort (slots.begin(), slots.begin() + (std::ptrdiff_t) count,
               [this] (std::uint8_t a, std::uint8_t b) { return arrival[a] < arrival[b]; });
    for (std::size_t i = 0; i < count; ++i)
        ordered[i] = newest[slots[i]];
    forget();
    return { ordered.data(), count };
}

void BypassedControllers::forget() noexcept
{
    // Clearing the stamps is enough: stale events in newest are skipped while their stamp is 0.
    arrival.fill (0);
    arrivals = 0;
}

} // namespace vemla::orvek
