#include "rtcheck/CheckRacks.h"

#include "core/PatchStream.h"
#include "core/RackStore.h"

#include <algorithm>

namespace vemla::orvek::rtcheck
{
namespace
{
constexpr std::uint32_t addedModule = 9;

// An output of the default rack for each port kind: midi-cv pitch and gate, the lfo's sine, the vco's saw.
struct Source
{
    std::uint32_t module;
    std::uint8_t port;
};
Source sourceFor (PortKind kind)
{
    switch (kind)
    {
    case PortKind::pitch: return { 1, 0 };
    case PortKind::gate: return { 1, 1 };
    case PortKind::cv: return { 7, 0 };
    case PortKind::audio: break;
    }
    return { 2, 1 };
}

void bindEveryRackControl (RackState& rack)
{
    // The added module's parameters first, then every other module's, as long as slots are free.
    auto placements = rack.placements;
    std::stable_partition (placements.begin(), placements.end(),
                           [] (const ModulePlacement& p) { return p.id == addedModule; });
    int slot = 0;
    for (const auto& placement : placements)
    {
        const auto& parameters = getModuleDescriptor (placement.type).parameters;
        for (int index = 0; index < (int) parameters.size() && slot < numHostControls; ++index)
        {
            if (! isTargetableParameter (placement.type, index))
                continue;
            auto& control = rack.hostControls[(size_t) slot++];
            control.module = placement.id;
            control.type = placement.type;
            control.parameter = (std::uint8_t) index;
            control.reserved = true;
            control.value = (float) parameters[(size_t) index].toNormalised (placement.parameters[(size_t) index]);
        }
    }
}
} // namespace

RackState makeRackWith (ModuleType type)
{
    auto rack = RackStore().copyState();
    rack.rows = 3;
    addDefaultPatchModule (rack, addedModule, type, 0, 2);
    rack.nextModuleId = addedModule + 1;

    for (const auto& port : getModuleDescriptor (type).ports)
    {
        if (port.direction == PortDirection::input)
        {
            const auto source = sourceFor (port.kind);
            rack.cables.push_back ({ rack.nextCableId++, source.module, source.port, addedModule, port.index, 0 });
        }
        else if (port.index < 2)
        {
            rack.cables.push_back ({ rack.nextCableId++, addedModule, port.index, 5, port.index, 1 }); // main output
        }
    }

    bindEveryRackControl (rack);
    return rack;
}

std::vector<CheckRack> makeCheckRacks()
{
    std::vector<CheckRack> racks;
    racks.push_back ({ "default rack", {} });
    for (const auto& descriptor : getModuleDescriptors())
        racks.push_back ({ juce::String ("rack with ") + descriptor.id, writePatchStream (makeRackWith (descriptor.type)) });
    return racks;
}

} // namespace vemla::orvek::rtcheck
