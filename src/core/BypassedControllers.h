#pragma once
// What the host's controllers say while the rack rests in a bypass: the newest of each controller
// message (every controller, pitch bend, channel pressure) and the newest all-notes-off, each
// stamped as it arrives. When the rack plays again it takes them oldest first and ends as it would
// have had it heard every message. The rack ignores the MIDI channel, so one value for each
// controller tells it what sixteen would. Fixed room, allocation-free; audio thread only.

#include "engine/MidiTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vemla::orvek
{

class BypassedControllers
{
public:
    // As a bypass begins, from the rack's own state: the all-notes-off that ends the bypass lets
    // the pedal up, so a pedal the rack holds down is kept to go down again after it.
    void begin (const MidiState& rack) noexcept;

    // One of the host's messages, in the order they come; notes and the others are left out.
    void keep (const RackMidiEvent& event) noexcept;
    // A panic or a reset: it lets the pedal up as a host's all-notes-off does.
    void keepAllNotesOff() noexcept;

    // What was kept, in the order each last arrived, at sample 0; forgotten after. The span lives
    // until the next call.
    std::span<const RackMidiEvent> takeInOrder() noexcept;

    void forget() noexcept;

private:
    // Controllers 0..127, then pitch bend, channel pressure and the all-notes-off.
    static constexpr std::size_t pitchBendSlot = 128, pressureSlot = 129, allNotesOffSlot = 130, numSlots = 131;

    void keepIn (std::size_t slot, const RackMidiEvent& event) noexcept;

    std::array<RackMidiEvent, numSlots> newest{};
    std::array<std::uint64_t, numSlots> arrival{}; // 0: nothing kept
    std::uint64_t arrivals = 0;
    std::array<RackMidiEvent, numSlots> ordered{};
};

} // namespace vemla::orvek
