/*
 * Computes the bounds of the editor's parts by cutting strips off one shrinking rectangle. The
 * order of the cuts decides who gets the space: header, workflow bar, workshop panel, browser,
 * rack header, and the viewport takes what is left. A cut larger than the remainder is shortened
 * to it, so in a small window the later parts shrink to nothing instead of overlapping.
 */
#include "editor/EditorLayout.h"

namespace vemla::orvek
{
namespace
{
using Rect = juce::Rectangle<int>;

// A button and its width in pixels; its place in the array sets the order in which it is cut from
// the row.
struct Item
{
    ToolbarButton button;
    int width;
};
} // namespace

// Half the editor's height within limits: 700 gives 350, 600 gives 310 rather than 300, and 900
// gives 410 rather than 450.
int workshopPanelHeight (int editorHeight)
{
    return juce::jlimit (310, 410, editorHeight / 2);
}

EditorLayout layoutEditor (int width, int height, bool workshopVisible)
{
    EditorLayout layout;
    // Negative sizes become empty areas, so the cuts below start from a valid rectangle.
    Rect area (0, 0, juce::jmax (width, 0), juce::jmax (height, 0));
    const bool wide = width >= wideHeaderMinWidth;

    layout.header = area.removeFromTop (wide ? 54 : 86);
    layout.headerLineY = layout.header.getBottom() - 1;
    auto inner = layout.header;
    inner = inner.withTrimmedLeft (10).withTrimmedRight (10).withTrimmedTop (7).withTrimmedBottom (7);

    if (wide)
    {
        layout.titleLabel = inner.removeFromLeft (270);
        layout.statsLabel = inner.removeFromRight (210);
        inner.removeFromRight (8);
        // From the right end, each item followed by the gap before the next.
        const Item items[] = { { ToolbarButton::patch, 118 },    { ToolbarButton::panic, 64 },
                               { ToolbarButton::cables, 96 },    { ToolbarButton::addRow, 72 },
                               { ToolbarButton::removeRow, 72 }, { ToolbarButton::wider, 78 },
                               { ToolbarButton::narrower, 78 },  { ToolbarButton::redo, 82 },
                               { ToolbarButton::undo, 82 } };
        // Paired with the items by index, so a change to one array needs the same change in the
        // other. Widths of 742 and gaps of 42 take 784 pixels.
        const int gaps[] = { 6, 6, 6, 4, 6, 4, 6, 4, 0 };
        for (size_t i = 0; i < std::size (items); ++i)
        {
            layout[items[i].button] = inner.removeFromRight (items[i].width);
            inner.removeFromRight (gaps[i]);
        }
    }
    else
    {
        auto firstRow = inner.removeFromTop (28);
        layout.titleLabel = firstRow.removeFromLeft (270);
        layout.statsLabel = firstRow;
        inner.removeFromTop (5);
        auto secondRow = inner.removeFromTop (32);
        // The reverse of the wide list, because this row is cut from the left: both headers show
        // undo first and patch last.
        const Item items[] = { { ToolbarButton::undo, 82 },      { ToolbarButton::redo, 82 },
                               { ToolbarButton::narrower, 78 },  { ToolbarButton::wider, 78 },
                               { ToolbarButton::removeRow, 72 }, { ToolbarButton::addRow, 72 },
                               { ToolbarButton::cables, 96 },    { ToolbarButton::panic, 64 },
                               { ToolbarButton::patch, 118 } };
        for (const auto& item : items)
        {
            layout[item.button] = secondRow.removeFromLeft (item.width);
            secondRow.removeFromLeft (5);
        }
    }

    layout.workflowBar = area.removeFromTop (44);
    {
        // The origin is reset, so the bounds of the controls are relative to the bar and not to
        // the window. The fixed widths and gaps take 602 pixels; at a width of 1000 the guide
        // label gets 980 - 602 = 378.
        auto bar = layout.workflowBar.withZeroOrigin()
                       .withTrimmedLeft (10)
                       .withTrimmedRight (10)
                       .withTrimmedTop (6)
                       .withTrimmedBottom (6);
        layout.autoPatchButton = bar.removeFromLeft (108);
        bar.removeFromLeft (8);
        layout.inspireButton = bar.removeFromLeft (120);
        bar.removeFromLeft (8);
        layout.modeBox = bar.removeFromLeft (154);
        bar.removeFromLeft (8);
        layout.guideButton = bar.removeFromLeft (66);
        bar.removeFromLeft (10);
        layout.workshopButton = bar.removeFromLeft (112);
        bar.removeFromLeft (8);
        layout.guideLabel = bar;
    }

    // Cut before the browser and the rack, so the panel spans the full width and both of them end
    // above it.
    if (workshopVisible)
        layout.workshopPanel = area.removeFromBottom (juce::jmin (workshopPanelHeight (height), area.getHeight()));

    layout.browser = area.removeFromLeft (244);
    layout.rackHeader = area.removeFromTop (36);
    {
        // Relative to the rack header, as in the workflow bar; the hint label takes what the fixed
        // controls leave.
        auto strip = layout.rackHeader.withZeroOrigin()
                         .withTrimmedLeft (8)
                         .withTrimmedRight (8)
                         .withTrimmedTop (4)
                         .withTrimmedBottom (4);
        layout.rackTitleLabel = strip.removeFromLeft (84);
        layout.zoomOutButton = strip.removeFromLeft (36);
        strip.removeFromLeft (6);
        layout.zoomResetButton = strip.removeFromLeft (64);
        strip.removeFromLeft (6);
        layout.zoomInButton = strip.removeFromLeft (36);
        strip.removeFromLeft (12);
        layout.fitWidthButton = strip.removeFromLeft (96);
        strip.removeFromLeft (12);
        layout.rackHintLabel = strip;
    }
    // With a 54 pixel header, no workshop panel and a height of 900, this is 900 - 54 - 44 - 36 =
    // 766 high.
    layout.viewport = area;
    return layout;
}

} // namespace vemla::orvek
