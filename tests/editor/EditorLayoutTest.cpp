// The window layout at the wide/narrow threshold, the minimum size and with the workshop shown.
#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;

// Width 1300 is the wide side of the threshold, since 1299 already gives two rows below. Expected
// positions count back from 1290, the window's right edge less a 10 px margin.
TEST (EditorLayout, WideHeaderIsOneRowFromTheRight)
{
    const auto layout = layoutEditor (1300, 820, false);
    EXPECT_EQ (layout.header, juce::Rectangle<int> (0, 0, 1300, 54));
    // The line takes the header's last pixel row, so it is the height less one: 53 of 54 here, 85
    // of 86 in the narrow layout.
    EXPECT_EQ (layout.headerLineY, 53);
    EXPECT_EQ (layout.titleLabel, juce::Rectangle<int> (10, 7, 270, 40));
    EXPECT_EQ (layout.statsLabel, juce::Rectangle<int> (1290 - 210, 7, 210, 40));
    EXPECT_EQ (layout[ToolbarButton::patch], juce::Rectangle<int> (1290 - 210 - 8 - 118, 7, 118, 40));
    // Right to left: patch, panic, cables, + row, - row, + width, - width, redo, undo.
    int right = 1290 - 210 - 8;
    const std::pair<ToolbarButton, int> order[] = { { ToolbarButton::patch, 118 },    { ToolbarButton::panic, 64 },
                                                    { ToolbarButton::cables, 96 },    { ToolbarButton::addRow, 72 },
                                                    { ToolbarButton::removeRow, 72 }, { ToolbarButton::wider, 78 },
                                                    { ToolbarButton::narrower, 78 },  { ToolbarButton::redo, 82 },
                                                    { ToolbarButton::undo, 82 } };
    // Each entry is the space to the left of the button at the same index in the order table, so
    // both arrays must keep the same length and order. The closing 0 belongs to undo, which has no
    // button after it.
    const int gaps[] = { 6, 6, 6, 4, 6, 4, 6, 4, 0 };
    for (size_t i = 0; i < std::size (order); ++i)
    {
        // For example, patch spans 954 to 1072; the gap of 6 then puts panic's right edge at 948
        // and its left at 884.
        EXPECT_EQ (layout[order[i].first], juce::Rectangle<int> (right - order[i].second, 7, order[i].second, 40)) << i;
        right -= order[i].second + gaps[i];
    }
    // The row ends with undo at x 288 while the title ends at 280, so only 8 px are spare at this
    // width.
    EXPECT_GT (layout[ToolbarButton::undo].getX(), layout.titleLabel.getRight());
}

TEST (EditorLayout, NarrowHeaderHasTwoRows)
{
    const auto layout = layoutEditor (1299, 820, false);
    EXPECT_EQ (layout.header.getHeight(), 86);
    EXPECT_EQ (layout.headerLineY, 85);
    EXPECT_EQ (layout.titleLabel, juce::Rectangle<int> (10, 7, 270, 28));
    EXPECT_EQ (layout.statsLabel, juce::Rectangle<int> (280, 7, 1289 - 280, 28));
    EXPECT_EQ (layout[ToolbarButton::undo], juce::Rectangle<int> (10, 40, 82, 32));
    EXPECT_EQ (layout[ToolbarButton::redo], juce::Rectangle<int> (97, 40, 82, 32));
    // The nine widths add up to 742, and eight gaps of 5, as between undo and redo, bring the row
    // to 782.
    EXPECT_EQ (layout[ToolbarButton::patch].getRight(), 10 + 782);

    // At the minimum size the second row still fits the inner width of 900.
    const auto smallest = layoutEditor (920, 620, false);
    EXPECT_LE (smallest[ToolbarButton::patch].getRight(), 910);
    EXPECT_EQ (smallest[ToolbarButton::patch].getWidth(), 118);
}

TEST (EditorLayout, BarsBrowserRackHeaderAndViewport)
{
    const auto layout = layoutEditor (1320, 820, false);
    EXPECT_EQ (layout.workflowBar, juce::Rectangle<int> (0, 54, 1320, 44));
    // Button positions are relative to their bar, not the window: y 6 centres a 32 px button in
    // the 44 px bar.
    EXPECT_EQ (layout.autoPatchButton, juce::Rectangle<int> (10, 6, 108, 32));
    EXPECT_EQ (layout.inspireButton, juce::Rectangle<int> (126, 6, 120, 32));
    EXPECT_EQ (layout.modeBox, juce::Rectangle<int> (254, 6, 154, 32));
    EXPECT_EQ (layout.guideButton, juce::Rectangle<int> (416, 6, 66, 32));
    EXPECT_EQ (layout.workshopButton, juce::Rectangle<int> (492, 6, 112, 32));
    EXPECT_EQ (layout.guideLabel, juce::Rectangle<int> (612, 6, 1310 - 612, 32));
    EXPECT_EQ (layout.browser, juce::Rectangle<int> (0, 98, 244, 820 - 98));
    EXPECT_EQ (layout.rackHeader, juce::Rectangle<int> (244, 98, 1320 - 244, 36));
    EXPECT_EQ (layout.rackTitleLabel, juce::Rectangle<int> (8, 4, 84, 28));
    EXPECT_EQ (layout.zoomOutButton, juce::Rectangle<int> (92, 4, 36, 28));
    EXPECT_EQ (layout.zoomResetButton, juce::Rectangle<int> (134, 4, 64, 28));
    EXPECT_EQ (layout.zoomInButton, juce::Rectangle<int> (204, 4, 36, 28));
    EXPECT_EQ (layout.fitWidthButton, juce::Rectangle<int> (252, 4, 96, 28));
    EXPECT_EQ (layout.rackHintLabel.getX(), 360);
    // The viewport starts at 134, below the header (54), workflow bar (44) and rack header (36).
    EXPECT_EQ (layout.viewport, juce::Rectangle<int> (244, 134, 1320 - 244, 820 - 134));
    EXPECT_TRUE (layout.workshopPanel.isEmpty());
}

TEST (EditorLayout, WorkshopPanelHeight)
{
    struct Case
    {
        int height, panel;
    };
    // The panel takes half the window height up to 410. Height 820 is where the cap is reached,
    // and 4320 would give 2160 without it.
    for (auto c : std::vector<Case>{ { 620, 310 }, { 700, 350 }, { 820, 410 }, { 4320, 410 } })
    {
        EXPECT_EQ (workshopPanelHeight (c.height), c.panel);
        const auto layout = layoutEditor (1320, c.height, true);
        EXPECT_EQ (layout.workshopPanel, juce::Rectangle<int> (0, c.height - c.panel, 1320, c.panel)) << c.height;
        // The viewport gives up the panel's height so the two never overlap: at 620 it ends at
        // 310, where the panel begins.
        EXPECT_EQ (layout.viewport.getBottom(), c.height - c.panel);
    }
}
