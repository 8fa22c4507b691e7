#pragma once
// A rack from the model as engine commands, for tests and benchmarks that play a whole patch:
// its modules in placement order (so they take slots 0, 1, 2...), every parameter, then every
// cable. Host-control bindings are left out: the engine would apply the host's values to them.

#include "core/RackModel.h"
#include "engine/EngineCommand.h"

#include <vector>

namespace vemla::orvek::testing
{

inline std::vector<EngineCommand> engineCommandsForRack (const RackState& rack)
{
    std::vector<EngineCommand> commands;
    for (const auto& placement : rack.placements)
    {
        commands.push_back (EngineCommand::addModule (placement.id, placement.type));
        for (int p = 0; p < maxParameters; ++p)
            commands.push_back (EngineCommand::setParameter (placement.id, p, placement.parameters[(size_t) p]));
    }
    for (const auto& cable : rack.cables)
        commands.push_back (
            EngineCommand::addCable (cable.id, cable.source, cable.sourcePort, cable.target, cable.targetPort));
    return commands;
}

} // namespace vemla::orvek::testing
