/*
 * Builds two menus as data and turns the item id chosen in them into a bind or clear call on the
 * processor. Each menu comes from one copy of the rack, and its callback carries the module,
 * parameter and bindings that copy held. The rack may change while a menu is open, so this
 * recorded state goes along with the request, and a false result leads to the refused function.
 * The item ids link the two halves: the model and its callback have to use the same constants.
 */
#include "editor/HostControlMenus.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"

namespace vemla::orvek
{
namespace
{
// Ids 1 and 2 may mean different things in the two menus, since each has its own callback. No item
// uses 0, which stands for a dismissed menu, and the choices start at 100 to stay clear of the
// fixed items.
constexpr int unassignItem = 1;
constexpr int assignNextItem = 2;
constexpr int clearMappingItem = 1;
constexpr int firstChoiceItem = 100;
// Has to divide numHostControls, because the submenu loop fills whole blocks without testing the
// end. 64 / 16 gives four blocks; with 20 the last block would start at 60 and read past slot 63.
constexpr int controlsPerSubmenu = 16;
} // namespace

juce::String rackControlNumber (int k)
{
    return juce::String (k + 1).paddedLeft ('0', 2);
}

juce::String moduleLabel (const ModulePlacement& placement)
{
    return juce::String (getModuleDescriptor (placement.type).displayName) + " #" + juce::String (placement.id);
}

juce::String hostControlTargetText (const RackState& rack, const HostControlSlot& slot)
{
    // Module id 0 marks an unbound slot. A bound slot whose module has left the rack also ends up
    // with a null placement and reads the same.
    const auto* placement = slot.module != 0 ? rack.findPlacement (slot.module) : nullptr;
    if (placement == nullptr)
        return "Unassigned";
    const auto parameter = getParameterDescriptor (placement->type, slot.parameter);
    if (! parameter.has_value())
        return "Unassigned";
    return moduleLabel (*placement) + " / " + parameter->label;
}

int firstFreeHostControl (const RackState& rack)
{
    for (int k = 0; k < numHostControls; ++k)
    {
        const auto& slot = rack.hostControls[(size_t) k];
        // A reserved slot has no module and is still passed over, so the next unused control is
        // not one of these. It remains listed by number in the submenus.
        if (slot.module == 0 && ! slot.reserved)
            return k;
    }
    return numHostControls;
}

MenuModel parameterHostControlMenuModel (const RackState& rack, const ParameterHostControlMenuCallback& choice)
{
    MenuModel menu{ MenuEntry::makeHeader ("DAW automation") };
    // The first item depends on the parameter's present state: a bound one offers only to
    // unassign, an unbound one offers the next free control, greyed out when firstFree is 64.
    if (choice.binding.has_value())
        menu.push_back (MenuEntry::makeItem (unassignItem, "Unassign Rack Control " + rackControlNumber (*choice.binding)));
    else
        menu.push_back (MenuEntry::makeItem (assignNextItem, "Assign next unused Rack Control",
                                             choice.firstFree < numHostControls));

    for (int first = 0; first < numHostControls; first += controlsPerSubmenu)
    {
        std::vector<MenuEntry> entries;
        // The id carries the control index: k = 17 gets id 117 in the second submenu and is shown
        // as 18. Without a binding the comparison with k is false for each entry, so none is
        // ticked.
        for (int k = first; k < first + controlsPerSubmenu; ++k)
            entries.push_back (MenuEntry::makeItem (
                firstChoiceItem + k, rackControlNumber (k) + "  " + hostControlTargetText (rack, rack.hostControls[(size_t) k]),
                true, choice.binding == k));
        menu.push_back (MenuEntry::makeSubmenu ("Rack Controls " + juce::String (first + 1) + "-" +
                                                    juce::String (first + controlsPerSubmenu),
                                                std::move (entries)));
    }
    return menu;
}

ShownBindings ParameterHostControlMenuCallback::shownFor (int control) const
{
    // Pairs the chosen control's recorded slot with the control that drove the parameter when the
    // menu was built, so both ends of the new binding can be compared. The index is not checked
    // here; operator() passes only 0 to 63.
    return ShownBindings::of (controls[(size_t) control], binding);
}

bool ParameterHostControlMenuCallback::operator() (OrvekProcessor& processor, int result) const
{
    // Each choice acts only on the module and the bindings the menu showed (the next unused
    // control still unused); a refused one shows the panels again.
    if (result == unassignItem && binding.has_value())
        return processor.clearHostControl (*binding, module, parameterIndex);
    std::optional<int> control;
    if (result == assignNextItem && firstFree < numHostControls)
        control = firstFree;
    else if (result >= firstChoiceItem && result < firstChoiceItem + numHostControls)
        control = result - firstChoiceItem;
    // A dismissed menu (0) or an id without a match leaves control empty and returns true, so
    // closing the menu does not count as a refusal.
    return ! control.has_value() || processor.bindHostControl (*control, module, parameterIndex, shownFor (*control));
}

HostControlTargetMenu makeHostControlTargetMenu (const RackState& rack, int slot)
{
    HostControlTargetMenu menu;
    menu.callback.slot = slot;
    // The index is used unchecked; showHostControlTargetMenu tests the range before it calls this.
    const auto& bound = rack.hostControls[(size_t) slot];
    // A binding whose module is gone (a state may hold one) is named by its id alone.
    if (bound.module != 0)
    {
        const auto* boundModule = rack.findPlacement (bound.module);
        menu.callback.bound.emplace (boundModule != nullptr
                                         ? ModuleTarget (ShownModule::of (*boundModule, rack.document))
                                         : ModuleTarget (bound.module),
                                     bound.parameter);
    }
    menu.model = { MenuEntry::makeHeader ("Rack Control " + rackControlNumber (slot)),
                   MenuEntry::makeItem (clearMappingItem, "Clear this mapping", bound.module != 0),
                   MenuEntry::makeSeparator() };

    auto& candidates = menu.callback.candidates;
    for (const auto& placement : rack.placements)
    {
        // A type without parameters is skipped, which avoids an empty submenu and uses up no ids.
        const auto& parameters = getModuleDescriptor (placement.type).parameters;
        if (parameters.empty())
            continue;
        std::vector<MenuEntry> entries;
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const bool ticked = bound.module == placement.id && bound.parameter == i;
            // The id is taken before the candidate is added, so it equals 100 plus the index the
            // candidate is about to get. The count runs on across modules: after a first module
            // with three parameters, the next one starts at 103. Adding an entry without a
            // candidate would shift the later choices.
            entries.push_back (MenuEntry::makeItem (firstChoiceItem + (int) candidates.size(), parameters[i].label, true,
                                                    ticked));
            candidates.push_back ({ ShownModule::of (placement, rack.document), (std::uint8_t) i,
                                    ShownBindings::in (rack, slot, placement.id, (std::uint8_t) i) });
        }
        menu.model.push_back (MenuEntry::makeSubmenu (moduleLabel (placement), std::move (entries)));
    }
    return menu;
}

