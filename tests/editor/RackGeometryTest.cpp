// The rack grid, the refresh match rule and the browser-drop preview as pure functions.
#include "editor/RackGeometry.h"
#include "editor/EditorFixtures.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

// Checks the arithmetic that ties canvas points to rack places, on plain RackState values with no
// component involved. Columns are 16 px wide, rows 408 px tall, and a 28 px margin surrounds the
// grid. The drop preview builds on the same numbers: it turns a point into a column and row,
// slides right past occupied space, and returns the outline, text and colours, or a refusal once a
// module limit is reached.
TEST (RackGeometry, CanvasAndPanelRectangles)
{
    // 84 columns and 2 rows make 1400 by 872 px; the 56 is the 28 px margin counted on both sides.
    EXPECT_EQ (rackCanvasBounds (84, 2), juce::Rectangle<int> (0, 0, 84 * 16 + 56, 2 * 408 + 56));
    EXPECT_EQ (rackCanvasBounds (0, 0), juce::Rectangle<int> (0, 0, 56, 56));
    EXPECT_EQ (modulePanelBounds (0, 0, 10), juce::Rectangle<int> (28, 28, 160, 408));
    EXPECT_EQ (modulePanelBounds (5, 1, 8), juce::Rectangle<int> (5 * 16 + 28, 408 + 28, 128, 408));
}

TEST (RackGeometry, ColumnAndRowOfCanvasPoints)
{
    // Ties tell the rounding rule apart: 36 is column 0.5 and gives 0, 52 is 1.5 and gives 2, and
    // 68 is 2.5 and gives 2. Rounding halves up would fail at 36 and 68.
    struct Case
    {
        float x;
        int column;
    };
    // (x - 28) / 16 to the nearest integer, ties to even, never below 0.
    for (auto c : std::vector<Case>{ { 28, 0 },
                                     { 0, 0 },
                                     { -500, 0 },
                                     { 36, 0 },
                                     { 44, 1 },
                                     { 52, 2 },
                                     { 43.9f, 1 },
                                     { 28 + 16 * 2.5f, 2 },
                                     { 28 + 16 * 3.5f, 4 },
                                     { 28 + 16 * 40.0f, 40 } })
        EXPECT_EQ (rackColumnAt (c.x), c.column) << c.x;

    // 28 + 407 is still inside row 0 and one pixel more starts row 1. A y of 5000 works out as row
    // 12, which the clamp brings down to rows - 1.
    struct RowCase
    {
        float y;
        int rows, row;
    };
    // Truncated toward zero, clamped to the rack's rows.
    for (auto c : std::vector<RowCase>{ { 0, 2, 0 },
                                        { 27, 2, 0 },
                                        { 28 + 407, 2, 0 },
                                        { 28 + 408, 2, 1 },
                                        { 5000, 2, 1 },
                                        { 5000, 1, 0 },
                                        { 28 + 408 * 3, 8, 3 } })
        EXPECT_EQ (rackRowAt (c.y, c.rows), c.row) << c.y << " rows " << c.rows;
}

TEST (RackGeometry, PanelsMatchOnlyTheSameIdsAndTypesInOrder)
{
    auto rack = twoModulesAndCableRack();
    const std::vector<PanelIdentity> shown{ { vcoId, ModuleType::vco }, { vcfId, ModuleType::vcf } };
    EXPECT_TRUE (panelsMatchPlacements (shown, rack.placements));
    EXPECT_TRUE (panelsMatchPlacements ({}, {}));

    auto reordered = rack.placements;
    // The same ids and types remain after the swap, so the mismatch comes from the order alone.
    std::swap (reordered[0], reordered[1]);
    EXPECT_FALSE (panelsMatchPlacements (shown, reordered));
    auto retyped = rack.placements;
    retyped[1].type = ModuleType::vca;
    EXPECT_FALSE (panelsMatchPlacements (shown, retyped));
    // A matching prefix is not enough; the counts must agree too.
    EXPECT_FALSE (panelsMatchPlacements ({ shown[0] }, rack.placements));
    // Values and positions do not matter.
    auto moved = rack.placements;
    moved[0].column = 40;
    moved[0].parameters[0] = 3.0f;
    EXPECT_TRUE (panelsMatchPlacements (shown, moved));
}

