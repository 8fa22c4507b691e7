#include "editor/ShownRack.h"

#include <algorithm>
#include <utility>

namespace vemla::orvek
{

const ModulePlacement* findShownModule (const RackState& live, const ModulePlacement& shown)
{
    return ModuleTarget (ShownModule::of (shown)).find (live);
}

ModulePlacement* findShownModule (RackState& live, const RackState& shown, std::uint32_t moduleId)
{
    const auto* seen = shown.findPlacement (moduleId);
    return seen != nullptr && findShownModule (std::as_const (live), *seen) != nullptr ? live.findPlacement (moduleId)
                                                                                       : nullptr;
}

std::vector<Cable>::iterator findShownCable (RackState& live, const RackState& shown, const Cable& cable)
{
    const auto none = live.cables.end();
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
