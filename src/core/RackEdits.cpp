// The single edits of the editor and the engine's way back: a parameter set from a panel or from
// the engine's feedback, a cable removed, a matrix sequencer edited, and the steps recorded from
// MIDI. Each edit changes the store first and then brings the engine along.

#include "core/OrvekProcessor.h"

#include "engine/PatchSnapshot.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
EngineCommand sequencerCommand (EngineCommandType type, std::uint32_t moduleId, std::uint8_t pattern)
{
    EngineCommand command;
    command.type = type;
    command.moduleId = moduleId;
    command.pattern = pattern;
    return command;
}
} // namespace

bool OrvekProcessor::setModuleParameter (const ModuleTarget& module, std::uint8_t parameterIndex, float value)
{
    const auto edit = beginEdit();
    endPendingGestures();
    const auto rack = rackStore.copyState();
    const auto moduleId = module.id;
    if (module.find (rack) == nullptr)
        return false;

    if (rack.workshop.isMorphControlled (moduleId, parameterIndex))
        return false;

    // A macro target moves its macro instead: the position whose curve gives this value.
    for (int m = 0; m < numWorkshopMacros; ++m)
    {
        for (auto& target : rack.workshop.macros[(size_t) m].targets)
        {
            if (target.module != moduleId || target.parameter != parameterIndex)
                continue;
            const auto descriptor = getParameterDescriptor (target.type, parameterIndex);
            if (! descriptor || target.low == target.high)
                return false;
            const float normalised = clamp01 ((float) descriptor->toNormalised (value));
            const float along = clamp01 ((normalised - target.low) / (target.high - target.low));
            const float position = std::pow (along, 1.0f / target.curve);
            return setReservedHostControlValue (firstMacroHostControl + m, position);
        }
    }

    if (! rackStore.setParameter (module, parameterIndex, value))
        return false;

    // Read back under the same target: a state set since the write decides nothing here.
    const auto stored = rackStore.copyState();
    const auto* placement = module.find (stored);
    if (placement == nullptr)
        return true;
    const float storedValue = placement->parameters[parameterIndex];

    if (auto index = findHostControlSlot (moduleId, parameterIndex))
    {
        const auto& slot = stored.hostControls[(size_t) *index];
        if (auto descriptor = getParameterDescriptor (slot.type, slot.parameter))
            setHostControlNotifying (*index, clamp01 ((float) descriptor->toNormalised (storedValue)),
                                     gestureDepth[(size_t) *index] == 0);
    }

    sendEngineCommand (EngineCommand::setParameter (moduleId, parameterIndex, storedValue));
    return true;
}

bool OrvekProcessor::removeCable (std::uint32_t cableId)
{
    const auto edit = beginEdit();
    {
        const std::scoped_lock lock (rackStore.mutex);
        if (std::erase_if (rackStore.state.cables, [cableId] (const Cable& c) { return c.id == cableId; }) == 0)
            return false;
        ++rackStore.revision;
    }
    sendEngineCommand (EngineCommand::removeCable (cableId));
    return true;
}

bool OrvekProcessor::applySequencerStepEdit (const ModuleTarget& module, std::uint8_t track, std::uint8_t step,
                                             SequencerStep data)
{
    const auto edit = beginEdit();
    const auto moduleId = module.id;
    if (! rackStore.setSequencerStep (module, track, step, data))
        return false;

    auto command = sequencerCommand (EngineCommandType::setSequencerStep, moduleId,
                                     rackStore.getSequencerCurrentPattern (moduleId).value_or (0));
    command.track = track;
    command.step = step;
    sanitiseSequencerStep (data); // as the store keeps it
    command.stepData = data;
    sendEngineCommand (command);
    return true;
}

bool OrvekProcessor::applySequencerLaneEdit (const ModuleTarget& module, std::uint8_t lane, std::uint8_t step,
                                             std::uint8_t value)
{
    const auto edit = beginEdit();
    const auto moduleId = module.id;
    if (! rackStore.setSequencerModLaneValue (module, lane, step, value))
        return false;

    auto command = sequencerCommand (EngineCommandType::setModLaneValue, moduleId,
                                     rackStore.getSequencerCurrentPattern (moduleId).value_or (0));
    command.track = lane;
    command.step = step;
    command.value = (float) std::min<std::uint8_t> (value, 127);
    sendEngineCommand (command);
    return true;
}

bool OrvekProcessor::applySequencerBankEdit (const ModuleTarget& module, std::uint8_t pattern,
                                             const SequencerPattern& data)
{
    const auto edit = beginEdit();
    const auto moduleId = module.id;
    if (! rackStore.setSequencerPattern (module, pattern, data))
        return false;

    const auto rack = rackStore.copyState();
    const auto* placement = rack.findPlacement (moduleId);
    if (placement == nullptr || placement->sequencerBank == nullptr || pattern >= sequencerPatterns)
        return false;

    // The pattern as the store now holds it, after clamping.
    SequencerPatternUpdate update;
    update.moduleId = moduleId;
    update.pattern = pattern;
    update.patternData = placement->sequencerBank->patterns[pattern];

    bool pushed;
    {
        // The pattern ring shares its sequence counter with the command ring and the snapshots.
        const std::lock_guard lock (engineMutex);
        pushed = engine->pushSequencerPattern (update);
    }
    if (! pushed)
        publishRackToEngine (true, nullptr, moduleId);
    return true;
}

std::uint64_t OrvekProcessor::drainRecordedSteps()
{
    const auto edit = beginEdit();
    const auto stored = storeRecordedSteps();
    if (stored > 0)
        reportStateChange();
    return stored;
}

std::uint64_t OrvekProcessor::storeRecordedSteps()
{
    const auto edit = beginEdit();
    // The ring has one consumer; the host may save from a thread of its own.
    const std::lock_guard lock (engineMutex);
    // Steps recorded before a host's state, a load or an undo into another document belonged to
    // that earlier rack; a sequencer with the same id in this one never gets them. The edit lock
    // keeps the document until the last step is stored.
    const auto document = rackStore.currentDocument();
    std::uint64_t stored = 0;
    RecordedStep step;
    while (engine->popRecordedStep (step))
        if (step.document == document &&
            rackStore.setRecordedSequencerStep (step.moduleId, step.pattern, step.track, step.step, step.stepData))
            ++stored;
    return stored;
}

} // namespace vemla::orvek
