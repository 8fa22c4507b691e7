#pragma once
// What a module's panel would read from the engine: its readout word. A module without an engine
// slot has none, and reading it fails the test.

#include "support/Rig.h"

namespace vemla::orvek::testing
{

inline float readoutOf (Rig& rig, std::uint32_t moduleId)
{
    return rig.engine().readouts.readouts[rig.slotIndex (moduleId)].load (std::memory_order_relaxed);
}

} // namespace vemla::orvek::testing
