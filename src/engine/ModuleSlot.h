#pragma once
// One of the engine's 64 module records. The fields every type shares come first, then the
// 16 voices, then one block that the slot's current type lays its own state record into:
// a slot only ever holds one type, so types share that storage instead of sitting side by side.

#include "core/ModuleCatalogue.h"
#include "engine/ChannelState.h"
#include "engine/EngineLimits.h"
#include "engine/SampleSlotView.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace vemla::orvek
{

inline constexpr std::uint32_t blankRandomState = 0x9E3779B9u;
inline constexpr std::uint8_t noSequencerBank = 255;

// Room for the largest per-type state record; a type's record must fit (checked at compile time).
inline constexpr std::size_t typeStateCapacity = 32768; // sideband-weave's 16 stereo voices need 28.5 KB
// Room for the largest display record that the engine publishes after each block.
inline constexpr std::size_t displayRecordCapacity = 160;

// Play state of the sample-playing types: entry n is channel n, or pad n of a pad bank.
struct SamplePlayState
{
    double position[maxChannels]{}; // in frames of the file
    float lastTrigger[maxChannels]{};
    std::uint32_t endPulse[maxChannels]{}; // samples of end pulse still to give
    std::uint8_t playing[maxChannels]{};
};

struct ModuleSlot
{
    bool active = false;
    ModuleType type = ModuleType::midiCv;
    std::uint8_t sequencerBankIndex = noSequencerBank;
    std::uint8_t resetPending = 0;
    std::uint32_t moduleId = 0;
    std::uint32_t random = blankRandomState;
    float parameters[maxParameters]{};
    ChannelState channels[maxChannels]{};

    alignas (64) std::byte typeState[typeStateCapacity]{};

    // Per-type members that the engine itself reads or resets.
    BoundSample samples[samplesPerModule]{};
    SamplePlayState play{};
    std::uint64_t grainBankToken = 0;
    std::uint64_t sequencerStepCount = 0;
    double sequencerStepFraction = 0.0;

    // The display record of a type that publishes one (the types' records are in
    // engine/ModuleSnapshots.h); written for channel 0, read by the engine after the block.
    alignas (8) std::byte displayRecord[displayRecordCapacity]{};

    template <typename Record> Record& display() noexcept
    {
        checkDisplayType<Record>();
        return *std::launder (reinterpret_cast<Record*> (displayRecord));
    }

    template <typename Record> const Record& display() const noexcept
    {
        checkDisplayType<Record>();
        return *std::launder (reinterpret_cast<const Record*> (displayRecord));
    }

    // All zero: every record reads as not valid.
    void clearDisplay() noexcept { std::memset (displayRecord, 0, sizeof (displayRecord)); }

    // The state record of the slot's type. Records are plain structs with member initialisers.
    template <typename State> State& state() noexcept
    {
        checkStateType<State>();
        return *std::launder (reinterpret_cast<State*> (typeState));
    }

    template <typename State> const State& state() const noexcept
    {
        checkStateType<State>();
        return *std::launder (reinterpret_cast<const State*> (typeState));
    }

    // Puts a fresh record (its initial values) into the type-state block.
    template <typename State> State& resetState() noexcept
    {
        checkStateType<State>();
        return *new (typeState) State{};
    }

    void clearTypeState() noexcept { std::memset (typeState, 0, sizeof (typeState)); }

    // Every member back to its initial value: inactive, id 0, random seed, voices cleared.
    void makeBlank() noexcept;

private:
    template <typename Record> static constexpr void checkDisplayType()
    {
        static_assert (sizeof (Record) <= displayRecordCapacity, "raise displayRecordCapacity");
        static_assert (alignof (Record) <= 8);
        static_assert (std::is_trivially_copyable_v<Record>);
    }

    template <typename State> static constexpr void checkStateType()
    {
        static_assert (sizeof (State) <= typeStateCapacity, "raise typeStateCapacity");
        static_assert (alignof (State) <= 64);
        static_assert (std::is_trivially_destructible_v<State>);
        static_assert (std::is_trivially_copyable_v<State>);
    }
};

// The random state a module starts from: it depends only on the module id and is never 0.
std::uint32_t seedRandomState (std::uint32_t moduleId) noexcept;

} // namespace vemla::orvek
