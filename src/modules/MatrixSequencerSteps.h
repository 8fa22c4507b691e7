#pragma once
// The matrix sequencer's step order: which pattern the chain plays at a step count, which steps a
// track may play, and the step a track plays at an index by its direction. Live recording from
// MIDI uses the same functions, so a recorded note lands on the step being played.

#include "core/SequencerBank.h"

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
PlayableSteps collectPlayableSteps (const TrackSteps& steps, const SequencerTrackSettings& settings,
                                    int length) noexcept;

// A step from the list by the track's direction; an empty list gives the track's start step.
int nextPlayableStep (std::uint64_t index, const SequencerTrackSettings& settings, const PlayableSteps& list,
                      std::uint32_t moduleId, std::uint32_t salt) noexcept;

// A step 0..15 over length consecutive steps from the track's start, by its direction.
int nextSequencerStep (std::uint64_t index, const SequencerTrackSettings& settings, int length, std::uint32_t moduleId,
                       std::uint32_t salt) noexcept;

// Whether a step with this condition plays on the given pass through its track.
bool testStepCondition (int condition, std::uint64_t pass) noexcept;

bool anyTrackSoloed (const SequencerPattern& pattern) noexcept;

// The track settings that run a modulation lane through nextSequencerStep.
SequencerTrackSettings initLanePlayOrder() noexcept;

// The random direction's choice: the same module at the same position always picks the same step.
// The salt is the track number for tracks and 16 + lane for lanes.
std::uint32_t sequencerStepHash (std::uint32_t moduleId, std::uint32_t salt, std::uint64_t index) noexcept;

} // namespace vemla::orvek
