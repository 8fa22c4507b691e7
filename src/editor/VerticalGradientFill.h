#pragma once
// Fills everything a context may paint with an opaque top-to-bottom gradient, as
// setGradientFill and fillAll do, for a fraction of the work where it can: such a gradient gives
// every pixel of a device row the same colour, so one column is painted through the renderer and
// each row of the clip is filled with its colour.

#include <juce_graphics/juce_graphics.h>

namespace vemla::orvek
{

// The same pixels as g.setGradientFill (gradient) then g.fillAll(). The fast way is taken for
// JUCE's software renderer with an unscaled, unrotated transform and a clip of rectangles, an
// opaque gradient whose two points lie on one vertical line, and the cached paints switched on
// (PanelImageCache::enabled); otherwise the renderer fills as usual.
void fillAllWithVerticalGradient (juce::Graphics& g, const juce::ColourGradient& gradient);

} // namespace vemla::orvek
