// The rack a new plug-in instance starts with: a voice played from MIDI, with the
// first four Rack Controls on pitch, cutoff, level and output.

#include "RackStore.h"

namespace vemla::orvek
{

void addDefaultPatchModule (RackState& state, std::uint32_t moduleId, ModuleType type, int column, int row)
{
    ModulePlacement placement;
    placement.id = moduleId;
    placement.type = type;
    placement.column = column;
    placement.row = row;

    const auto& parameters = getModuleDescriptor (type).parameters;
    for (size_t i = 0; i < parameters.size() && i < (size_t) maxParameters; ++i)
        placement.parameters[i] = parameters[i].defaultValue;

    if (type == ModuleType::matrixSequencer)
        placement.sequencerBank = makeSharedSequencerBank (makeDefaultSequencerBank());

    state.placements.push_back (std::move (placement));
}

void RackStore::installDefaultPatch()
{
    RackState patch;
    patch.columns = 56;
    patch.rows = 2;

    struct Module { std::uint32_t id; ModuleType type; int column, row; };
    constexpr Module modules[] = {
        { 1, ModuleType::midiCv, 0, 0 },      { 2, ModuleType::vco, 10, 0 }, { 3, ModuleType::vcf, 26, 0 },
        { 4, ModuleType::vca, 44, 0 },        { 5, ModuleType::audioOutput, 40, 1 }, { 6, ModuleType::adsr, 0, 1 },
        { 7, ModuleType::lfo, 12, 1 },        { 8, ModuleType::mixer, 24, 1 }, // the mixer is left unpatched
    };
    for (auto& m : modules)
        addDefaultPatchModule (patch, m.id, m.type, m.column, m.row);
    patch.nextModuleId = 9;

    patch.cables = {
        { 1, 1, 0, 2, 0, 3 }, // midi-cv pitch -> vco pitch
        { 2, 1, 1, 6, 0, 4 }, // midi-cv gate -> adsr gate
        { 3, 2, 1, 3, 0, 0 }, // vco saw -> vcf audio
        { 4, 7, 0, 3, 1, 2 }, // lfo sine -> vcf cutoff CV
        { 5, 3, 0, 4, 0, 0 }, // vcf low-pass -> vca audio
        { 6, 6, 0, 4, 1, 1 }, // adsr envelope -> vca CV
        { 7, 4, 0, 5, 0, 0 }, // vca -> output left
        { 8, 4, 0, 5, 1, 0 }, // vca -> output right
    };
    patch.nextCableId = 9;

    // Rack Controls 01..04 on parameter 0 of the vco, vcf, vca and output, at their default values.
    for (std::uint32_t moduleId = 2; moduleId <= 5; ++moduleId)
    {
        const auto& placement = *patch.findPlacement (moduleId);
        auto& slot = patch.hostControls[moduleId - 2];
        slot.module = moduleId;
        slot.type = placement.type;
        slot.parameter = 0;
        slot.reserved = true;
        if (auto descriptor = getParameterDescriptor (placement.type, 0))
            slot.value = clamp01 ((float) descriptor->toNormalised (placement.parameters[0]));
    }

    replaceState (std::move (patch), Replace::newDocument);
}

} // namespace vemla::orvek
