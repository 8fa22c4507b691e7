#pragma once
// Parameter access by id for the assistants, which name parameters the way the catalogue does
// rather than by index.

#include "core/RackModel.h"

#include <string_view>

namespace vemla::orvek
{

// The index of the type's first parameter with this id; -1 when it has none.
int findParameterIndex (ModuleType type, std::string_view parameterId);

// Stores the value, clamped to the parameter's range, in every parameter of the placement's type
// with this id; an id the type lacks is ignored.
void setParameterByName (ModulePlacement& placement, std::string_view parameterId, float value);

// The parameter's current value normalised and clamped to 0..1; 0 for an index the type lacks.
float normalisedParameterValue (const ModulePlacement& placement, int parameterIndex);

// Every slot bound to a module takes that module's parameter value, normalised, so that the host
// sees the rack's values. Slots whose module or parameter is missing keep theirs.
void refreshBoundHostControlValues (RackState& rack);

} // namespace vemla::orvek
