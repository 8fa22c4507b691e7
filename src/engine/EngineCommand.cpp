/*
 * Turns module, cable, parameter, host-control and clear edits into filled-in records, returned by
 * value with no engine state touched. Every factory goes through makeCommand, directly or via
 * makeCable, so fields an edit does not set keep their header defaults. Port, parameter and
 * host-control numbers arrive as int and are narrowed to a byte unchecked, so callers must keep
 * them within 0..255.
 */
#include "engine/EngineCommand.h"

namespace vemla::orvek
{
namespace
{
EngineCommand makeCommand (EngineCommandType type)
{
    EngineCommand command;
    command.type = type;
    return command;
}

EngineCommand makeCable (EngineCommandType type, std::uint32_t cableId, std::uint32_t sourceModule, int sourcePort,
                         std::uint32_t targetModule, int targetPort)
{
    auto command = makeCommand (type);
    command.cableId = cableId;
    // The source end shares general fields: its module goes in moduleId and its output port in
    // index, where setParameter puts the parameter number.
    command.moduleId = sourceModule;
    // The cast keeps the low eight bits: 3 stays 3, but 256 would become 0 and -1 would become
    // 255.
    command.index = (std::uint8_t) sourcePort;
    command.targetModuleId = targetModule;
    command.targetPort = (std::uint8_t) targetPort;
    return command;
}
} // namespace

EngineCommand EngineCommand::addModule (std::uint32_t moduleId, ModuleType type)
{
    auto command = makeCommand (EngineCommandType::addModule);
    command.moduleId = moduleId;
    command.moduleType = type;
    return command;
}

EngineCommand EngineCommand::removeModule (std::uint32_t moduleId)
{
    auto command = makeCommand (EngineCommandType::removeModule);
    command.moduleId = moduleId;
    return command;
}

EngineCommand EngineCommand::setParameter (std::uint32_t moduleId, int parameterIndex, float value)
{
    auto command = makeCommand (EngineCommandType::setParameter);
    command.moduleId = moduleId;
    command.index = (std::uint8_t) parameterIndex;
    // Stored as passed, with no clamping to a parameter's range.
    command.value = value;
    return command;
}

EngineCommand EngineCommand::addCable (std::uint32_t cableId, std::uint32_t sourceModule, int sourcePort,
                                       std::uint32_t targetModule, int targetPort)
{
    return makeCable (EngineCommandType::addCable, cableId, sourceModule, sourcePort, targetModule, targetPort);
}

EngineCommand EngineCommand::connectCable (std::uint32_t cableId, std::uint32_t sourceModule, int sourcePort,
                                           std::uint32_t targetModule, int targetPort)
{
    // Differs from addCable only in the type, so the type alone carries the replace behaviour.
    return makeCable (EngineCommandType::connectCable, cableId, sourceModule, sourcePort, targetModule, targetPort);
}

EngineCommand EngineCommand::removeCable (std::uint32_t cableId)
{
    // The cable is named by id alone; both module ids stay 0 and do not describe its ends.
    auto command = makeCommand (EngineCommandType::removeCable);
    command.cableId = cableId;
    return command;
}

EngineCommand EngineCommand::setHostControl (int hostControlIndex, const EngineHostControl& binding)
{
    auto command = makeCommand (EngineCommandType::setHostControl);
    command.index = (std::uint8_t) hostControlIndex;
    command.hostControl = binding;
    return command;
}

EngineCommand EngineCommand::clearRack()
{
    // This is also the default type, so a record whose type was never set reads as a clear.
    return makeCommand (EngineCommandType::clearRack);
}

} // namespace vemla::orvek
