/*
 * Resolves a target by id, then rejects a placement whose shown identity or bank has changed.
 */
#include "core/ModuleTarget.h"

namespace vemla::orvek
{

ModulePlacement* ModuleTarget::find (RackState& live) const
{
    auto* placement = live.findPlacement (id);
    if (placement == nullptr || (shown.has_value() && ! shown->isShownBy (*placement, live.document)))
        return nullptr;
    if (bank.has_value() && placement->sequencerBank.get() != *bank)
        return nullptr;
    return placement;
}

const ModulePlacement* ModuleTarget::find (const RackState& live) const
{
    // The cast lets both overloads share one set of checks; the result is const again.
    return find (const_cast<RackState&> (live));
}

} // namespace vemla::orvek
