/*
 * Builds a snapshot by appending: each adding method writes the entry at the current count and
 * advances it. The engine's back snapshot is fetched once, at construction, and edited in place
 * through a reference, so nothing is copied on the way to submit. Callers must stay within the
 * snapshot's array sizes and finish their changes to entries before submitting.
 */
#pragma once
// Fills an engine's back snapshot the way a publication does, starting from an empty rack:
//
//   SnapshotWriter writer (engine);
//   writer.module (1, ModuleType::vco).parameters[1] = 0.5f;
//   writer.cable (1, 1, 0, 2, 0);
//   writer.submit (true);

#include "engine/RackEngine.h"

namespace vemla::orvek::testing
{

struct SnapshotWriter
{
    RackEngine& engine;
    PatchSnapshot& snapshot;

    explicit SnapshotWriter (RackEngine& e) : engine (e), snapshot (e.backSnapshot())
    {
        // Resetting the counts leaves old module and cable entries in their arrays; they are
        // overwritten whole as new ones are added.
        snapshot.moduleCount = snapshot.cableCount = snapshot.bankCount = 0;
        snapshot.modulation = ModulationSnapshot{};
        snapshot.hostControls = {};
    }

    // A module at its default parameters.
    SnapshotModule& module (std::uint32_t id, ModuleType type)
    {
        auto& entry = snapshot.modules[snapshot.moduleCount++];
        entry = SnapshotModule{};
        entry.moduleId = id;
        entry.type = type;
        const auto& parameters = getModuleDescriptor (type).parameters;
        // At most 32 defaults are copied; parameters without a descriptor keep the value
        // SnapshotModule{} gives them.
        for (size_t p = 0; p < parameters.size() && p < 32; ++p)
            entry.parameters[p] = parameters[p].defaultValue;
        return entry;
    }

    void cable (std::uint32_t id, std::uint32_t source, int sourcePort, std::uint32_t target, int targetPort)
    {
        // The stored order is id, both modules, then both ports: cable (1, 1, 0, 2, 0) becomes {1,
        // 1, 2, 0, 0}. Ports must fit in 8 bits.
        snapshot.cables[snapshot.cableCount++] = {id, source, target, (std::uint8_t) sourcePort,
                                                  (std::uint8_t) targetPort};
    }

    ModulationTarget& target (std::uint32_t module, ModuleType type, int parameter, int macro)
    {
        auto& entry = snapshot.modulation.targets[snapshot.modulation.targetCount++];
        entry = ModulationTarget{};
        entry.module = module;
        entry.type = type;
        entry.parameter = (std::uint8_t) parameter;
        entry.macro = (std::uint8_t) macro;
        return entry;
    }

    MorphPair& pair (std::uint32_t module, ModuleType type, int parameter, float valueA, float valueB)
    {
        auto& entry = snapshot.modulation.pairs[snapshot.modulation.pairCount++];
        // The slot starts as unresolvedSlot because only the module's id is known here.
        entry = {module, type, (std::uint8_t) parameter, unresolvedSlot, valueA, valueB};
        return entry;
    }

    void submit (bool keep) { engine.submitSnapshot (keep); }
};

} // namespace vemla::orvek::testing
