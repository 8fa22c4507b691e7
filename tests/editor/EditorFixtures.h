#pragma once
// Small racks for the editor tests and a processor rig that installs them.

#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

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

// A call-out panel like the guide, automation map and sample files panels: it holds the
// processor and reads it on a fast timer, counting its ticks.
struct ProcessorWatchingPanel : juce::Component, juce::Timer
{
    ProcessorWatchingPanel (OrvekProcessor& p, int& ticks) : processor (p), tickCount (ticks)
    {
        setSize (240, 160);
        startTimer (5);
    }
    ~ProcessorWatchingPanel() override { stopTimer(); }
    void timerCallback() override
    {
        ++tickCount;
        revisionSeen = processor.rackStore.getRevision();
        modulesSeen = processor.getCurrentRack().placements.size();
    }

    OrvekProcessor& processor;
    int& tickCount;
    std::uint64_t revisionSeen = 0;
    size_t modulesSeen = 0;
};

} // namespace vemla::orvek::testing
