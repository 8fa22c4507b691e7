/*
 * Finds the live counterpart of a module or cable picked in a shown rack, by id and then by
 * identity; the cable lookup first passes both its ends through the module lookup.
 */
#include "editor/ShownRack.h"

#include <algorithm>
#include <utility>

namespace vemla::orvek
{

ModulePlacement* findShownModule (RackState& live, const RackState& shown, std::uint32_t moduleId)
{
    const auto* seen = shown.findPlacement (moduleId);
    return seen != nullptr ? ModuleTarget (ShownModule::of (*seen, shown.document)).find (live) : nullptr;
}

std::vector<Cable>::iterator findShownCable (RackState& live, const RackState& shown, const Cable& cable)
{
    const auto none = live.cables.end();
    // Checked before the cable itself, because matching ids and ports would also fit a cable
    // between other modules that now carry those ids.
    if (findShownModule (live, shown, cable.source) == nullptr ||
        findShownModule (live, shown, cable.target) == nullptr)
        return none;
    const auto found = std::find_if (live.cables.begin(), none, [&] (const Cable& c) { return c.id == cable.id; });
    if (found == none || found->source != cable.source || found->sourcePort != cable.sourcePort ||
        found->target != cable.target || found->targetPort != cable.targetPort)
        return none;
    return found;
}

} // namespace vemla::orvek
