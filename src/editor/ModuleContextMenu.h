#pragma once
// The module context menu as data: its entries for a module of a rack, and what the grain
// citadel's entries set. The canvas shows the menu and acts on its result.

#include "core/RackModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>

namespace vemla::orvek
{

namespace moduleMenu
{
enum : int
{
    copy = 1,
    copyWithCables = 2,
    cut = 3,
    cutWithCables = 4,
    paste = 5,
    duplicate = 6,
    duplicateWithCables = 7,
    disconnectAll = 8,
    remove = 9,
    grainMode = 1000, // + mode 0..3
    grainTime = 1010, // + quality 0..3
    grainRandom = 1020,
    grainRandomRate = 1030, // + rate entry 0..5
    grainSave = 1040,
    grainReload = 1041,
    hostAutomation = 1100, // + parameter index 20..31
};
} // namespace moduleMenu

// The menu for a module of the rack; empty when the rack has no such module.
juce::PopupMenu makeModuleContextMenu (const RackState& rack, std::uint32_t moduleId, bool clipboardHoldsModule);

// What a grain citadel entry sets: one parameter to a value, and for the bank actions back to 0
// right after (one rising edge).
struct GrainMenuChange
{
    std::uint8_t parameter = 0;
    float value = 0.0f;
    bool pulse = false;
};
std::optional<GrainMenuChange> grainCitadelMenuChange (const ModulePlacement& placement, int itemId);

} // namespace vemla::orvek
