#pragma once
// Lab variations: a reproducible change to one part of a rack that keeps its wiring. Parameters of
// the modules playing one role are nudged, or the notes or rhythm of its sequencers rewritten;
// modules locked in the workshop and parameters a macro drives are never touched. Message thread,
// on a copy; the caller decides whether to install it.

#include "core/RackModel.h"

#include <cstdint>

namespace vemla::orvek
{

enum class LabVariationMode : std::int32_t
{
    newTimbre = 0,
    newFilter = 1,
    newModulation = 2,
    newMelody = 3,
    newRhythm = 4,
    subtleVariation = 5,
};

// Counts both 0; accepted when at least one value was varied. Refused while scene morph is on.
AssistantResult createLabVariation (const RackState& rack, LabVariationMode mode, std::uint64_t seed);

} // namespace vemla::orvek
