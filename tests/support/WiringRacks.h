#pragma once
// Racks for the assistants' tests and benchmarks: modules placed by hand with cables given by
// port id, and random racks (fixed seed) whose cables are all valid and never stack on an input.

#include "core/RackStore.h"
#include "workshop/RackWiring.h"

#include <cstdint>
#include <random>
#include <string_view>

namespace vemla::orvek::testing
{

struct WiringRack
{
    RackState rack;
    int nextColumn = 0;

    // Default parameters, left to right on the given row; returns the module id.
    std::uint32_t add (ModuleType type, int row = 0)
    {
        const auto id = rack.nextModuleId++;
        rack.rows = std::max (rack.rows, row + 1);
        addDefaultPatchModule (rack, id, type, nextColumn, row);
        nextColumn += (int) getModuleDescriptor (type).widthHp;
        return id;
    }

    PortRef out (std::uint32_t module, std::string_view portId) const
    {
        return resolvePort (*rack.findPlacement (module), portId, PortDirection::output);
    }
    PortRef in (std::uint32_t module, std::string_view portId) const
    {
        return resolvePort (*rack.findPlacement (module), portId, PortDirection::input);
    }

    // Appends a cable as a user would have patched it, without the assistants' checks.
    void cable (std::uint32_t from, std::string_view output, std::uint32_t to, std::string_view input)
    {
        const auto source = out (from, output);
        const auto target = in (to, input);
        rack.cables.push_back (
            { rack.nextCableId++, from, (std::uint8_t) source.port, to, (std::uint8_t) target.port, 0 });
    }

    void loadSample (std::uint32_t module, int slot = 0)
    {
        rack.findPlacement (module)->samples[(size_t) slot].location = "/samples/loop.wav";
    }
};

// Random modules (every type, within the per-type limits) on random places, sample players
// loaded at random, and up to the given number of random cables into free inputs. With a note
// source and an output, the first two modules are a MIDI POLY CV and a MAIN OUTPUT.
inline RackState makeRandomRack (std::uint64_t seed, int modules, int cables, bool withNoteSourceAndOutput = false)
{
    std::mt19937_64 random (seed);
    auto below = [&] (int n) { return (int) (random() % (std::uint64_t) n); };

    RackState rack;
    rack.rows = maxRackRows;
    rack.columns = maxRackColumns;
    std::array<int, numModuleTypes> count{};
    if (withNoteSourceAndOutput && modules >= 2)
    {
        addDefaultPatchModule (rack, rack.nextModuleId++, ModuleType::midiCv, below (200), below (maxRackRows));
        addDefaultPatchModule (rack, rack.nextModuleId++, ModuleType::audioOutput, below (200), below (maxRackRows));
        ++count[(size_t) ModuleType::midiCv];
        ++count[(size_t) ModuleType::audioOutput];
    }
    while ((int) rack.placements.size() < modules)
    {
        const auto type = (ModuleType) below (numModuleTypes);
        if (count[(size_t) type] >= getMaxInstances (type))
            continue;
        ++count[(size_t) type];
        addDefaultPatchModule (rack, rack.nextModuleId++, type, below (200), below (maxRackRows));
        if (below (2) == 0)
            rack.placements.back().samples[(size_t) below (numSampleSlots)].location = "/samples/hit.wav";
    }

    for (int attempt = 0; attempt < cables * 20 && (int) rack.cables.size() < cables && modules > 1; ++attempt)
    {
        const auto& from = rack.placements[(size_t) below (modules)];
        const auto& to = rack.placements[(size_t) below (modules)];
        const int outputs = getModuleDescriptor (from.type).numOutputs();
        const int inputs = getModuleDescriptor (to.type).numInputs();
        if (from.id == to.id || outputs == 0 || inputs == 0)
            continue;
        const PortRef target{ to.id, below (inputs) };
        if (rack.isInputOccupied (target))
            continue;
        rack.cables.push_back ({ rack.nextCableId++, from.id, (std::uint8_t) below (outputs), to.id,
                                 (std::uint8_t) target.port, (std::uint8_t) below (numCableColours) });
    }
    return rack;
}

// The classic voice, unwired, left to right on row 0: MIDI POLY CV, VCO, VCF, VCA, CONTOUR, MAIN OUTPUT
// (ids 1 to 6).
struct VoiceRack : WiringRack
{
    std::uint32_t midi, vco, vcf, vca, envelope, output;
    VoiceRack()
    {
        midi = add (ModuleType::midiCv);
        vco = add (ModuleType::vco);
        vcf = add (ModuleType::vcf);
        vca = add (ModuleType::vca);
        envelope = add (ModuleType::adsr);
        output = add (ModuleType::audioOutput);
    }
};

inline RackState unwiredVoice()
{
    return VoiceRack().rack;
}

} // namespace vemla::orvek::testing
