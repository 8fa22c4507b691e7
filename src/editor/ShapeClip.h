#pragma once
// JUCE's software renderer fills every path (ellipses, rounded rectangles, strokes, thick lines)
// through an edge table as tall as the current clip, allocated and cleared for each shape: a
// small shape drawn while the whole rack is the clip costs as much as one the rack's height.
// Drawing it inside a clip just around it gives the same pixels for a small part of the cost.

#include <juce_graphics/juce_graphics.h>

namespace vemla::orvek
{

// Runs paint with the clip reduced to the area (local coordinates) and a margin for the
// anti-aliased edge; nothing when the area lies outside the clip.
template <typename Paint> void paintWithin (juce::Graphics& g, juce::Rectangle<float> area, Paint&& paint)
{
    const juce::Graphics::ScopedSaveState saved (g);
    if (g.reduceClipRegion (area.expanded (3.0f).getSmallestIntegerContainer()))
        paint();
}

} // namespace vemla::orvek
