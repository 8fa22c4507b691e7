/*
 * Flattens a rack's macro targets, morph settings and two chosen scenes into one fixed-size value.
 * Targets and scene macro values are filled whether or not the morph is on; control pairs are
 * matched only when it is.
 */
#include "workshop/ModulationSnapshot.h"

#include "core/RackModel.h"

#include <algorithm>

namespace vemla::orvek
{

ModulationSnapshot buildModulationSnapshot (const RackState& rack)
{
    const auto& workshop = rack.workshop;
    ModulationSnapshot snapshot;
    snapshot.morphCvModule = workshop.morphCvModule;
    snapshot.morphCvPort = workshop.morphCvPort;
    snapshot.morphDepth = workshop.morphDepth;
    snapshot.morphEnabled = workshop.morphEnabled;

    // Going macro by macro keeps macro 0's targets first. Once the 64 places are full, further
    // targets are dropped, so the later macros lose theirs first.
    for (int m = 0; m < numWorkshopMacros; ++m)
        for (const auto& target : workshop.macros[(size_t) m].targets)
            if (snapshot.targetCount < maxModulationTargets)
                snapshot.targets[snapshot.targetCount++] = {target.module,    target.type,   target.parameter,
                                                            target.low,       target.high,   target.curve,
                                                            (std::uint8_t) m, unresolvedSlot};

    // A normalised rack keeps the scene indices in range; a stray one must not read past the scenes.
    const auto& sceneA = workshop.scenes[(size_t) std::clamp (workshop.sceneA, 0, numWorkshopScenes - 1)];
    const auto& sceneB = workshop.scenes[(size_t) std::clamp (workshop.sceneB, 0, numWorkshopScenes - 1)];
    std::copy (sceneA.macroValues.begin(), sceneA.macroValues.end(), snapshot.sceneAMacros.begin());
    std::copy (sceneB.macroValues.begin(), sceneB.macroValues.end(), snapshot.sceneBMacros.begin());

    if (! workshop.morphEnabled)
        return snapshot;

    // A pair needs the same module, type and parameter in both scenes; a control captured in just
    // one of them is left out. Matches past 2048 are dropped.
    for (const auto& a : sceneA.controls)
        for (const auto& b : sceneB.controls)
            if (a.module == b.module && a.type == b.type && a.parameter == b.parameter &&
                snapshot.pairCount < maxMorphPairs)
                snapshot.pairs[snapshot.pairCount++] = {a.module,       a.type,  a.parameter,
                                                        unresolvedSlot, a.value, b.value};
    return snapshot;
}

} // namespace vemla::orvek
