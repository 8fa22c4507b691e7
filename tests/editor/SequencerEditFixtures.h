#pragma once
// A processor playing a matrix sequencer whose track 1 gate goes to the main output, and the
// sequencer panel's editing state over a copy of its placement.

#include "editor/EditorFixtures.h"
#include "editor/SequencerPanelEditing.h"
#include "modules/MatrixSequencer.h"

#include <memory>

namespace vemla::orvek::testing
{

inline constexpr std::uint32_t sequencerId = 1, sequencerOutputId = 2;

// Step 0 of track 1 and then every fourth step gated (the default bank); its gate output feeds
// the main output's left input.
inline RackState sequencerToOutputRack()
{
    RackState rack;
    rack.columns = 140;
    rack.rows = 2;
    addDefaultPatchModule (rack, sequencerId, ModuleType::matrixSequencer, 2, 0);
    addDefaultPatchModule (rack, sequencerOutputId, ModuleType::audioOutput, 110, 0);
    rack.nextModuleId = sequencerOutputId + 1;
    rack.cables.push_back (
        { 1, sequencerId, (std::uint8_t) matrixSequencerPorts::firstGateOutput, sequencerOutputId, 0, 0 });
    rack.nextCableId = 2;
    return rack;
}

struct SequencerEditRig
{
    explicit SequencerEditRig (RackState rack = sequencerToOutputRack())
    {
        rig.install (std::move (rack));
        placement = *live().findPlacement (sequencerId);
        editor = std::make_unique<SequencerPanelEditor> (*rig.processor, placement, live().document);
    }

    RackState live() const { return rig.processor->rackStore.copyState(); }
    SequencerBank liveBank() const { return *live().findPlacement (sequencerId)->sequencerBank; }
    size_t undoCount() const { return rig.processor->undoEntries().size(); }
    const SequencerBank& panelBank() const { return *placement.sequencerBank; }

    // The engine's own bank of the sequencer (read between blocks).
    const SequencerBank& engineBank() const
    {
        auto& engine = *rig.processor->engine;
        const auto slot = engine.findModuleSlot (sequencerId);
        return engine.banks[engine.slots[(size_t) slot].sequencerBankIndex];
    }

    ProcessorRig rig;
    ModulePlacement placement;
    std::unique_ptr<SequencerPanelEditor> editor;
};

} // namespace vemla::orvek::testing
