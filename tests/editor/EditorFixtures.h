#pragma once
// Small racks for the editor tests and a processor rig that installs them.

#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"

namespace vemla::orvek::testing
{

inline constexpr std::uint32_t vcoId = 1, vcfId = 2;

// One VCO at column 2 of row 0 in a rack of 84 HP and 2 rows.
inline RackState oneModuleRack()
{
    RackState rack;
    rack.columns = 84;
    rack.rows = 2;
    addDefaultPatchModule (rack, vcoId, ModuleType::vco, 2, 0);
    rack.nextModuleId = vcoId + 1;
    return rack;
}

// A VCO and a VCF in row 0, the VCO's first output cabled to the VCF's first input.
inline RackState twoModulesAndCableRack()
{
    auto rack = oneModuleRack();
    addDefaultPatchModule (rack, vcfId, ModuleType::vcf, 20, 0);
    rack.nextModuleId = vcfId + 1;
    rack.cables.push_back ({ 1, vcoId, 0, vcfId, 0, 2 });
    rack.nextCableId = 2;
    return rack;
}

} // namespace vemla::orvek::testing
