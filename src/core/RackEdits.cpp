// Undo checkpoints and the single edits that the host-control and hand-off code build on: a
// parameter set from a panel or from the engine's feedback, and the steps recorded from MIDI.
// Each edit changes the store first and then brings the engine along.

#include "core/OrvekProcessor.h"

#include <cmath>

namespace vemla::orvek
{

RackState OrvekProcessor::makeUndoSnapshot()
{
    auto state = getCurrentRack();
    // An undo entry never shares a bank with the live rack.
    for (auto& placement : state.placements)
        if (placement.sequencerBank != nullptr)
            placement.sequencerBank = makeSharedSequencerBank (*placement.sequencerBank);
    return state;
}

void OrvekProcessor::pushUndoSnapshot (RackState state)
{
    if (undoStack.size() >= (size_t) maxUndoEntries)
        undoStack.erase (undoStack.begin());
    undoStack.push_back ({ std::move (state), documentToken });
    redoStack.clear();
    reportStateChange();
}

void OrvekProcessor::pushUndoCheckpoint()
{
    pushUndoSnapshot (makeUndoSnapshot());
}

bool OrvekProcessor::setModuleParameter (std::uint32_t moduleId, std::uint8_t parameterIndex, float value)
{
    endPendingGestures();
    const auto rack = rackStore.copyState();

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

    if (! rackStore.setParameter (moduleId, parameterIndex, value))
        return false;

    const auto stored = rackStore.copyState();
    const float storedValue = stored.findPlacement (moduleId)->parameters[parameterIndex];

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

std::uint64_t OrvekProcessor::drainRecordedSteps()
{
    const auto stored = storeRecordedSteps();
    if (stored > 0)
        reportStateChange();
    return stored;
}

std::uint64_t OrvekProcessor::storeRecordedSteps()
{
    // The ring has one consumer; the host may save from a thread of its own.
    const std::lock_guard lock (engineMutex);
    std::uint64_t stored = 0;
    RecordedStep step;
    while (engine->popRecordedStep (step))
        if (rackStore.setRecordedSequencerStep (step.moduleId, step.pattern, step.track, step.step, step.stepData))
            ++stored;
    return stored;
}

} // namespace vemla::orvek
