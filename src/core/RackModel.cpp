/*
 * Looks placements up by id and keeps the rule that a matrix sequencer has a bank and no other
 * module type does.
 */
#include "RackModel.h"

#include <algorithm>

namespace vemla::orvek
{

void ModulePlacement::sanitiseSequencerBank()
{
    if (type != ModuleType::matrixSequencer)
    {
        sequencerBank.reset();
        return;
    }

    auto bank = sequencerBank != nullptr ? *sequencerBank : makeDefaultSequencerBank();
    vemla::orvek::sanitiseSequencerBank (bank);
    // The clamped bank is a new object, so copies of the rack that share the old one do not see
    // the change.
    sequencerBank = makeSharedSequencerBank (bank);
}

bool isSameModule (const ModulePlacement& a, const ModulePlacement& b)
{
    return a.id == b.id && a.type == b.type && a.column == b.column && a.row == b.row;
}

std::vector<ModulePlacement>::iterator RackState::findPlacementOrEnd (std::uint32_t moduleId)
{
    return std::find_if (placements.begin(), placements.end(), [=] (auto& p) { return p.id == moduleId; });
}

std::vector<ModulePlacement>::const_iterator RackState::findPlacementOrEnd (std::uint32_t moduleId) const
{
    return std::find_if (placements.begin(), placements.end(), [=] (auto& p) { return p.id == moduleId; });
}

ModulePlacement* RackState::findPlacement (std::uint32_t moduleId)
{
    auto found = findPlacementOrEnd (moduleId);
    return found != placements.end() ? &*found : nullptr;
}

const ModulePlacement* RackState::findPlacement (std::uint32_t moduleId) const
{
    // The cast only reuses the lookup above, which changes nothing; the result goes back as a
    // pointer to const.
    return const_cast<RackState*> (this)->findPlacement (moduleId);
}

} // namespace vemla::orvek
