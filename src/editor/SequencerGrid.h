#pragma once
// The matrix sequencer panel's 16 x 16 step grid in panel coordinates: the painted cells, the
// hit areas the mouse finds them by, and the hover tooltip.

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace vemla::orvek
{

struct SequencerCell
{
    int track = 0, step = 0;
    int index() const noexcept { return track * 16 + step; }
};

// The painted square of a cell.
juce::Rectangle<int> stepCellBounds (int track, int step);
// The cell whose hit area (its square grown to the full 15 px pitch up and left) holds the point.
std::optional<SequencerCell> sequencerCellAt (juce::Point<int> position);
// "Track 03, step 12 | click: select, double-click: toggle"
juce::String sequencerCellTooltip (SequencerCell cell);

} // namespace vemla::orvek
