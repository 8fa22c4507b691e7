/*
 * Changes the cables of the shared live rack in answer to gestures made on a rack as it was shown.
 * Each edit keeps the result of beginEdit until it returns, takes an undo snapshot, then checks
 * and changes the live cables under one lock of the rack store, raising its revision when cables
 * change. The snapshot is pushed only once that locked step has succeeded, and engine commands go
 * out after the lock is released. Modules and cables are looked up again in the live rack, which
 * may differ from the shown one.
 */
#include "editor/CableEdits.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"
#include "editor/CableGeometry.h"
#include "editor/ShownRack.h"

#include <algorithm>
#include <functional>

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
    // The jack's direction picks the end to compare, so an output jack is never tested against a
    // cable's target.
    return jack.isOutput != 0 ? cableSourceEnd (cable) == jack : cableTargetEnd (cable) == jack;
}

std::optional<Cable> topmostCableAt (const RackState& rack, PortAddress jack)
{
    // Searched from the back because later cables lie on top, and commitCableGesture appends
    // there.
    for (auto it = rack.cables.rbegin(); it != rack.cables.rend(); ++it)
        if (cableEndsAt (*it, jack))
            return *it;
    return std::nullopt;
}

namespace
{
// Removes, as one locked step, the live cables `which` picks while the owner is the live module the
// caller named; the ids removed, none when it is not.
std::optional<std::vector<std::uint32_t>> eraseCablesOf (OrvekProcessor& processor, const ModuleTarget& owner,
                                                         const std::function<bool (const Cable&)>& which)
{
    const std::scoped_lock lock (processor.rackStore.mutex);
    auto& live = processor.rackStore.state;
    // Tested under the same lock as the erase, so no other holder of the lock can replace the
    // owner in between. Callers tell this refusal (nullopt) from an owner without matching cables
    // (an empty list).
    if (owner.find (live) == nullptr)
        return std::nullopt;
    std::vector<std::uint32_t> removed;
    // The ids are copied out first because the engine commands need them after the cables are
    // gone. The predicate runs again in the erase, so it must give the same answer both times.
    for (const auto& cable : live.cables)
        if (which (cable))
            removed.push_back (cable.id);
    if (! removed.empty())
    {
        std::erase_if (live.cables, which);
        ++processor.rackStore.revision;
    }
    return removed;
}

void sendCableRemovals (OrvekProcessor& processor, const std::vector<std::uint32_t>& removed)
{
    for (const auto id : removed)
        processor.sendEngineCommand (EngineCommand::removeCable (id));
}
} // namespace

bool unplugJack (OrvekProcessor& processor, const RackState& shown, PortAddress jack)
{
    const auto edit = processor.beginEdit();
    const auto* seen = shown.findPlacement (jack.moduleId);
    if (seen == nullptr)
        return false;
    auto snapshot = processor.makeUndoSnapshot();
    const auto removed = eraseCablesOf (processor, ShownModule::of (*seen, shown.document),
                                        [jack] (const Cable& c) { return cableEndsAt (c, jack); });
    // An input counts as a step even when nothing is plugged in; an empty output does not.
    if (! removed.has_value() || (removed->empty() && jack.isOutput != 0))
        return false;
    processor.pushUndoSnapshot (std::move (snapshot));
    sendCableRemovals (processor, *removed);
    // False does not mean that no undo step was made: an empty input has pushed one by now, with
    // no engine command sent.
    return ! removed->empty();
}

bool disconnectModule (OrvekProcessor& processor, const ModuleTarget& module)
{
    const auto edit = processor.beginEdit();
    auto snapshot = processor.makeUndoSnapshot();
    const auto removed = eraseCablesOf (processor, module,
                                        [id = module.id] (const Cable& c) { return c.source == id || c.target == id; });
    if (! removed.has_value() || removed->empty())
        return false;
    processor.pushUndoSnapshot (std::move (snapshot));
    sendCableRemovals (processor, *removed);
    return true;
}

bool removeShownCable (OrvekProcessor& processor, const RackState& shown, std::uint32_t cableId)
{
    const auto edit = processor.beginEdit();
    const auto seen =
        std::find_if (shown.cables.begin(), shown.cables.end(), [cableId] (const Cable& c) { return c.id == cableId; });
    if (seen == shown.cables.end())
        return false;
    auto snapshot = processor.makeUndoSnapshot();
    {
        const std::scoped_lock lock (processor.rackStore.mutex);
        auto& live = processor.rackStore.state;
        // The iterator found above belongs to the shown rack, so the erase needs one into the live
        // list, looked up under the lock.
        const auto cable = findShownCable (live, shown, *seen);
        if (cable == live.cables.end())
            return false;
        live.cables.erase (cable);
        ++processor.rackStore.revision;
    }
    processor.pushUndoSnapshot (std::move (snapshot));
    processor.sendEngineCommand (EngineCommand::removeCable (cableId));
    return true;
}

bool dropTargetMatches (PortAddress fixedEnd, PortAddress target)
{
    return target.moduleId != fixedEnd.moduleId && target.isOutput != fixedEnd.isOutput;
}

bool commitCableGesture (OrvekProcessor& processor, const RackState& shown, PortAddress fixedEnd, PortAddress target,
                         const std::optional<Cable>& pickedCable)
{
    if (! dropTargetMatches (fixedEnd, target))
        return false;
    // A drag may start at either end: from an input jack, the drop target becomes the source and
    // the fixed end the input.
    const auto source = fixedEnd.isOutput != 0 ? fixedEnd : target;
    const auto input = fixedEnd.isOutput != 0 ? target : fixedEnd;

    const auto edit = processor.beginEdit();
    auto snapshot = processor.makeUndoSnapshot();
    Cable changed;
    {
        const std::scoped_lock lock (processor.rackStore.mutex);
        auto& live = processor.rackStore.state;
        const auto* from = findShownModule (live, shown, source.moduleId);
        const auto* to = findShownModule (live, shown, input.moduleId);
        if (from == nullptr || to == nullptr
            || ! isValidCableDirection (from->type, source.portIndex, to->type, input.portIndex))
            return false;

        if (pickedCable)
        {
            const auto it = findShownCable (live, shown, *pickedCable);
            if (it == live.cables.end())
                return false;
            // Dropping a cable back on its own jacks returns before the erase, so it also keeps
            // its place in the drawing order.
            if (cableSourceEnd (*it) == source && cableTargetEnd (*it) == input)
                return false;
            // Copied before the erase invalidates the iterator. The id and colour carry over; only
            // the ends are overwritten below.
            changed = *it;
            live.cables.erase (it);
        }
        else
        {
            // At 255 cables a new one still fits and makes 256. A move skips this test because it
            // takes one cable out before adding one.
            if ((int) live.cables.size() >= maximumCables)
                return false;
            changed.id = live.nextCableId++;
            // Successive ids step through the palette: id 8 gives 8 % 6 = 2.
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
    // A moved cable is sent under the id it already had, with no removeCable before it.
    processor.sendEngineCommand (EngineCommand::addCable (changed.id, changed.source, changed.sourcePort,
                                                          changed.target, changed.targetPort));
    processor.pushUndoSnapshot (std::move (snapshot));
    return true;
}

} // namespace vemla::orvek
