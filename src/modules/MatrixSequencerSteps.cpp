#include "modules/MatrixSequencerSteps.h"

#include <algorithm>

namespace vemla::orvek
{
namespace
{
// Track and lane directions; any other value plays forward.
constexpr int reverseDirection = 1;
constexpr int pendulumDirection = 2;
constexpr int randomDirection = 3;

// The offset 0..count-1 that a direction takes at an index; count is at least 1.
std::uint32_t directionOffset (std::uint64_t index, int direction, std::uint32_t count, std::uint32_t moduleId,
                               std::uint32_t salt) noexcept
{
    const auto r = (std::uint32_t) (index % count);
    switch (direction)
    {
    case reverseDirection:
        return count - 1 - r;
    case pendulumDirection:
    {
        if (count <= 1)
            return r;
        // Turns at both ends without repeating them: 0 1 2 3 2 1 0 1 ...
        const auto q = (std::uint32_t) (index % (2u * count - 2u));
        return q < count ? q : 2u * count - 2u - q;
    }
    case randomDirection:
        return sequencerStepHash (moduleId, salt, index) % count;
    default:
        return r;
    }
}

int firstStepOf (const SequencerTrackSettings& settings) noexcept
{
    return std::min<int> (settings.start, 15);
}
} // namespace

std::uint32_t sequencerStepHash (std::uint32_t moduleId, std::uint32_t salt, std::uint64_t index) noexcept
{
    auto h = (moduleId * 0x9E3779B9u) ^ (salt * 0x85EBCA6Bu) ^ (std::uint32_t) index;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    return h;
}

ChainSelection selectChainPattern (const SequencerBank& bank, std::uint64_t stepCount) noexcept
{
    if (bank.chainOn == 0)
        return {std::min<int> (bank.currentPattern, 7), 0};

    const int positions = std::clamp<int> (bank.chainLength, 1, sequencerChainPositions);
    const auto repeatsAt = [&bank] (int position) {
        return (std::uint64_t) std::clamp<int> (bank.repeats[std::min<size_t> (bank.chain[(size_t) position], 7)], 1,
                                                16);
    };

    std::uint64_t total = 0;
    for (int i = 0; i < positions; ++i)
        total += repeatsAt (i);
    total = std::max<std::uint64_t> (total, 1);

    auto bar = (stepCount / sequencerSteps) % total;
    for (int i = 0; i < positions; ++i)
    {
        const auto repeats = repeatsAt (i);
        if (repeats > bar)
            return {std::min<int> (bank.chain[(size_t) i], 7), i};
        bar -= repeats;
    }
    return {std::min<int> (bank.chain[(size_t) (positions - 1)], 7), positions - 1};
}

PlayableSteps collectPlayableSteps (const TrackSteps& steps, const SequencerTrackSettings& settings,
                                    int length) noexcept
{
    PlayableSteps list;
    const int first = firstStepOf (settings);
    const int count = std::clamp (length, 0, sequencerSteps);
    for (int i = 0; i < count; ++i)
    {
        const int step = (first + i) % sequencerSteps;
        if (steps[(size_t) step].skip == 0)
            list.steps[(size_t) list.count++] = (std::uint8_t) step;
    }
    return list;
}

int nextPlayableStep (std::uint64_t index, const SequencerTrackSettings& settings, const PlayableSteps& list,
                      std::uint32_t moduleId, std::uint32_t salt) noexcept
{
    if (list.count <= 0)
        return firstStepOf (settings);
    const auto count = (std::uint32_t) std::min (list.count, sequencerSteps);
    return list.steps[directionOffset (index, settings.direction, count, moduleId, salt)];
}

int nextSequencerStep (std::uint64_t index, const SequencerTrackSettings& settings, int length, std::uint32_t moduleId,
                       std::uint32_t salt) noexcept
{
    const auto count = (std::uint32_t) std::clamp (length, 1, sequencerSteps);
    const auto offset = directionOffset (index, settings.direction, count, moduleId, salt);
    return (int) ((firstStepOf (settings) + offset) % sequencerSteps);
}

bool testStepCondition (int condition, std::uint64_t pass) noexcept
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

bool anyTrackSoloed (const SequencerPattern& pattern) noexcept
{
    return std::any_of (pattern.tracks.begin(), pattern.tracks.end(), [] (auto& track) { return track.solo != 0; });
}

SequencerTrackSettings initLanePlayOrder() noexcept
{
    SequencerTrackSettings order;
    order.start = 0;
    order.length = 16;
    order.divisor = 1;
    order.direction = 0;
    order.mute = 0;
    order.solo = 0;
    order.cvLink = 1;
    return order;
}

} // namespace vemla::orvek
