// The macros and the scene morph folded into a copy of the rack: the same rules as the engine's
// evaluation, without smoothing, writing every placement that carries the module id.

#include "core/RackModel.h"
#include "workshop/ModulationSnapshot.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vemla::orvek
{
namespace
{
void writeParameter (std::vector<ModulePlacement>& placements, std::uint32_t module, std::uint8_t parameter,
                     float value)
{
    for (auto& placement : placements)
        if (placement.id == module && parameter < maxParameters)
            placement.parameters[parameter] = value;
}
} // namespace

void RackState::applyMacrosAndMorph (float morphCvVolts)
{
    // Built on the heap: the record is large for the threads that ask for rack copies.
    const auto snapshot = std::make_unique<const ModulationSnapshot> (buildModulationSnapshot (*this));
    if (snapshot->isEmpty())
        return;

    // Single precision in this order: cv x 0.1, x depth, + the host's morph value.
    const float m = clamp01 (morphCvVolts * 0.1f * snapshot->morphDepth + hostControls[morphHostControl].value);

    for (std::uint64_t i = 0; i < snapshot->pairCount; ++i)
    {
        const auto& pair = snapshot->pairs[i];
        const auto descriptor = getParameterDescriptor (pair.type, pair.parameter);
        if (! descriptor)
            continue;
        const float a = clamp01 ((float) descriptor->toNormalised (pair.valueA));
        const float b = clamp01 ((float) descriptor->toNormalised (pair.valueB));
        writeParameter (placements, pair.module, pair.parameter, descriptor->fromNormalisedClamped (a + (b - a) * m));
    }

    // After the pairs: a parameter that is both ends with the macro's value.
    for (std::uint64_t i = 0; i < snapshot->targetCount; ++i)
    {
        const auto& target = snapshot->targets[i];
        const auto descriptor = getParameterDescriptor (target.type, target.parameter);
        if (! descriptor || target.macro >= numWorkshopMacros)
            continue;
        const auto k = (size_t) target.macro;
        float x = hostControls[(size_t) (firstMacroHostControl + target.macro)].value;
        if (snapshot->morphEnabled)
            x = snapshot->sceneAMacros[k] + (snapshot->sceneBMacros[k] - snapshot->sceneAMacros[k]) * m;
        x = clamp01 (x);
        const float curve = std::clamp (target.curve, 0.25f, 4.0f);
        const float t = target.low + (target.high - target.low) * std::pow (x, curve);
        writeParameter (placements, target.module, target.parameter, descriptor->fromNormalisedClamped (t));
    }
}

} // namespace vemla::orvek
