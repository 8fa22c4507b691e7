/*
 * Converts between rack cells and canvas pixels, and holds the rules for dropping a module. A
 * drag's text is turned into a module type, the pointer into a column and row, and the rack's
 * limits decide whether the module may go in. The preview joins these steps without changing the
 * rack. Everything here works only on its arguments and keeps no state.
 */
#include "editor/RackGeometry.h"

#include "core/RackStore.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

juce::Rectangle<int> rackCanvasBounds (int columns, int rows)
{
    return { 0, 0, columns * rackHpPixels + 2 * rackMarginPixels, rows * rackRowPixels + 2 * rackMarginPixels };
}

juce::Rectangle<int> modulePanelBounds (int column, int row, int widthHp)
{
    return { column * rackHpPixels + rackMarginPixels, row * rackRowPixels + rackMarginPixels, widthHp * rackHpPixels,
             rackRowPixels };
}

// Snaps to the nearest column, where rackRowAt cuts off the fraction. 2.5 columns past the margin
// give 2 and 3.5 give 4; points left of the margin give 0.
int rackColumnAt (float x)
{
    // std::nearbyint rounds ties to even under the default rounding mode.
    return std::max (0, (int) std::nearbyint ((x - (float) rackMarginPixels) / (float) rackHpPixels));
}

// Any point within a row gives that row: with 3 rows, 4.2 rows down is cut to 4 and limited to 2.
// The upper limit is kept at 0 or more because std::clamp needs ordered limits, so an empty rack
// gives row 0.
int rackRowAt (float y, int rows)
{
    const int row = (int) ((y - (float) rackMarginPixels) / (float) rackRowPixels);
    return std::clamp (row, 0, std::max (rows - 1, 0));
}

// Order counts: the same modules in another sequence do not match.
bool panelsMatchPlacements (const std::vector<PanelIdentity>& panels, const std::vector<ModulePlacement>& placements)
{
    if (panels.size() != placements.size())
        return false;
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i].moduleId != placements[i].id || panels[i].type != placements[i].type)
            return false;
    return true;
}

// Both limits must leave room for one more, so a rack exactly at either limit refuses.
bool rackAcceptsModule (const RackState& rack, ModuleType type)
{
    const auto ofType = std::count_if (rack.placements.begin(), rack.placements.end(),
                                       [type] (const ModulePlacement& p) { return p.type == type; });
    return (int) rack.placements.size() < maxRackModules && ofType < getMaxInstances (type);
}

DropPreview makeDropPreview (const RackState& rack, ModuleType type, juce::Point<float> dropPoint)
{
    const auto& descriptor = getModuleDescriptor (type);
    const int hp = (int) descriptor.widthHp;

    ModulePlacement probe;
    // The probe is never added to the rack; it only lets resolvePlacementColumn settle the column.
    probe.type = type;
    probe.row = rackRowAt (dropPoint.y, rack.rows);
    probe.column = rackColumnAt (dropPoint.x);
    resolvePlacementColumn (probe, rack);

    DropPreview preview;
    preview.column = probe.column;
    preview.row = probe.row;
    preview.allowed = rackAcceptsModule (rack, type);
    const int x = probe.column * rackHpPixels, y = probe.row * rackRowPixels;
    // The width is held at 0 for modules too narrow for the inset.
    preview.outline = { x + 30, y + 30, std::max (hp * rackHpPixels - 4, 0), 404 };
    preview.textArea = { x + 38, y + 38, std::max (hp * rackHpPixels - 20, 0), 20 };
    const auto colour =
        preview.allowed ? juce::Colour::fromRGB (0x72, 0xdf, 0xa1) : juce::Colour::fromRGB (0xef, 0x66, 0x5f);
    preview.fill = colour.withAlpha ((juce::uint8) 0x2e);
    preview.stroke = colour.withAlpha ((juce::uint8) 0xf2);
    preview.text = preview.allowed ? juce::String (descriptor.displayName) + " | " + juce::String (hp) + " HP"
                                   : juce::String ("MODULE LIMIT");
    return preview;
}

std::optional<ModuleType> moduleTypeFromDragDescription (const juce::String& description)
{
    if (! description.startsWith (moduleDragPrefix))
        return std::nullopt;
    // A decimal integer after the first "module:"; no digits read as 0.
    auto number = description.fromFirstOccurrenceOf (moduleDragPrefix, false, false).trimStart();
    // The sign is taken off first, so "-0" still reads as 0 while "-3" is refused below. Text
    // after the digits is ignored: "12abc" reads as 12.
    const bool negative = number.startsWithChar ('-');
    if (negative || number.startsWithChar ('+'))
        number = number.substring (1);
    const auto digits = number.initialSectionContainingOnly ("0123456789");
    // Nine digits always fit an int. Longer runs, even of leading zeros, become -1 instead of
    // overflowing.
    const int value = digits.length() > 9 ? -1 : digits.getIntValue();
    if (! isValidModuleType (value) || (negative && value != 0))
        return std::nullopt;
    return (ModuleType) value;
}

} // namespace vemla::orvek
