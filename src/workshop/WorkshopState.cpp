#include "WorkshopState.h"

#include <algorithm>

namespace vemla::orvek
{
namespace
{
bool captures (const WorkshopScene& scene, std::uint32_t module, std::uint8_t parameter)
{
    return std::any_of (scene.controls.begin(), scene.controls.end(),
                        [=] (auto& c) { return c.module == module && c.parameter == parameter; });
}
} // namespace

bool WorkshopState::isMorphControlled (std::uint32_t module, std::uint8_t parameter) const
{
    if (! morphEnabled)
        return false;

    // While the morph runs, the macros follow the scenes' macro values.
    for (auto& macro : macros)
        for (auto& target : macro.targets)
            if (target.module == module && target.parameter == parameter)
                return true;

    // Clamped here too, so the test is safe on a workshop that was never normalised.
    const auto& a = scenes[(size_t) std::clamp (sceneA, 0, numWorkshopScenes - 1)];
    const auto& b = scenes[(size_t) std::clamp (sceneB, 0, numWorkshopScenes - 1)];
    return captures (a, module, parameter) && captures (b, module, parameter);
}

} // namespace vemla::orvek
