#pragma once
// Auto Patch: adds the musical connections a rack is missing, by the modules' wiring roles, and
// keeps everything already there. It never removes or moves a cable, never changes a parameter
// and never adds a module. Message thread, on a copy; the caller decides whether to install it.

#include "core/RackModel.h"

namespace vemla::orvek
{

// The result's state is the cabled copy; primaryCount the connections added; secondaryCount the
// modules left without any cable (every placement when refused). Accepted when it added cables.
AssistantResult autoPatch (RackState rack);

} // namespace vemla::orvek
