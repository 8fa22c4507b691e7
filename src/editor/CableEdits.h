#pragma once
// The rack edits made by cable gestures at the jacks and on cables, each one undo step with its
// engine command: unplugging a jack, making a new cable, moving a picked-up cable and removing a
// cable. Each applies only to what the panels showed (ShownRack.h); refusals change nothing.

#include "core/ModuleTarget.h"
#include "core/RackModel.h"
#include "editor/PortJack.h"

#include <optional>

namespace vemla::orvek
{

class OrvekProcessor;

// A cable end as a jack address.
PortAddress cableSourceEnd (const Cable& cable);
PortAddress cableTargetEnd (const Cable& cable);
bool cableEndsAt (const Cable& cable, PortAddress jack);

// The later cable of the rack that ends at the jack (the one a single click picks up).
std::optional<Cable> topmostCableAt (const RackState& rack, PortAddress jack);

// Removes every cable now at the jack, while its module is the one shown. An output pushes an
// undo step only when a cable is plugged in; an input always pushes one. True when a cable was
// removed.
bool unplugJack (OrvekProcessor& processor, const RackState& shown, PortAddress jack);

// Removes every cable of the module as one undo step, while the live module is the one named;
// true when a cable was removed.
bool disconnectModule (OrvekProcessor& processor, const ModuleTarget& module);

// Removes the shown cable as one undo step, while the live rack still holds it.
bool removeShownCable (OrvekProcessor& processor, const RackState& shown, std::uint32_t cableId);

// A drop may change the rack: another module's jack of the opposite direction.
bool dropTargetMatches (PortAddress fixedEnd, PortAddress target);

// Connects the two jacks (in either order), as a new cable or by moving the picked-up one; one
// undo step when it changed the rack. Refused at 256 cables (new cables only), when a module is
// gone or is not the one shown, when the direction is invalid, when the picked-up cable no longer
// joins the jacks it was picked up with, or when a moved cable would keep its ends.
bool commitCableGesture (OrvekProcessor& processor, const RackState& shown, PortAddress fixedEnd, PortAddress target,
                         const std::optional<Cable>& pickedCable);

} // namespace vemla::orvek
