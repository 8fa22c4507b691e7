#pragma once
// Fills everything a context may paint with an opaque colour or an opaque top-to-bottom gradient,
// as fillAll does, for a fraction of the work where it can: every pixel of a device row then takes
// the same colour, and the blend of an opaque colour is that colour, so each row of the clip is
// filled by copying one pixel.
//
// The fast way is taken for JUCE's software renderer with an unrotated transform and a clip of
// rectangles, with the cached paints switched on (CachedPaints::enabled); otherwise the
// renderer fills as usual. (Under a scale the renderer fills the rectangle of the clip's bounds
// rounded outwards, so every pixel of the clip is covered whole, as here.)

#include <juce_graphics/juce_graphics.h>

namespace vemla::orvek
{

// The same pixels as g.fillAll (colour), for an opaque colour.
void fillAllOpaque (juce::Graphics& g, juce::Colour colour);

// The same pixels as g.setGradientFill (gradient) then g.fillAll(), for an opaque gradient whose
// two points lie on one vertical line. Each row's colour comes from a column painted through the
// renderer with the same transform.
void fillAllWithVerticalGradient (juce::Graphics& g, const juce::ColourGradient& gradient);

} // namespace vemla::orvek
