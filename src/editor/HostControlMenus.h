#pragma once
// Binding the 64 Rack Controls to module parameters from menus: the "DAW automation" menu of one
// module parameter (a knob's right-click) and the target menu of one Rack Control (a row of the
// automation map). The menus are built as data from a copy of the rack; their results act on the
// live rack through the processor, which refuses what may not be bound.

#include "core/RackModel.h"
#include "editor/MenuModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vemla::orvek
{

class OrvekProcessor;

// Rack Control k (0..63) as shown: k + 1 with two digits ("01".."64").
juce::String rackControlNumber (int k);
// The type's display name, " #" and the module id: "CASCADE VCF #2".
juce::String moduleLabel (const ModulePlacement& placement);
// "Unassigned" unless the slot's module is in the rack and its type (the placement's) has the
// slot's parameter; then "<module label> / <parameter label>".
juce::String hostControlTargetText (const RackState& rack, const HostControlSlot& slot);
// The first slot that is neither bound nor reserved; 64 when there is none.
int firstFreeHostControl (const RackState& rack);

// The parameter menu's items: 1 unassigns the bound control, 2 assigns the next unused one,
// 100 + k binds control k (four submenus of sixteen).
struct ParameterHostControlMenuCallback
{
    std::uint32_t moduleId = 0;
    std::uint8_t parameterIndex = 0;
    std::optional<int> binding; // the control driving the parameter now
    int firstFree = numHostControls;

    void operator() (OrvekProcessor& processor, int result) const;
};
MenuModel parameterHostControlMenuModel (const RackState& rack, const ParameterHostControlMenuCallback& choice);

// The target menu of one control: 1 clears it; 100 + n binds it to candidate n (one submenu of
// parameters per module that has any, in rack order).
struct HostControlTargetMenuCallback
{
    int slot = 0;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> candidates; // (module id, parameter index) per entry

    void operator() (OrvekProcessor& processor, int result) const;
};
struct HostControlTargetMenu
{
    MenuModel model;
    HostControlTargetMenuCallback callback;
};
HostControlTargetMenu makeHostControlTargetMenu (const RackState& rack, int slot);

// Show the menus next to the target; a choice made after the target is gone does nothing.
void showParameterHostControlMenu (OrvekProcessor& processor, unsigned int moduleId, unsigned char parameterIndex,
                                   juce::Component& target);
void showHostControlTargetMenu (OrvekProcessor& processor, std::uint64_t slot, juce::Component& target);

} // namespace vemla::orvek
