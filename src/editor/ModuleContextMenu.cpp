/*
 * Builds a module's popup menu from its placement and the rack's cables, and translates a chosen
 * grain citadel id back into a parameter change. Both directions rely on the same scheme, a base
 * id plus an offset, and on the same rate table, so an entry added on one side needs its
 * counterpart on the other. Neither function alters the rack.
 */
#include "editor/ModuleContextMenu.h"

#include <array>

namespace vemla::orvek
{
namespace
{
// The position in this table is the id offset and the number is the value stored. More than ten
// entries would run into the id of grainSave.
constexpr std::array<int, 6> randomRates{ 1, 5, 10, 25, 50, 100 };

juce::PopupMenu grainCitadelEntries (const ModulePlacement& placement)
{
    const auto& p = placement.parameters;
    juce::PopupMenu menu;

    juce::PopupMenu modes;
    const char* modeNames[] = { "Granular", "Time stretch", "Looping delay", "Spectral" };
    for (int i = 0; i < 4; ++i)
        modes.addItem (moduleMenu::grainMode + i, modeNames[i], true, juce::roundToInt (p[21]) == i);
    menu.addSubMenu ("Playback mode", modes);

    juce::PopupMenu times;
    const int seconds[] = { 1, 2, 4, 8 };
    // The parameter holds the position, not the seconds: "4 s" is ticked when parameter 20 rounds
    // to 2.
    for (int i = 0; i < 4; ++i)
        times.addItem (moduleMenu::grainTime + i, juce::String (seconds[i]) + " s", true,
                       juce::roundToInt (p[20]) == i);
    menu.addSubMenu ("Recording time / quality", times);

    juce::PopupMenu random;
    random.addItem (moduleMenu::grainRandom, "Enable random normalisation", true, p[30] >= 0.5f);
    for (int i = 0; i < (int) randomRates.size(); ++i)
        random.addItem (moduleMenu::grainRandomRate + i, juce::String (randomRates[(size_t) i]) + " Hz");
    menu.addSubMenu ("Random modulation", random);

    menu.addItem (moduleMenu::grainSave, "Save audio to selected bank");
    menu.addItem (moduleMenu::grainReload, "Reload selected bank");

    juce::PopupMenu automation;
    const auto& parameters = getModuleDescriptor (placement.type).parameters;
    // Here the offset is the parameter index itself, so the ids run from 1120 to 1131, or stop
    // earlier if the descriptor has fewer parameters.
    for (int i = 20; i <= 31 && i < (int) parameters.size(); ++i)
        automation.addItem (moduleMenu::hostAutomation + i, parameters[(size_t) i].label);
    menu.addSubMenu ("Host automation", automation);
    menu.addSeparator();
    return menu;
}
} // namespace

juce::PopupMenu makeModuleContextMenu (const RackState& rack, std::uint32_t moduleId, bool clipboardHoldsModule)
{
    const auto* placement = rack.findPlacement (moduleId);
    if (placement == nullptr)
        return {};
    bool cabled = false;
    // A cable counts whichever end is on this module; without one, "Disconnect all cables" is
    // greyed out.
    for (const auto& cable : rack.cables)
        cabled = cabled || cable.source == moduleId || cable.target == moduleId;

    auto menu = placement->type == ModuleType::grainCitadel ? grainCitadelEntries (*placement) : juce::PopupMenu();
    menu.addItem (moduleMenu::copy, "Copy module");
    menu.addItem (moduleMenu::copyWithCables, "Copy module with cables");
    menu.addItem (moduleMenu::cut, "Cut module");
    menu.addItem (moduleMenu::cutWithCables, "Cut module with cables");
    menu.addSeparator();
    menu.addItem (moduleMenu::paste, "Paste module", clipboardHoldsModule);
    menu.addItem (moduleMenu::duplicate, "Duplicate module");
    menu.addItem (moduleMenu::duplicateWithCables, "Duplicate module with cables");
    menu.addSeparator();
    menu.addItem (moduleMenu::disconnectAll, "Disconnect all cables", cabled);
    menu.addItem (moduleMenu::remove, "Delete module");
    return menu;
}

std::optional<GrainMenuChange> grainCitadelMenuChange (const ModulePlacement& placement, int id)
{
    // The indices below have this meaning only for the grain citadel, so other types are turned
    // away before any id is looked at.
    if (placement.type != ModuleType::grainCitadel)
        return std::nullopt;
    if (id >= moduleMenu::grainMode && id < moduleMenu::grainMode + 4)
        return GrainMenuChange{ 21, (float) (id - moduleMenu::grainMode) };
    if (id >= moduleMenu::grainTime && id < moduleMenu::grainTime + 4)
        return GrainMenuChange{ 20, (float) (id - moduleMenu::grainTime) };
    // Flips the switch, using the same 0.5 threshold that sets the tick in the menu.
    if (id == moduleMenu::grainRandom)
        return GrainMenuChange{ 30, placement.parameters[30] >= 0.5f ? 0.0f : 1.0f };
    // Stores the rate itself rather than its position: id 1033 is offset 3 and sets parameter 29
    // to 25.
    if (id >= moduleMenu::grainRandomRate && id < moduleMenu::grainRandomRate + (int) randomRates.size())
        return GrainMenuChange{ 29, (float) randomRates[(size_t) (id - moduleMenu::grainRandomRate)] };
    if (id == moduleMenu::grainSave)
        return GrainMenuChange{ 27, 1.0f, true };
    if (id == moduleMenu::grainReload)
        return GrainMenuChange{ 28, 1.0f, true };
    // The common entries and the host automation ids end here, as they set no parameter.
    return std::nullopt;
}

} // namespace vemla::orvek
