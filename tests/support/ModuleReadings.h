#pragma once
// What a module's panel would read from the engine: its readout word.

#include "support/Rig.h"

namespace vemla::orvek::testing
{

inline float readoutOf (Rig& rig, std::uint32_t moduleId)
{
    return rig.engine().readouts.readouts[rig.slotOf (moduleId)].load (std::memory_order_relaxed);
}

} // namespace vemla::orvek::testing
