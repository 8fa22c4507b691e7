#pragma once
// Binding the 64 Rack Controls to module parameters from menus: the "DAW automation" menu of one
// module parameter (a knob's right-click) and the target menu of one Rack Control (a row of the
// automation map). The menus are built as data from a copy of the rack; their results act on the
// live rack through the processor, which refuses what may not be bound.

#include "core/ModuleTarget.h"
#include "core/OrvekProcessor.h"
#include "core/RackModel.h"
#include "editor/MenuModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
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
// 100 + k binds control k (four submenus of sixteen). The choice acts on the module as the menu's
// panel showed it, and does nothing once the live module with its id is another one, or once the
// chosen control's binding or the parameter's own is no longer what the menu showed.
struct ParameterHostControlMenuCallback
{
    ShownModule module;
    std::uint8_t parameterIndex = 0;
    std::optional<int> binding; // the control driving the parameter now
    int firstFree = numHostControls;
    std::array<HostControlSlot, numHostControls> controls{}; // every control's binding as shown

    // The bindings the menu showed around choosing this control.
    ShownBindings shownFor (int control) const;

    // False when the choice was refused.
    bool operator() (OrvekProcessor& processor, int result) const;
};
MenuModel parameterHostControlMenuModel (const RackState& rack, const ParameterHostControlMenuCallback& choice);

// The target menu of one control: 1 clears it; 100 + n binds it to candidate n (one submenu of
// parameters per module that has any, in rack order). Modules are named as the menu showed them:
// clearing needs the control to drive what it showed, binding the candidate to be that module with
// the control's and the candidate's own bindings as the menu showed them.
struct HostControlTargetMenuCallback
{
    struct Candidate
    {
        ShownModule module;
        std::uint8_t parameterIndex = 0;
        ShownBindings bindings;
    };

    int slot = 0;
    std::optional<std::pair<ModuleTarget, std::uint8_t>> bound; // what the control drove when shown
    std::vector<Candidate> candidates;                          // one per entry

    // False when the choice was refused.
    bool operator() (OrvekProcessor& processor, int result) const;
};
struct HostControlTargetMenu
{
    MenuModel model;
    HostControlTargetMenuCallback callback;
};
HostControlTargetMenu makeHostControlTargetMenu (const RackState& rack, int slot);

// Show the menus next to the target; a choice made after the target is gone does nothing. A
// refused choice calls refused (the panels shown again from the live rack).
void showParameterHostControlMenu (OrvekProcessor& processor, const ShownModule& module, unsigned char parameterIndex,
                                   juce::Component& target, std::function<void()> refused = {});
void showHostControlTargetMenu (OrvekProcessor& processor, std::uint64_t slot, juce::Component& target,
                                std::function<void()> refused = {});

} // namespace vemla::orvek
