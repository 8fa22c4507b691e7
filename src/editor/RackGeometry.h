#pragma once
// The rack grid in canvas pixels at zoom 1.0: 16 px per HP column, 408 px per row, a 28 px margin
// on every side. The canvas, the drop preview, the jacks and the cables all place things through
// these functions.

#include "core/RackModel.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vemla::orvek
{

inline constexpr int rackHpPixels = 16;
inline constexpr int rackRowPixels = 408;
inline constexpr int rackMarginPixels = 28;

juce::Rectangle<int> rackCanvasBounds (int columns, int rows);
juce::Rectangle<int> modulePanelBounds (int column, int row, int widthHp);
// The column of a canvas x: (x - 28) / 16 to the nearest integer (ties to even), at least 0.
int rackColumnAt (float x);
// The row of a canvas y: (y - 28) / 408 truncated toward zero, clamped to 0 .. rows - 1.
int rackRowAt (float y, int rows);

// The panels still show the rack when both lists hold the same (module id, type) pairs in the
// same order.
struct PanelIdentity
{
    std::uint32_t moduleId = 0;
    ModuleType type = ModuleType::midiCv;
};
bool panelsMatchPlacements (const std::vector<PanelIdentity>& panels, const std::vector<ModulePlacement>& placements);

// A new module of this type may join the rack: fewer than 64 modules and fewer of the type than
// its instance limit.
bool rackAcceptsModule (const RackState& rack, ModuleType type);

// The browser-drag preview: where a dropped module would land and whether it may.
struct DropPreview
{
    int column = 0;
    int row = 0;
    bool allowed = false;
    juce::Rectangle<int> outline;  // the filled and outlined rectangle
    juce::Rectangle<int> textArea; // where the caption is fitted
    juce::Colour fill, stroke;     // alpha 0x2e and 0xf2
    juce::String text;             // "NAME | 12 HP" or "MODULE LIMIT"
};
DropPreview makeDropPreview (const RackState& rack, ModuleType type, juce::Point<float> dropPoint);

// Parses a drag description "module:<number>"; the type when the number is 0..96.
std::optional<ModuleType> moduleTypeFromDragDescription (const juce::String& description);
inline constexpr const char* moduleDragPrefix = "module:";

} // namespace vemla::orvek
