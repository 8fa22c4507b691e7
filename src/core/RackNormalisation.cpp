// What every rack goes through on its way into the store: whatever does not fit the model is
// clamped or dropped, so the rest of the system can rely on the model's limits.

#include "RackStore.h"

#include "hosted/grain/GrainBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>

namespace vemla::orvek
{
namespace
{
int widthOf (ModuleType type) { return (int) getModuleDescriptor (type).widthHp; }

// Columns come from outside; sums near the top of the range saturate instead of overflowing.
std::int32_t saturatingSum (std::int64_t a, std::int64_t b)
{
    // The sum is made in 64 bits first: column 2147483647 plus 8 gives 2147483647, where a 32-bit
    // addition would overflow.
    return (std::int32_t) std::min (a + b, (std::int64_t) std::numeric_limits<std::int32_t>::max());
}

int numParametersOf (ModuleType type) { return std::min ((int) getModuleDescriptor (type).parameters.size(), maxParameters); }

void sanitiseParameters (ModulePlacement& placement)
{
    const int count = numParametersOf (placement.type);
    for (int i = 0; i < count; ++i)
    {
        auto descriptor = getParameterDescriptor (placement.type, i);
        auto& value = placement.parameters[(size_t) i];
        // std::clamp would pass a NaN through, since each comparison with it is false, so the
        // default replaces it first. An infinity gets the default too, not the nearer limit.
        if (! std::isfinite (value))
            value = descriptor->defaultValue;
        value = std::clamp (value, descriptor->minimum, descriptor->maximum);
    }
}

void sanitisePlacement (ModulePlacement& placement, const RackState& kept)
{
    // The row has to be settled before the column, because resolvePlacementColumn below only looks
    // at neighbours in the same row.
    placement.row = std::clamp (placement.row, 0, kept.rows - 1);
    placement.column = std::max (placement.column, 0);
    sanitiseParameters (placement);

    for (auto& sample : placement.samples)
        sample = sanitiseSampleAssetReference (std::move (sample));

    if (placement.grainBanks != nullptr
        && (placement.type != ModuleType::grainCitadel || ! areGrainBanksValid (*placement.grainBanks)))
        placement.grainBanks.reset();

    placement.sanitiseSequencerBank();
    resolvePlacementColumn (placement, kept);
}

// The caller has emptied state.placements, so it grows here from the candidates that pass. Earlier
// ones win: a later duplicate id, an instance over its type's limit or a 65th module is left out.
void keepPlacements (RackState& state, std::vector<ModulePlacement> candidates)
{
    std::array<int, numModuleTypes> instances {};
    std::set<std::uint32_t> ids;

    for (auto& placement : candidates)
    {
        const int type = (int) placement.type;
        // The type must prove valid before it serves as an index into instances, so the order of
        // these tests matters.
        if ((int) state.placements.size() >= maxRackModules || placement.id == 0 || ! isValidModuleType (type)
            || instances[(size_t) type] >= getMaxInstances (placement.type) || ids.contains (placement.id))
            continue;

        sanitisePlacement (placement, state);
        // The rack always reaches 2 HP past its rightmost module, even beyond the usual maximum.
        state.columns = std::max (state.columns, saturatingSum (placement.column, widthOf (placement.type) + 2));

        ++instances[(size_t) type];
        ids.insert (placement.id);
        state.placements.push_back (std::move (placement));
    }
}

void normaliseHostControls (RackState& state)
{
    for (size_t i = 0; i < state.hostControls.size(); ++i)
    {
        auto& slot = state.hostControls[i];
        slot.value = clamp01 (slot.value);
        if (slot.module == 0)
            continue;

        slot.reserved = true;
        auto* placement = state.findPlacement (slot.module);
        // Only slots before this one are searched, so the first binding of a parameter stays and
        // later ones go. A slot already unbound holds module 0 and cannot match.
        const bool bindsEarlier = std::any_of (state.hostControls.begin(), state.hostControls.begin() + (std::ptrdiff_t) i,
                                               [&] (auto& other) { return other.module == slot.module && other.parameter == slot.parameter; });
        if (placement == nullptr || placement->type != slot.type || slot.parameter >= numParametersOf (slot.type) || bindsEarlier)
            slot.module = 0;
    }
}

void keepCables (RackState& state, std::vector<Cable> candidates)
{
    std::set<std::uint32_t> ids;
    for (auto& cable : candidates)
    {
        if ((int) state.cables.size() >= maxRackCables || cable.id == 0 || ids.contains (cable.id))
            continue;

        auto* source = state.findPlacement (cable.source);
        auto* target = state.findPlacement (cable.target);
        if (source == nullptr || target == nullptr
            || ! isValidCableDirection (source->type, cable.sourcePort, target->type, cable.targetPort))
            continue;

        cable.colour = (std::uint8_t) (cable.colour % numCableColours);
        ids.insert (cable.id);
        state.cables.push_back (cable);
    }
}

// The id after the highest in use. Ids are never reused, so once the last 32-bit id is in use the
// next id stays on it, and adding refuses because that id is taken.
template <typename Records>
std::uint32_t idAfterHighest (const Records& records)
{
    std::uint32_t highest = 0;
    for (auto& r : records)
        highest = std::max (highest, r.id);
    // Adding 1 to the last id would wrap to 0, which stands for no module or no cable.
    return highest == std::numeric_limits<std::uint32_t>::max() ? highest : highest + 1;
}

void normaliseRackState (RackState& state)
{
    state.columns = std::clamp (state.columns, minRackColumns, maxRackColumns);
    state.rows = std::clamp (state.rows, 1, maxRackRows);

    // The order matters: rows are clamped before placements are fitted into them, and host
    // controls and cables are checked against the placements that were kept.
    keepPlacements (state, std::exchange (state.placements, {}));
    normaliseHostControls (state);
    keepCables (state, std::exchange (state.cables, {}));
    state.normaliseWorkshop();

    // A counter already ahead is kept, so ids of removed modules stay unused: with 7 as the
    // highest id, 12 stays 12 and 3 becomes 8.
    state.nextModuleId = std::max (state.nextModuleId, idAfterHighest (state.placements));
    state.nextCableId = std::max (state.nextCableId, idAfterHighest (state.cables));
}
} // namespace

bool isValidCableDirection (ModuleType sourceType, int sourcePort, ModuleType targetType, int targetPort)
{
    if (! isValidModuleType ((int) sourceType) || ! isValidModuleType ((int) targetType))
        return false;
    return getModuleDescriptor (sourceType).findPort (PortDirection::output, sourcePort) != nullptr
        && getModuleDescriptor (targetType).findPort (PortDirection::input, targetPort) != nullptr;
}

// Pushes the module to the right until it overlaps nothing in its row. With 6 HP wanted at column
// 12 and neighbours at 10 (8 HP) and 18 (4 HP), it moves to 18, then to 22. A move can run into a
// module already passed in the list, so the scan repeats until a round moves nothing.
void resolvePlacementColumn (ModulePlacement& placement, const RackState& state)
{
    const int width = widthOf (placement.type);
    int column = std::max (placement.column, 0);

    for (bool moved = true; moved;)
    {
        moved = false;
        for (auto& other : state.placements)
        {
            if (&other == &placement || other.row != placement.row)
                continue;
            const std::int64_t x = other.column, v = widthOf (other.type);
            // Touching edges do not count as overlap. The last test ends the loop when the column
            // is already at the 32-bit limit and could move no further.
            if (column < x + v && x < (std::int64_t) column + width && saturatingSum (x, v) != column)
            {
                column = saturatingSum (x, v);
                moved = true;
            }
        }
    }
    placement.column = column;
}

bool RackStore::replaceState (RackState newState, Replace how)
{
    // Done on the private copy before the lock is taken, so other users of the store do not wait
    // for it.
    normaliseRackState (newState);
    newState.loadsInFlight.clear(); // the live rack waits for its loads through the requests
    newState.sampleFallbacks.clear();

    const std::scoped_lock lock (mutex);
    if (how == Replace::ifDocumentUnchanged && newState.document != state.document)
        return false;
    // Except for a new document the live number stays, whatever number the new rack carried.
    newState.document = how == Replace::newDocument ? ++lastDocument : state.document;
    state = std::move (newState);
    ++revision;
    return true;
}

} // namespace vemla::orvek
