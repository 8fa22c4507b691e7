/*
 * Copies a bank's own settings, without its patterns, into one engine command addressed by module
 * id. Nothing is clamped on the way, so a value out of range reaches the command as it is.
 */
#include "SequencerPatternCommand.h"

namespace vemla::orvek
{

EngineCommand makeSequencerPatternCommand (std::uint32_t moduleId, const SequencerBank& bank)
{
    EngineCommand command;
    command.type = EngineCommandType::setSequencerPattern;
    command.moduleId = moduleId;
    command.pattern = bank.currentPattern;
    command.chainLength = bank.chainLength;
    command.chainOn = bank.chainOn;
    command.chain = bank.chain;
    command.repeats = bank.repeats;
    command.sceneMasks = bank.sceneMasks;
    command.recordOn = bank.recordOn;
    command.replace = bank.replace;
    command.armedTrack = bank.armedTrack;
    command.fillMask = bank.fillMask;
    return command;
}

} // namespace vemla::orvek
