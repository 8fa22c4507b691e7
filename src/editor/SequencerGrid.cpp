/*
 * Maps cells to panel pixels and back with one 15 px pitch, so painting and mouse lookup must
 * change together.
 */
#include "SequencerGrid.h"

namespace vemla::orvek
{

juce::Rectangle<int> stepCellBounds (int track, int step)
{
    return { step * 15 + 31, track * 15 + 68, 13, 13 };
}

std::optional<SequencerCell> sequencerCellAt (juce::Point<int> p)
{
    // Hit areas start 1 px before the squares: x = 45 gives 15 / 15 = step 1, painted from 46.
    const int x = p.x - 30, y = p.y - 67;
    if (x < 0 || y < 0 || x >= 16 * 15 || y >= 16 * 15)
        return std::nullopt;
    return SequencerCell{ y / 15, x / 15 };
}

juce::String sequencerCellTooltip (SequencerCell cell)
{
    return "Track " + juce::String (cell.track + 1).paddedLeft ('0', 2) + ", step " +
           juce::String (cell.step + 1).paddedLeft ('0', 2) + " | click: select, double-click: toggle";
}

} // namespace vemla::orvek
