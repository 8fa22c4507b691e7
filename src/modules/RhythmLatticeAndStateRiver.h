#pragma once
// Two clocked pattern generators: the rhythm lattice plays four Euclidean lanes of their own
// lengths from one clock, with gates half a clock period long; the state river is a polyphonic
// eight-stage gate shift register that shifts either way, with an optional exclusive-or loop.

#include "modules/ModuleFrame.h"

#include <cstdint>
#include <limits>

namespace vemla::orvek
{

inline constexpr int rhythmLatticeLanes = 4;
inline constexpr std::int64_t noLatticeStep = std::numeric_limits<std::int64_t>::min();

struct RhythmLatticeState
{
    float previousClock = 0.0f;
    float previousReset = 0.0f;
    std::uint64_t samplesSinceEdge = 0; // counted only after the first edge; stops at its maximum
    double periodSamples = 0.0;         // 0 until two edges were seen
    bool clockSeen = false;
    std::int64_t stepPosition[rhythmLatticeLanes]{ noLatticeStep, noLatticeStep, noLatticeStep, noLatticeStep };
    // Double: a float would stop counting down past 2^24 samples on a very slow clock.
    double gateSamplesLeft[rhythmLatticeLanes]{};
};

void processRhythmLattice (ModuleContext& m) noexcept;
void processStateRiver (ModuleContext& m) noexcept;

} // namespace vemla::orvek
