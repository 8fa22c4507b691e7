// The assistants' results reach the live rack here: computed on a captured copy, installed as
// exactly one undo step, and only when accepted. Auto Patch only adds cables and guide texts, so
// it commits through the store (module state and samples untouched) instead of replacing the rack.

#include "core/OrvekProcessor.h"
#include "workshop/AssistantParameters.h"
#include "workshop/AutoPatch.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

// The undo snapshot and the basis are taken within one edit, so both describe the same rack. The
// basis goes on to the commit, which needs it to tell the new cables from the old ones.
AssistantResult OrvekProcessor::applyAutoPatch()
{
    const auto edit = beginEdit();
    auto before = makeUndoSnapshot();
    auto basis = getCurrentRack();
    auto result = autoPatch (basis);
    if (! result.accepted)
        return result;
    return commitAutoPatchResult (std::move (before), basis, std::move (result));
}

// Commits the cables and guide to the store if it still accepts the basis, and otherwise turns the
// result into a refusal. beginEdit nests here when applyAutoPatch is the caller.
AssistantResult OrvekProcessor::commitAutoPatchResult (RackState before, const RackState& basis, AssistantResult result)
{
    const auto edit = beginEdit();
    if (! result.accepted)
        return result;

    bool committed = false;
    // An accepted result without extra cables also ends in the refusal below. The test keeps the
    // start of the copied range inside the result's list.
    if (result.state.cables.size() > basis.cables.size())
    {
        // The new cables are the tail of the list, so the basis cables must still come first: with
        // 5 in the basis and 8 in the result, cables 5, 6 and 7 are committed.
        const std::vector<Cable> added (result.state.cables.begin() + (std::ptrdiff_t) basis.cables.size(),
                                        result.state.cables.end());
        // Held to the end of the block, so it spans both the commit and the publishing to the
        // engine.
        auto held = sampleAssets.lockRequests();
        committed = rackStore.commitAutoPatch (basis, added, result.state.guide);
        if (committed)
            publishRackToEngine (true, nullptr, 0);
    }

    if (committed)
    {
        // Pushed only after the commit, because pushing clears the redo list and a refused patch
        // must leave the history alone.
        pushUndoSnapshot (std::move (before));
    }
    else
    {
        result.accepted = false;
        result.primaryCount = 0;
        result.message = "Rack routing changed. Try Auto Patch again.";
    }
    // The caller gets the live rack in both cases, not the computed one.
    result.state = getCurrentRack();
    return result;
}

namespace
{
// A curve outside this range would make a macro jump or crawl over most of its travel.
bool isValidMacroRange (const MacroTarget& target)
{
    // low may lie above high, which turns the direction round. The lower bound of the curve also
    // keeps 1 / curve finite in assignMacroTarget: 0.25 gives an exponent of 4.
    return std::isfinite (target.low) && std::isfinite (target.high) && std::isfinite (target.curve)
           && target.curve >= 0.25f && target.curve <= 4.0f;
}

// The range and curve are left out, so assigning the same parameter again finds the old target and
// updates it.
bool targetsParameter (const MacroTarget& target, const MacroTarget& other)
{
    return target.module == other.module && target.parameter == other.parameter;
}
} // namespace

AssistantResult OrvekProcessor::applyInspirePatch (std::uint8_t mode, std::uint64_t seed)
{
    return applyInspireLab (InspireOptions { mode, 0, 1 }, seed);
}

AssistantResult OrvekProcessor::applyInspireLab (const InspireOptions& options, std::uint64_t seed)
{
    const auto edit = beginEdit();
    auto before = makeUndoSnapshot();
    auto result = inspirePatch (getCurrentRack(), options, seed);
    if (result.accepted)
    {
        // Pushed before the rack is applied: pushUndoSnapshot stamps the entry with the current
        // document token and drops a snapshot whose document is no longer the store's.
        pushUndoSnapshot (std::move (before));
        applyRackState (result.state, false, false);
    }
    return result;
}

AssistantResult OrvekProcessor::applyLabVariation (LabVariationMode mode, std::uint64_t seed)
{
    const auto edit = beginEdit();
    auto before = makeUndoSnapshot();
    auto result = createLabVariation (getCurrentRack(), mode, seed);
    // A failed apply clears accepted, which also keeps the snapshot out of the history below.
    if (result.accepted && ! applyRackState (result.state, true, false))
    {
        result.accepted = false;
        result.message = "The rack changed meanwhile. Try again.";
    }
    if (result.accepted)
        pushUndoSnapshot (std::move (before));
    return result;
}

