/*
 * Translates catalogue parameter ids into positions in a placement's value array and copies those
 * values, normalised, to the bound host controls. The id scans stop at maxParameters even if a
 * descriptor lists more.
 */
#include "workshop/AssistantParameters.h"

#include <algorithm>

namespace vemla::orvek
{

int findParameterIndex (ModuleType type, std::string_view parameterId)
{
    const auto parameters = getModuleDescriptor (type).parameters;
    for (size_t i = 0; i < parameters.size() && i < (size_t) maxParameters; ++i)
        if (parameterId == parameters[i].id)
            return (int) i;
    return -1;
}

void setParameterByName (ModulePlacement& placement, std::string_view parameterId, float value)
{
    const auto parameters = getModuleDescriptor (placement.type).parameters;
    for (size_t i = 0; i < parameters.size() && i < (size_t) maxParameters; ++i)
        if (parameterId == parameters[i].id)
            placement.parameters[i] = std::clamp (value, parameters[i].minimum, parameters[i].maximum);
}

float normalisedParameterValue (const ModulePlacement& placement, int parameterIndex)
{
    // The descriptor is checked before the array is read, so an index the type lacks never reaches
    // it.
    const auto descriptor = getParameterDescriptor (placement.type, parameterIndex);
    if (! descriptor)
        return 0.0f;
    return clamp01 ((float) descriptor->toNormalised (placement.parameters[(size_t) parameterIndex]));
}

void refreshBoundHostControlValues (RackState& rack)
{
    for (auto& slot : rack.hostControls)
    {
        // Module id 0 marks an unbound slot.
        if (slot.module == 0)
            continue;
        const auto* placement = rack.findPlacement (slot.module);
        // Without the parameter check, a slot with a missing parameter would be overwritten with
        // the 0 that normalisedParameterValue returns.
        if (placement == nullptr || ! getParameterDescriptor (placement->type, slot.parameter))
            continue;
        slot.value = normalisedParameterValue (*placement, slot.parameter);
    }
}

} // namespace vemla::orvek
