#pragma once
// Inspire: a complete, playable rack built from a goal, a complexity, a mode and a 64-bit seed.
// The same request and seed always give the same rack, so a seed stored in the guide reproduces
// the patch. Message thread, on a private value; the live rack is never touched.

#include "core/RackModel.h"

#include <cstdint>

namespace vemla::orvek
{

// Goals: 0 "Any", 1 "Bass", 2 "Pad", 3 "Melody", 4 "Percussion", 5 "Ambient texture",
// 6 "Generative rhythm".
inline constexpr int numInspireGoals = 7;
inline constexpr std::uint8_t inspireSelfPlaying = 1;

struct InspireOptions
{
    std::uint8_t mode = 0;        // 1 = self-playing from its own sequencer, anything else = MIDI keys
    std::int32_t goal = 0;        // 0..6; other values read as "Any"
    std::int32_t complexity = 1;  // 0..2: how many optional modules may be drawn; clamped
};

// Only the current rack's next module and cable ids are used, so ids never repeat within the
// document. Refused (the current rack copied, counts 0) when the id space is exhausted.
AssistantResult inspirePatch (const RackState& current, const InspireOptions& options, std::uint64_t seed);

} // namespace vemla::orvek