bool OrvekProcessor::applyWorkshopState (const WorkshopState& workshop, std::optional<std::uint64_t> document,
                                         const ModuleTarget& about)
{
    const auto edit = beginEdit();
    if (! rackStore.holdsDocument (document))
        return false;
    auto before = makeUndoSnapshot();
    auto rack = getCurrentRack();
    // An id of 0 means the change is about no module in particular; any other id must still be
    // found in the rack.
    if (about.id != 0 && about.find (rack) == nullptr)
        return false;
    rack.workshop = workshop;
    rack.normaliseWorkshop();
    if (! applyRackState (std::move (rack), true, false))
        return false;
    pushUndoSnapshot (std::move (before));
    return true;
}

bool OrvekProcessor::assignMacroTarget (int macro, const MacroTarget& target, const juce::String& name)
{
    return assignMacroTarget (macro, target, name, ModuleTarget (target.module));
}

// All changes are made to a copy of the rack, so each early return leaves the live one and the
// history as they were.
bool OrvekProcessor::assignMacroTarget (int macro, const MacroTarget& target, const juce::String& name,
                                        const ModuleTarget& module)
{
    const auto edit = beginEdit();
    // The macro number is checked here because it indexes the host controls and macros below.
    if (module.id != target.module || macro < 0 || macro >= numWorkshopMacros ||
        ! isTargetableParameter (target.type, target.parameter) || ! isValidMacroRange (target))
        return false;

    auto before = makeUndoSnapshot();
    auto rack = getCurrentRack();
    auto& hostControl = rack.hostControls[(size_t) (firstMacroHostControl + macro)];
    const auto* placement = module.find (rack);
    auto& targets = rack.workshop.macros[(size_t) macro].targets;
    auto existing = std::find_if (targets.begin(), targets.end(), [&] (auto& t) { return targetsParameter (t, target); });

    if (hostControl.module != 0 || placement == nullptr || placement->type != target.type)
        return false; // a bound host control does not carry the macro
    // A full list refuses a new target but still lets an existing one change its range.
    if (existing == targets.end() && targets.size() >= (size_t) maxMacroTargets)
        return false;

    // A parameter belongs to one driver: no host control and no other macro keeps it.
    for (auto& slot : rack.hostControls)
        if (slot.module == target.module && slot.parameter == target.parameter)
            slot.module = 0;
    // This macro's own list is skipped, which also keeps the iterator in existing valid.
    for (int m = 0; m < numWorkshopMacros; ++m)
        if (m != macro)
            std::erase_if (rack.workshop.macros[(size_t) m].targets, [&] (auto& t) { return targetsParameter (t, target); });

    if (existing == targets.end())
    {
        // The first target sets the macro where it leaves the parameter as it is, so nothing jumps.
        if (targets.empty() && target.low != target.high)
        {
            const float n = normalisedParameterValue (*placement, target.parameter);
            // With low 0.2, high 0.8, curve 2 and a parameter at 0.35, along is 0.25 and the macro
            // goes to 0.5, since 0.5 squared is 0.25 again. Equal low and high are excluded above
            // because they would divide by zero.
            const float along = clamp01 ((n - target.low) / (target.high - target.low));
            hostControl.value = std::pow (along, 1.0f / target.curve);
        }
        targets.push_back (target);
    }
    else
    {
        existing->low = target.low;
        existing->high = target.high;
        existing->curve = target.curve;
    }

    rack.workshop.macros[(size_t) macro].name = name;
    rack.normaliseWorkshop();
    if (! applyRackState (std::move (rack), true, false))
        return false;
    pushUndoSnapshot (std::move (before));
    return true;
}

bool OrvekProcessor::recallScene (int scene, std::optional<std::uint64_t> document)
{
    const auto edit = beginEdit();
    if (scene < 0 || scene >= numWorkshopScenes || ! rackStore.holdsDocument (document))
        return false;

    auto before = makeUndoSnapshot();
    auto rack = getCurrentRack();
    const auto recalled = rack.workshop.scenes[(size_t) scene];
    // An empty scene is refused before anything changes, so it adds no undo step.
    if (recalled.controls.empty())
        return false;

    // A stored control is skipped when its module is gone, has another type or lacks that
    // parameter; the other controls are still recalled.
    for (auto& control : recalled.controls)
        for (auto& placement : rack.placements)
            if (placement.id == control.module && placement.type == control.type
                && control.parameter < getModuleDescriptor (placement.type).parameters.size())
                placement.parameters[control.parameter] = control.value;

    for (int m = 0; m < numWorkshopMacros; ++m)
        rack.hostControls[(size_t) (firstMacroHostControl + m)].value = recalled.macroValues[(size_t) m];
    // Runs after both loops, once the recalled parameters and macro values are in the rack copy.
    refreshBoundHostControlValues (rack);

    if (! applyRackState (std::move (rack), true, false))
        return false;
    pushUndoSnapshot (std::move (before));
    return true;
}

} // namespace vemla::orvek
