#pragma once
// What the panels show against the live rack. The canvas's copy may be older than the live rack:
// a host can set a state (its undo, a preset, a session recall) before the editor's tick sees it,
// and that state may number its cables anew and give a removed module's id to another module. An
// edit made by a gesture therefore applies only to the modules and cables the user saw. Callers
// hold the store's mutex while they look at the live rack.

#include "core/ModuleTarget.h"
#include "core/RackModel.h"

#include <cstdint>
#include <vector>

namespace vemla::orvek
{

// The live module with this id, when it is the module the shown rack placed there, in the shown
// rack's document; else nullptr.
ModulePlacement* findShownModule (RackState& live, const RackState& shown, std::uint32_t moduleId);

// The live cable with the shown cable's id, when it still joins the same jacks of the same
// modules; else the end of the live cables.
std::vector<Cable>::iterator findShownCable (RackState& live, const RackState& shown, const Cable& cable);

} // namespace vemla::orvek
