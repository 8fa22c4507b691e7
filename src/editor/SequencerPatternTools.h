#pragma once
// The matrix sequencer panel's track, lane and pattern tools as pure functions over steps and
// lanes: four-pulse fills, clearing, rotation, the drawn lane shapes and the deterministic
// mutation. The panel reads a bank, calls these and writes the result back.

#include "core/SequencerBank.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vemla::orvek
{

using SequencerTrackSteps = std::array<SequencerStep, sequencerSteps>;
using SequencerLaneValues = std::array<std::uint8_t, sequencerSteps>;

// The bank a panel reads: its own, or the default bank when the placement has none.
const SequencerBank& sequencerBankOrDefault (const std::shared_ptr<const SequencerBank>& bank);
// The pattern the panel edits: the bank's current pattern limited to 7.
int editedSequencerPattern (const SequencerBank& bank) noexcept;
// A track's length limited to 1..16.
int sequencerTrackLength (const SequencerTrackSettings& track) noexcept;

// With k = min(n, 4), step i is a pulse when i < n and (k * i) mod n < k.
bool isFourPulseStep (int step, int trackLength) noexcept;

// Gates exactly the pulses (every other step's gate cleared, other fields kept).
SequencerTrackSteps fillFourPulses (SequencerTrackSteps steps, int trackLength);
// Adds the pulses below the length to the gates that are there.
SequencerTrackSteps mergeFourPulses (SequencerTrackSteps steps, int trackLength);
SequencerTrackSteps clearTrackGates (SequencerTrackSteps steps);
// Rotates the first n steps one place toward the start (earlier) or the end (later).
SequencerTrackSteps shiftTrackEarlier (SequencerTrackSteps steps, int trackLength);
SequencerTrackSteps shiftTrackLater (SequencerTrackSteps steps, int trackLength);

enum class LaneShape
{
    rampUp = 0,
    rampDown = 1,
    triangle = 2,
    random = 3
};

// The 16 values of a drawn shape; the random one depends only on module, pattern and lane.
SequencerLaneValues makeLaneShape (LaneShape shape, std::uint32_t moduleId, int pattern, int lane);

// A new take on the track: the first n steps are redrawn from a state mixed from the module,
// track, pattern and the track's present content; steps at and past n lose their gates; at least
// one gate remains.
SequencerTrackSteps mutateTrack (const SequencerTrackSteps& steps, int trackLength, std::uint32_t moduleId, int track,
                                 int pattern);

} // namespace vemla::orvek