TEST (RackGeometry, DragDescriptions)
{
    struct Case
    {
        const char* text;
        int type; // -1: none
    };
    // The text must start with "module:", and the leading digits after it are the type. No digits
    // read as 0, trailing text is dropped, and numbers outside 0 to 96 give no type.
    for (auto c : std::vector<Case>{ { "module:0", 0 },
                                     { "module:96", 96 },
                                     { "module:97", -1 },
                                     { "module:", 0 },
                                     { "module:abc", 0 },
                                     { "module:12x", 12 },
                                     { "module:-3", -1 },
                                     { "module:0042", 42 },
                                     { "module:99999999999999", -1 },
                                     { "cable:3", -1 },
                                     { " module:3", -1 } })
    {
        // An empty result becomes -1, which keeps it distinct from the valid type 0.
        const auto type = moduleTypeFromDragDescription (c.text);
        EXPECT_EQ (type ? (int) *type : -1, c.type) << c.text;
    }
}

TEST (RackGeometry, DropPreviewLandsPastOverlapsAndNamesTheModule)
{
    const auto rack = twoModulesAndCableRack(); // VCO at 2 (row 0), VCF at 20
    const auto& vco = getModuleDescriptor (ModuleType::vco);
    const auto& vca = getModuleDescriptor (ModuleType::vca);

    // Dropped onto the VCO: moved to its end, then past the VCF when that overlaps too.
    const auto preview = makeDropPreview (rack, ModuleType::vca, { 28.0f + 3 * 16.0f, 100.0f });
    // The pointer is at column 3, inside the VCO that starts at 2, so the first candidate is the
    // column right after the VCO.
    int expected = 2 + (int) vco.widthHp;
    // Two half-open column ranges overlap when each starts before the other ends. Widths come from
    // the descriptors, so the expectation follows a change of panel width.
    if (expected < 20 + (int) getModuleDescriptor (ModuleType::vcf).widthHp && 20 < expected + (int) vca.widthHp)
        expected = 20 + (int) getModuleDescriptor (ModuleType::vcf).widthHp;
    EXPECT_EQ (preview.column, expected);
    EXPECT_EQ (preview.row, 0);
    EXPECT_TRUE (preview.allowed);
    // The outline is the panel rectangle drawn in by 2 px on each side, and the text area starts 8
    // px further in.
    EXPECT_EQ (preview.outline, juce::Rectangle<int> (expected * 16 + 30, 30, (int) vca.widthHp * 16 - 4, 404));
    EXPECT_EQ (preview.textArea, juce::Rectangle<int> (expected * 16 + 38, 38, (int) vca.widthHp * 16 - 20, 20));
    EXPECT_EQ (preview.text, juce::String (vca.displayName) + " | " + juce::String (vca.widthHp) + " HP");
    EXPECT_EQ (preview.fill, juce::Colour (0x2e72dfa1));
    EXPECT_EQ (preview.stroke, juce::Colour (0xf272dfa1));

    // The second row is free; below the last row is the last row.
    const auto lower = makeDropPreview (rack, ModuleType::vca, { 28.0f + 3 * 16.0f, 9000.0f });
    // (9000 - 28) / 408 truncates to 21, clamped to row 1. Nothing stands there, so the column
    // stays at 3.
    EXPECT_EQ (lower.row, 1);
    EXPECT_EQ (lower.column, 3);
}

TEST (RackGeometry, DropPreviewRefusesAtTheLimits)
{
    struct Case
    {
        const char* name;
        ModuleType type;
        int count;
    };
    for (auto c : std::vector<Case>{ { "64 modules", ModuleType::vco, 64 },
                                     { "type limit of 2", ModuleType::grainCitadel, 2 },
                                     { "type limit of 4", ModuleType::echoAtlas, 4 },
                                     { "type limit of 8", ModuleType::spectrumVoice, 8 } })
    {
        RackState rack;
        rack.columns = 240;
        rack.rows = 8;
        for (int i = 0; i < c.count; ++i)
            addDefaultPatchModule (rack, (std::uint32_t) i + 1, c.type, 0, i % 8);
        const auto refused = makeDropPreview (rack, c.type, { 40.0f, 40.0f });
        EXPECT_FALSE (refused.allowed) << c.name;
        EXPECT_EQ (refused.text, "MODULE LIMIT") << c.name;
        EXPECT_EQ (refused.stroke, juce::Colour (0xf2ef665f)) << c.name;
        // One module fewer is accepted again, so the limit itself is a legal count and the refusal
        // did not come from a lack of space.
        rack.placements.pop_back();
        EXPECT_TRUE (makeDropPreview (rack, c.type, { 40.0f, 40.0f }).allowed) << c.name;
    }
}
