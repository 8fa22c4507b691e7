#include "editor/CableEdits.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"
#include "editor/CableGeometry.h"

namespace vemla::orvek
{

PortAddress cableSourceEnd (const Cable& cable)
{
    return { cable.source, cable.sourcePort, 1 };
}

PortAddress cableTargetEnd (const Cable& cable)
{
    return { cable.target, cable.targetPort, 0 };
}

bool cableEndsAt (const Cable& cable, PortAddress jack)
{
    return jack.isOutput != 0 ? cableSourceEnd (cable) == jack : cableTargetEnd (cable) == jack;
}

std::optional<Cable> topmostCableAt (const RackState& rack, PortAddress jack)
{
    for (auto it = rack.cables.rbegin(); it != rack.cables.rend(); ++it)
        if (cableEndsAt (*it, jack))
            return *it;
    return std::nullopt;
}

bool unplugJack (OrvekProcessor& processor, const RackState& shown, PortAddress jack)
{
    if (jack.isOutput != 0)
    {
        std::vector<std::uint32_t> ids;
        for (const auto& cable : shown.cables)
            if (cableEndsAt (cable, jack))
                ids.push_back (cable.id);
        if (ids.empty())
            return false;
        processor.pushUndoSnapshot (processor.makeUndoSnapshot());
        bool removed = false;
        for (const auto id : ids)
            removed = processor.removeCable (id) || removed;
        return removed;
    }

    // An input: one undo step even when nothing is plugged in, so the gesture always counts.
    processor.pushUndoSnapshot (processor.makeUndoSnapshot());
    const auto before = processor.rackStore.copyState();
    bool removed = false;
    {
        const std::scoped_lock lock (processor.rackStore.mutex);
        removed = std::erase_if (processor.rackStore.state.cables,
                                 [jack] (const Cable& c) { return cableEndsAt (c, jack); })
                  > 0;
        if (removed)
            ++processor.rackStore.revision;
    }
    if (removed)
        for (const auto& cable : before.cables)
            if (cableEndsAt (cable, jack))
                processor.sendEngineCommand (EngineCommand::removeCable (cable.id));
    return removed;
}

bool dropTargetMatches (PortAddress fixedEnd, PortAddress target)
{
    return target.moduleId != fixedEnd.moduleId && target.isOutput != fixedEnd.isOutput;
}

bool commitCableGesture (OrvekProcessor& processor, PortAddress fixedEnd, PortAddress target,
                         const std::optional<Cable>& pickedCable)
{
    if (! dropTargetMatches (fixedEnd, target))
        return false;
    const auto source = fixedEnd.isOutput != 0 ? fixedEnd : target;
    const auto input = fixedEnd.isOutput != 0 ? target : fixedEnd;

    auto snapshot = processor.makeUndoSnapshot();
    Cable changed;
    {
        const std::scoped_lock lock (processor.rackStore.mutex);
        auto& live = processor.rackStore.state;
        const auto* from = live.findPlacement (source.moduleId);
        const auto* to = live.findPlacement (input.moduleId);
        if (from == nullptr || to == nullptr
            || ! isValidCableDirection (from->type, source.portIndex, to->type, input.portIndex))
            return false;

        if (pickedCable)
        {
            const auto it = std::find_if (live.cables.begin(), live.cables.end(),
                                          [&] (const Cable& c) { return c.id == pickedCable->id; });
            if (it == live.cables.end())
                return false;
            if (cableSourceEnd (*it) == source && cableTargetEnd (*it) == input)
                return false;
            changed = *it;
            live.cables.erase (it);
        }
        else
        {
            if ((int) live.cables.size() >= maximumCables)
                return false;
            changed.id = live.nextCableId++;
            changed.colour = (std::uint8_t) (changed.id % cablePalette.size());
        }
        changed.source = source.moduleId;
        changed.sourcePort = source.portIndex;
        changed.target = input.moduleId;
        changed.targetPort = input.portIndex;
        // A moved cable goes last, so it is drawn on top.
        live.cables.push_back (changed);
        ++processor.rackStore.revision;
    }
    processor.sendEngineCommand (EngineCommand::addCable (changed.id, changed.source, changed.sourcePort,
                                                          changed.target, changed.targetPort));
    processor.pushUndoSnapshot (std::move (snapshot));
    return true;
}

} // namespace vemla::orvek
