#pragma once
// The racks the real-time check renders through the plug-in: the default rack, and for every
// module type the default rack with one module of that type patched in, with all 64 Rack Controls
// bound to parameters of the rack.

#include "core/RackModel.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace vemla::orvek::rtcheck
{

struct CheckRack
{
    juce::String name;
    juce::MemoryBlock hostState; // empty: the rack a new instance starts with
};

std::vector<CheckRack> makeCheckRacks();

// The default rack with a module of the type added (id 9) and patched: each input from a default
// module's output of the same kind, its first two outputs into the main output. Every Rack
// Control is bound, the new module's parameters first. The rack is not normalised here.
RackState makeRackWith (ModuleType type);

} // namespace vemla::orvek::rtcheck
