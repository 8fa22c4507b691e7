/*
 * Computes a panel's rectangles from the bottom up, because each group takes its height from what
 * the one below leaves: the jacks fix jackTop, the buttons sit on it, and the knobs get the room
 * between the buttons and the title.
 */
#include "editor/ProvisionalPanelLayout.h"

namespace vemla::orvek
{
namespace
{
constexpr int margin = 4, buttonHeight = 18, buttonMinWidth = 34, jackCell = panelJackSize + 2;

int perRow (int width, int cell)
{
    // At least one column even on a very narrow panel, since the callers divide by the result.
    return juce::jmax (1, (width - 2 * margin) / juce::jmax (cell, 1));
}

int rowsFor (int count, int columns)
{
    // Rounds up: 7 items in 3 columns need 3 rows, and no items need none.
    return (count + columns - 1) / columns;
}
} // namespace

ProvisionalPanelLayout layoutPanelProvisionally (int width, int height, int knobCount, int buttonCount, int jackCount)
{
    ProvisionalPanelLayout layout;
    layout.removeButton = { juce::jmax (width - 22, 0), 4, 18, 18 };

    // Jacks from the bottom edge up.
    const int jackColumns = perRow (width, jackCell);
    const int jackRows = rowsFor (jackCount, jackColumns);
    const int jackTop = height - margin - jackRows * jackCell;
    for (int j = 0; j < jackCount; ++j)
        layout.jacks.push_back ({ margin + (j % jackColumns) * jackCell, jackTop + (j / jackColumns) * jackCell,
                                  panelJackSize, panelJackSize });

    // Buttons in rows just above the jacks.
    const int buttonColumns = perRow (width, buttonMinWidth);
    const int buttonRows = rowsFor (buttonCount, buttonColumns);
    // A row that isn't full stretches: at width 200 there is space for 5 buttons, but 3 get 192 /
    // 3 = 64 px each.
    const int buttonWidth = buttonCount > 0 ? (width - 2 * margin) / juce::jmin (buttonColumns, buttonCount) : 0;
    const int buttonTop = jackTop - buttonRows * (buttonHeight + 2) - 2;
    for (int b = 0; b < buttonCount; ++b)
        layout.buttons.push_back ({ margin + (b % buttonColumns) * buttonWidth,
                                    buttonTop + (b / buttonColumns) * (buttonHeight + 2), buttonWidth - 2,
                                    buttonHeight });

    // Knobs: a knob over its 17 px value box, the cells shrinking until all rows fit.
    const int top = panelTitleHeight + 2, room = juce::jmax (buttonTop - 2 - top, 0);
    int cell = 58;
    // Takes the largest cell that fits, down to 24: six knobs at width 200 with 130 px of room end
    // at 53, as two rows of 65.
    while (cell > 24 && rowsFor (knobCount, perRow (width, cell)) * (cell + 12) > room)
        --cell;
    const int knobColumns = perRow (width, cell);
    const int left = (width - knobColumns * cell) / 2;
    for (int k = 0; k < knobCount; ++k)
        layout.knobs.push_back ({ left + (k % knobColumns) * cell, top + (k / knobColumns) * (cell + 12), cell,
                                  cell + 10 });
    return layout;
}

} // namespace vemla::orvek