bool HostControlTargetMenuCallback::operator() (OrvekProcessor& processor, int result) const
{
    if (result == clearMappingItem && bound.has_value())
        return processor.clearHostControl (slot, bound->first, bound->second);
    // The lower bound is tested first, as a negative difference cast to size_t would become a huge
    // index.
    if (result >= firstChoiceItem && (size_t) (result - firstChoiceItem) < candidates.size())
    {
        const auto& candidate = candidates[(size_t) (result - firstChoiceItem)];
        return processor.bindHostControl (slot, candidate.module, candidate.parameterIndex, candidate.bindings);
    }
    return true;
}

void showParameterHostControlMenu (OrvekProcessor& processor, const ShownModule& module, unsigned char parameterIndex,
                                   juce::Component& target, std::function<void()> refused)
{
    const auto rack = processor.getCurrentRack();
    // A menu opened on a panel that shows an older rack would list another module's bindings.
    if (ModuleTarget (module).find (rack) == nullptr)
    {
        if (refused)
            refused();
        return;
    }
    // Binding, free control and slots come from the same rack copy as the menu items, so what the
    // callback compares is what the user saw.
    ParameterHostControlMenuCallback choice;
    choice.module = module;
    choice.parameterIndex = parameterIndex;
    choice.binding = findHostControlSlotIn (rack, module.id, parameterIndex);
    choice.firstFree = firstFreeHostControl (rack);
    choice.controls = rack.hostControls;
    // The target's safe pointer (in showMenuNextTo) guards the processor reference as well: the
    // target lives inside the editor, which goes before the processor.
    showMenuNextTo (parameterHostControlMenuModel (rack, choice), target,
                    [&processor, choice, refused] (int result)
                    {
                        if (! choice (processor, result) && refused)
                            refused();
                    });
}

void showHostControlTargetMenu (OrvekProcessor& processor, std::uint64_t slot, juce::Component& target,
                                std::function<void()> refused)
{
    // The slot is unsigned, so this one test covers the range before the cast to int and the array
    // access.
    if (slot >= (std::uint64_t) numHostControls)
        return;
    auto menu = makeHostControlTargetMenu (processor.getCurrentRack(), (int) slot);
    // Only the callback is moved out; the model is a separate member and stays whole for this
    // call.
    showMenuNextTo (menu.model, target,
                    [&processor, callback = std::move (menu.callback), refused] (int result)
                    {
                        if (! callback (processor, result) && refused)
                            refused();
                    });
}

} // namespace vemla::orvek
