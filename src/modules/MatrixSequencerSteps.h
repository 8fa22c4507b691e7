#pragma once
// The matrix sequencer's step order: which pattern the chain plays at a step count, which steps a
// track may play, and the step a track plays at an index by its direction. Live recording from
// MIDI uses the same functions, so a recorded note lands on the step being played.

#include "core/SequencerBank.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vemla::orvek
{

struct ChainSelection
{
    int pattern = 0;       // 0..7
    int chainPosition = 0; // 0..7
};

// The step indices of a track that are not skipped, in play order from its start.
struct PlayableSteps
{
    std::array<std::uint8_t, sequencerSteps> steps{};
    int count = 0;
};

using TrackSteps = std::array<SequencerStep, sequencerSteps>;

// The pattern at a step count: the current pattern when the chain is off, else the chain
// position whose repeats hold that bar. A pattern lasts 16 steps per repeat.
ChainSelection selectChainPattern (const SequencerBank& bank, std::uint64_t stepCount) noexcept;

// Steps (start + i) mod 16 for i = 0..length-1 whose skip flag is clear.
inline PlayableSteps collectPlayableSteps (const TrackSteps& steps, const SequencerTrackSettings& settings,
                                           int length) noexcept
{
    PlayableSteps list;
    const int first = std::min<int> (settings.start, 15);
    // Branch-free: every step is written at the next free place, which only a kept step claims.
    for (int i = 0; i < sequencerSteps; ++i)
    {
        const int step = (first + i) % sequencerSteps;
        list.steps[(size_t) list.count] = (std::uint8_t) step;
        list.count += (i < length && steps[(size_t) step].skip == 0) ? 1 : 0;
    }
    return list;
}

// The random direction's choice: the same module at the same position always picks the same step.
// The salt is the track number for tracks and 16 + lane for lanes.
inline std::uint32_t sequencerStepHash (std::uint32_t moduleId, std::uint32_t salt, std::uint64_t index) noexcept
{
    auto h = (moduleId * 0x9E3779B9u) ^ (salt * 0x85EBCA6Bu) ^ (std::uint32_t) index;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    return h;
}

namespace sequencerDirections
{
inline constexpr int reverse = 1;
inline constexpr int pendulum = 2;
inline constexpr int random = 3; // any other value plays forward

// index mod divisor; positions below 2^32 (all but absurd ones) take the cheaper 32-bit division.
inline std::uint32_t remainder (std::uint64_t index, std::uint32_t divisor) noexcept
{
    if ((index >> 32) == 0)
        return (std::uint32_t) index % divisor;
    return (std::uint32_t) (index % divisor);
}

// The offset 0..count-1 that a direction takes at an index; count is at least 1.
inline std::uint32_t offsetAt (std::uint64_t index, int direction, std::uint32_t count, std::uint32_t moduleId,
                               std::uint32_t salt) noexcept
{
    switch (direction)
    {
    case reverse:
        return count - 1 - remainder (index, count);
    case pendulum:
    {
        if (count <= 1)
            return remainder (index, count);
        // Turns at both ends without repeating them: 0 1 2 3 2 1 0 1 ...
        const auto q = remainder (index, 2u * count - 2u);
        return q < count ? q : 2u * count - 2u - q;
    }
    case random:
        return sequencerStepHash (moduleId, salt, index) % count;
    default:
        return remainder (index, count);
    }
}
} // namespace sequencerDirections

// A step from the list by the track's direction; an empty list gives the track's start step.
inline int nextPlayableStep (std::uint64_t index, const SequencerTrackSettings& settings, const PlayableSteps& list,
                             std::uint32_t moduleId, std::uint32_t salt) noexcept
{
    if (list.count <= 0)
        return std::min<int> (settings.start, 15);
    const auto count = (std::uint32_t) std::min (list.count, sequencerSteps);
    return list.steps[sequencerDirections::offsetAt (index, settings.direction, count, moduleId, salt)];
}

// A step 0..15 over length consecutive steps from the track's start, by its direction.
inline int nextSequencerStep (std::uint64_t index, const SequencerTrackSettings& settings, int length,
                              std::uint32_t moduleId, std::uint32_t salt) noexcept
{
    const auto count = (std::uint32_t) std::clamp (length, 1, sequencerSteps);
    const auto offset = sequencerDirections::offsetAt (index, settings.direction, count, moduleId, salt);
    return (int) ((std::min<int> (settings.start, 15) + offset) % sequencerSteps);
}

// Whether a step with this condition plays on the given pass through its track:
// ALWAYS, FIRST, 1:2, 2:2, 1:4, 2:4, 3:4, 4:4; any other condition always plays.
inline bool testStepCondition (int condition, std::uint64_t pass) noexcept
{
    switch (condition)
    {
    case 1:
        return pass == 0;
    case 2:
        return pass % 2 == 0;
    case 3:
        return pass % 2 == 1;
    case 4:
    case 5:
    case 6:
    case 7:
        return pass % 4 == (std::uint64_t) (condition - 4);
    default:
        return true;
    }
}

bool anyTrackSoloed (const SequencerPattern& pattern) noexcept;

// The track settings that run a modulation lane through nextSequencerStep.
SequencerTrackSettings initLanePlayOrder() noexcept;

} // namespace vemla::orvek
