// Every rack the store installs passes through here: the workshop loses whatever no longer fits
// the rack (vanished modules, changed types, parameters taken by host controls) and every number
// is brought into range. Idempotent.

#include "core/RackModel.h"
#include "core/Utf8Text.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
bool isBound (const HostControlSlot& slot) { return slot.module != 0; }

// True when one host control slot drives exactly this parameter; other parameters of the same
// module don't count.
bool isBoundToHostControl (const RackState& rack, std::uint32_t module, std::uint8_t parameter)
{
    return std::any_of (rack.hostControls.begin(), rack.hostControls.end(),
                        [=] (auto& slot) { return slot.module == module && slot.parameter == parameter; });
}

bool isFinite (float value) { return std::isfinite (value); }

// The sort has to come before unique, which drops only neighbouring duplicates: ids 7, 3, 7 become
// 3, 7.
void normaliseLocks (const RackState& rack, std::vector<std::uint32_t>& locks)
{
    std::erase_if (locks, [&] (auto id) { return rack.findPlacement (id) == nullptr; });
    std::sort (locks.begin(), locks.end());
    locks.erase (std::unique (locks.begin(), locks.end()), locks.end());
}

void normaliseMacro (const RackState& rack, int index, WorkshopMacro& macro, TakenParameters& taken)
{
    macro.name = cutUtf8ToBytes (macro.name, maxWorkshopNameBytes);

    // A macro whose own host control slot is bound to a module gives up its targets. Clearing them
    // before the validity pass keeps them out of taken, so later macros may claim those
    // parameters.
    if (isBound (rack.hostControls[(size_t) (firstMacroHostControl + index)]))
        macro.targets.clear();

    std::erase_if (macro.targets, [&] (MacroTarget& target) { return isInvalidMacroTarget (rack, taken, target); });

    // Cut to the limit only after the invalid targets are gone, so that they don't use up places.
    if (macro.targets.size() > (size_t) maxMacroTargets)
        macro.targets.resize ((size_t) maxMacroTargets);
}

// Tests a captured control and, when it is kept, clamps its value into the parameter's own range.
// Unlike isInvalidMacroTarget, it does not refuse a parameter that is bound to a host control.
bool isInvalidCapturedControl (const RackState& rack, TakenParameters& taken, CapturedControl& control)
{
    auto* placement = rack.findPlacement (control.module);
    if (placement == nullptr || placement->type != control.type)
        return true;

    auto descriptor = getParameterDescriptor (control.type, control.parameter);
    if (! descriptor || ! isTargetableParameter (control.type, control.parameter) || ! isFinite (control.value))
        return true;

    if (! taken.insert ({ control.module, control.parameter }).second)
        return true;

    control.value = std::clamp (control.value, descriptor->minimum, descriptor->maximum);
    return false;
}

void normaliseScene (const RackState& rack, WorkshopScene& scene)
{
    // The finite test must precede the clamp, because std::clamp hands NaN back unchanged.
    for (auto& value : scene.macroValues)
        value = isFinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f;

    scene.name = cutUtf8ToBytes (scene.name, maxWorkshopNameBytes);

    // Each scene gets its own set, so duplicates are dropped within a scene while two scenes can
    // still hold the same parameter, which the morph test relies on.
    TakenParameters taken;
    std::erase_if (scene.controls, [&] (CapturedControl& control) { return isInvalidCapturedControl (rack, taken, control); });
}

bool scenesShareAControl (const WorkshopScene& a, const WorkshopScene& b)
{
    for (auto& x : a.controls)
        for (auto& y : b.controls)
            if (x.module == y.module && x.type == y.type && x.parameter == y.parameter)
                return true;
    return false;
}

bool hasCvOutput (ModuleType type, int portIndex)
{
    auto* port = getModuleDescriptor (type).findPort (PortDirection::output, portIndex);
    return port != nullptr && port->kind == PortKind::cv;
}
} // namespace

bool isInvalidMacroTarget (const RackState& rack, TakenParameters& taken, MacroTarget& target)
{
    auto* placement = rack.findPlacement (target.module);
    if (placement == nullptr || placement->type != target.type)
        return true;
    if (! isTargetableParameter (target.type, target.parameter))
        return true;
    if (! isFinite (target.low) || ! isFinite (target.high) || ! isFinite (target.curve))
        return true;
    if (isBoundToHostControl (rack, target.module, target.parameter))
        return true;
    // Claimed last, so a target refused by an earlier test does not block the same parameter for a
    // later target or macro.
    if (! taken.insert ({ target.module, target.parameter }).second)
        return true;

    // Low may stay above high: the two ends are clamped separately and not swapped, since that
    // order reverses the macro's direction.
    target.low = std::clamp (target.low, 0.0f, 1.0f);
    target.high = std::clamp (target.high, 0.0f, 1.0f);
    target.curve = std::clamp (target.curve, 0.25f, 4.0f);
    return false;
}

void RackState::normaliseWorkshop()
{
    auto& w = workshop;

    // Both indexes serve as subscripts further down, so they are brought into range first.
    w.sceneA = std::clamp (w.sceneA, 0, numWorkshopScenes - 1);
    w.sceneB = std::clamp (w.sceneB, 0, numWorkshopScenes - 1);

    // A depth of 3.5 ends as 2, but an infinite one or NaN falls back to 1 instead of the nearest
    // limit.
    if (! isFinite (w.morphDepth))
        w.morphDepth = 1.0f;
    w.morphDepth = std::clamp (w.morphDepth, -2.0f, 2.0f);

    normaliseLocks (*this, w.lockedModules);

    TakenParameters taken; // shared by all macros: a parameter stays with the first macro that targets it
    for (int m = 0; m < numWorkshopMacros; ++m)
        normaliseMacro (*this, m, w.macros[(size_t) m], taken);

    for (auto& scene : w.scenes)
        normaliseScene (*this, scene);

    // Tested after the scenes are normalised, since dropping stale controls can remove the last
    // one they had in common.
    if (isBound (hostControls[(size_t) morphHostControl])
        || ! scenesShareAControl (w.scenes[(size_t) w.sceneA], w.scenes[(size_t) w.sceneB]))
        w.morphEnabled = false;

    if (w.morphCvModule != 0)
    {
        auto* source = findPlacement (w.morphCvModule);
        if (source == nullptr || ! hasCvOutput (source->type, w.morphCvPort))
            w.morphCvModule = 0;
    }
}

} // namespace vemla::orvek
