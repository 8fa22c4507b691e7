// Binding, unbinding, setting and rebuilding the 64 host controls, and the host gestures around
// user drags. A change of binding first raises the host control's binding generation and only
// then hands the new binding (carrying it) to the rack and the engine, so that no host value is
// ever applied to a parameter through a binding that no longer holds.

#include "core/OrvekProcessor.h"

namespace vemla::orvek
{
namespace
{
bool isHostControlIndex (int index)
{
    return index >= 0 && index < numHostControls;
}

// Packs a slot for the engine, in the member order of EngineHostControl. valueAtBinding is the
// host value's word that counts as already applied: bindHostControl passes 0, so the current host
// value takes effect, while unbindHostControl passes the word as it stands.
EngineHostControl toEngineBinding (const HostControlSlot& slot, std::uint64_t valueAtBinding)
{
    return {
        slot.module, slot.type, slot.parameter, slot.reserved, slot.value, slot.bindingGeneration, valueAtBinding
    };
}

} // namespace

std::optional<int> findHostControlSlotIn (const RackState& rack, std::uint32_t moduleId, std::uint8_t parameterIndex)
{
    // Unbound slots carry module 0, so without this check a search for id 0 would match a free
    // slot with the same parameter index.
    if (moduleId == 0)
        return std::nullopt;

    for (int k = 0; k < numHostControls; ++k)
    {
        auto& slot = rack.hostControls[(size_t) k];
        if (slot.module == moduleId && slot.parameter == parameterIndex)
            return k;
    }

    // Direct bindings win; only then do the macros answer, each with its own host control, so a
    // target of macro 2 gives firstMacroHostControl + 2.
    for (int m = 0; m < numWorkshopMacros; ++m)
        for (auto& target : rack.workshop.macros[(size_t) m].targets)
            if (target.module == moduleId && target.parameter == parameterIndex)
                return firstMacroHostControl + m;

    return std::nullopt;
}

namespace
{
bool isMacroTarget (const RackState& rack, std::uint32_t moduleId, std::uint8_t parameterIndex)
{
    for (auto& macro : rack.workshop.macros)
        for (auto& target : macro.targets)
            if (target.module == moduleId && target.parameter == parameterIndex)
                return true;
    return false;
}
} // namespace

// The value is the control's at once; the host hears of it when the edit ends.
void OrvekProcessor::setHostControlNotifying (int index, float value, bool asOwnGesture)
{
    using Kind = HostNotification::Kind;
    const auto edit = beginEdit();
    if (asOwnGesture)
        notifyHost ({ Kind::beginGesture, index });
    hostControls[(size_t) index]->setValue (value);
    // Reads the value back instead of passing on the argument: setValue clamps, and ignores a
    // non-finite value, so the host hears what is really held.
    notifyHost ({ Kind::value, index, hostControls[(size_t) index]->getValue() });
    if (asOwnGesture)
        notifyHost ({ Kind::endGesture, index });
}

// Closes a gesture whatever its nesting: a depth of 2 drops to 0 with one end notice. Calls of
// endHostControlGesture that still arrive then find 0 and do nothing.
void OrvekProcessor::endOpenGesture (int index)
{
    const auto edit = beginEdit();
    if (gestureDepth[(size_t) index] > 0)
    {
        gestureDepth[(size_t) index] = 0;
        notifyHost ({ HostNotification::Kind::endGesture, index });
    }
}

// Brings the parameters, the host values and the generations in line with the rack now in the
// store. With previous null every binding counts as changed; otherwise a slot is the same only if
// module, type and parameter all match. An unchanged binding keeps the host's current value if
// keepHostValues is set; in the other cases the slot's stored value wins.
void OrvekProcessor::rebuildHostControls (const RackState* previous, bool keepHostValues)
{
    const auto edit = beginEdit();
    if (previous == nullptr)
    {
        endGesturesRequested = true;
        if (juce::MessageManager::existsAndIsCurrentThread())
            endPendingGestures();
    }

    const auto rack = rackStore.copyState();
    for (int i = 0; i < numHostControls; ++i)
    {
        auto slot = rack.hostControls[(size_t) i];
        auto& parameter = *hostControls[(size_t) i];
        auto& generation = hostControlValues[(size_t) i].bindingGeneration;

        const auto* before = previous != nullptr ? &previous->hostControls[(size_t) i] : nullptr;
        const bool same = before != nullptr && before->module == slot.module && before->type == slot.type &&
                          before->parameter == slot.parameter;
        const bool keepValue = same && keepHostValues;
        const float value = keepValue ? parameter.getValue() : slot.value;

        // The host value is written through to the module's parameter in its own units; a slot
        // whose module is not placed, or whose type lacks the parameter, is skipped.
        if (slot.module != 0 && rack.findPlacement (slot.module) != nullptr)
            if (auto descriptor = getParameterDescriptor (slot.type, slot.parameter))
                rackStore.setParameter (slot.module, slot.parameter, descriptor->fromNormalisedClamped (value));

        if (! same)
        {
            if (previous != nullptr)
                endOpenGesture (i);
            generation.fetch_add (1);
        }

        // setValue gives the word a new generation even for an equal value, so it is called only
        // on a real difference. The host is not notified from here.
        if (! keepValue && parameter.getValue() != value)
            parameter.setValue (value);

        slot.value = value;
        slot.bindingGeneration = generation.load();
        rackStore.setHostControl (i, slot);
    }
}

std::optional<int> OrvekProcessor::findHostControlSlot (std::uint32_t moduleId, std::uint8_t parameterIndex)
{
    const auto edit = beginEdit();
    return findHostControlSlotIn (rackStore.copyState(), moduleId, parameterIndex);
}

// The checks on the first capture come before the undo snapshot, so a bind they refuse adds no
// undo step. From there the order matters: old bindings are released, the generation is raised,
// the parameter's value is read again, and only then are the slot, the host value and the engine
// updated.
bool OrvekProcessor::bindHostControl (int index, const ModuleTarget& module, std::uint8_t parameterIndex,
                                      const std::optional<ShownBindings>& shown)
{
    const auto edit = beginEdit();
    if (! isHostControlIndex (index))
        return false;

    pullEngineFeedback();
    const auto heard = captureRackSnapshot().state;
    const auto moduleId = module.id;

    const auto* placement = module.find (heard);
    if (placement == nullptr || parameterIndex >= getModuleDescriptor (placement->type).parameters.size())
        return false;
    if (shown.has_value() && *shown != ShownBindings::in (heard, index, moduleId, parameterIndex))
        return false; // a choice made on bindings that have changed since they were shown
    if (index >= firstMacroHostControl &&
        ! heard.workshop.macros[(size_t) (index - firstMacroHostControl)].targets.empty())
        return false; // that macro owns its host control
    if (index == morphHostControl && heard.workshop.morphEnabled)
        return false;
    if (isMacroTarget (heard, moduleId, parameterIndex))
        return false;

    const auto& current = heard.hostControls[(size_t) index];
    if (current.module == moduleId && current.parameter == parameterIndex)
        return true;

    pushUndoSnapshot (makeUndoSnapshot());

    // Each step writes only into the document the checks above saw.
    const auto document = heard.document;
    // A binding the parameter has on another control is released first, so that it does not end up
    // on two, then whatever this control held. Both results are ignored, as having nothing to
    // release is no failure.
    if (auto other = findHostControlSlot (moduleId, parameterIndex))
        unbindHostControl (*other, document);
    unbindHostControl (index, document);

    // fetch_add returns the old count, hence the + 1. If this control was bound at generation 4,
    // unbinding it made 5 and this makes 6.
    const auto generation = hostControlValues[(size_t) index].bindingGeneration.fetch_add (1) + 1;

    // The value the user hears now, after any old binding was folded into the parameter.
    const auto now = captureRackSnapshot().state;
    const auto* target = module.find (now);
    const auto descriptor = target != nullptr ? getParameterDescriptor (target->type, parameterIndex) : std::nullopt;
    if (! descriptor)
        return false;
    const float value = target->parameters[parameterIndex];
    const float normalised = clamp01 ((float) descriptor->toNormalised (value));
    if (! rackStore.setParameter (module, parameterIndex, value))
        return false;

    HostControlSlot slot{ moduleId, target->type, parameterIndex, true, normalised, generation };
    if (! rackStore.setHostControl (index, slot, document))
        return false;

    setHostControlNotifying (index, normalised, true);
    // No value counts as applied: the engine takes the host value, which is the parameter's own.
    sendEngineCommand (EngineCommand::setHostControl (index, toEngineBinding (slot, 0)));
    return true;
}

// Pushes no undo step itself, so that bindHostControl can cover its releases with its own single
// step; clearHostControl adds one for a plain release.
bool OrvekProcessor::unbindHostControl (int index, std::optional<std::uint64_t> document)
{
    const auto edit = beginEdit();
    if (! isHostControlIndex (index))
        return false;

    pullEngineFeedback();
    const auto heard = captureRackSnapshot().state;
    const auto bound = heard.hostControls[(size_t) index];
    if (bound.module == 0 || ! isOfDocument (heard, document))
        return false;

    auto& hostValue = hostControlValues[(size_t) index];
    const auto generation = hostValue.bindingGeneration.fetch_add (1) + 1;
    endOpenGesture (index);

    // The parameter keeps the value it had under host control.
    if (const auto* placement = heard.findPlacement (bound.module))
    {
        const float value = placement->parameters[bound.parameter];
        const auto target =
            document.has_value() ? ModuleTarget (ShownModule::of (*placement, *document)) : ModuleTarget (bound.module);
        if (rackStore.setParameter (target, bound.parameter, value))
            sendEngineCommand (EngineCommand::setParameter (bound.module, bound.parameter, value));
    }

    // Module 0 marks the slot as free; type, parameter and value stay as they were, under the new
    // generation.
    HostControlSlot slot{ 0, bound.type, bound.parameter, true, bound.value, generation };
    if (! rackStore.setHostControl (index, slot, document))
        return false;
    sendEngineCommand (EngineCommand::setHostControl (index, toEngineBinding (slot, hostValue.valueWord.load())));
    return true;
}

bool OrvekProcessor::clearHostControl (int index, std::optional<std::uint64_t> document)
{
    const auto edit = beginEdit();
    if (! isHostControlIndex (index))
        return false;
    const auto rack = rackStore.copyState();
    if (rack.hostControls[(size_t) index].module == 0 || ! isOfDocument (rack, document))
        return false;

    // Pushed only after the checks, since unbindHostControl refuses the same cases and would leave
    // an undo step with no change behind it.
    pushUndoCheckpoint();
    return unbindHostControl (index, document);
}

// Clears the control only while it is still the one that answers for this parameter. If the match
// came through a macro and the control's own slot is unbound, the overload called below returns
// false.
bool OrvekProcessor::clearHostControl (int index, const ModuleTarget& module, std::uint8_t parameterIndex)
{
    const auto edit = beginEdit();
    const auto rack = rackStore.copyState();
    if ((module.shown.has_value() && module.find (rack) == nullptr) ||
        findHostControlSlotIn (rack, module.id, parameterIndex) != index)
        return false;
    // Only in the document checked here: a state a host sets meanwhile keeps its own binding.
    return clearHostControl (index, rack.document);
}

bool OrvekProcessor::setReservedHostControlValue (int index, float value, std::optional<std::uint64_t> document)
{
    const auto edit = beginEdit();
    if (index < morphHostControl || index >= numHostControls)
        return false;
    const auto rack = rackStore.copyState();
    if (! isOfDocument (rack, document))
        return false;
    if (rack.hostControls[(size_t) index].module != 0)
        return false; // bound controls lose their built-in meaning

    const float v = clamp01 (value);
    if (hostControls[(size_t) index]->getValue() == v)
        return true;

    // Within a gesture the value goes out alone, without a further undo step; outside one, the
    // change gets its own undo step and a begin and end around it.
    if (gestureDepth[(size_t) index] > 0)
    {
        setHostControlNotifying (index, v, false);
    }
    else
    {
        pushUndoCheckpoint();
        setHostControlNotifying (index, v, true);
    }
    return true;
}

bool OrvekProcessor::beginHostControlGesture (int index, std::optional<std::uint64_t> document)
{
    const auto edit = beginEdit();
    if (! isHostControlIndex (index) || ! rackStore.holdsDocument (document))
        return false;
    // Only the step from 0 to 1 opens the gesture for the host; a nested begin just deepens the
    // count, and endHostControlGesture reports the end when the count is back at 0.
    if (gestureDepth[(size_t) index]++ == 0)
    {
        pushUndoCheckpoint(); // the whole drag is one undo step
        notifyHost ({ HostNotification::Kind::beginGesture, index });
    }
    return true;
}

void OrvekProcessor::endHostControlGesture (int index)
{
    const auto edit = beginEdit();
    if (! isHostControlIndex (index) || gestureDepth[(size_t) index] == 0)
        return;
    if (--gestureDepth[(size_t) index] == 0)
        notifyHost ({ HostNotification::Kind::endGesture, index });
}

std::optional<int> OrvekProcessor::beginParameterGesture (const ModuleTarget& module, std::uint8_t parameterIndex)
{
    const auto edit = beginEdit();
    // Done first, because a request still pending would otherwise close the gesture about to be
    // opened.
    endPendingGestures();
    const auto rack = rackStore.copyState();
    if (module.find (rack) == nullptr)
        return std::nullopt;
    const auto index = findHostControlSlotIn (rack, module.id, parameterIndex);
    if (index && gestureDepth[(size_t) *index]++ == 0)
        notifyHost ({ HostNotification::Kind::beginGesture, *index });
    // Empty when no host control drives the parameter, as it is when the module is gone. Unlike
    // beginHostControlGesture, this pushes no undo step.
    return index;
}

void OrvekProcessor::endParameterGesture (std::uint32_t moduleId, std::uint8_t parameterIndex)
{
    const auto edit = beginEdit();
    endPendingGestures();
    // Looked up again, since the binding may have changed during the drag: after an unbinding
    // nothing is found, and endOpenGesture has already closed the gesture.
    if (auto index = findHostControlSlot (moduleId, parameterIndex))
        endHostControlGesture (*index);
}

void OrvekProcessor::endPendingGestures()
{
    const auto edit = beginEdit();
    if (! endGesturesRequested.exchange (false))
        return;
    for (int i = 0; i < numHostControls; ++i)
        endOpenGesture (i);
}

} // namespace vemla::orvek
