/*
 * Works out a cable's curve, colours and overlay style from the arguments alone, with no state
 * kept between calls.
 */
#include "editor/CableGeometry.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

juce::Colour cableColour (std::uint8_t colourIndex)
{
    // The modulo keeps any stored index inside the palette: 7 gives entry 1.
    return juce::Colour (cablePalette[colourIndex % cablePalette.size()]);
}

float cableSag (juce::Point<float> a, juce::Point<float> b)
{
    // Jacks 500 apart sag by 90; at 100 the product is 18, so the minimum of 28 applies.
    return juce::jlimit (28.0f, 135.0f, 0.18f * a.getDistanceFrom (b));
}

juce::Path makeCablePath (juce::Point<float> a, juce::Point<float> b)
{
    const float sag = cableSag (a, b);
    juce::Path path;
    path.startNewSubPath (a);
    // Both control points hang straight below their ends, so level ends with a sag of 90 dip only
    // three quarters of it, 67.5.
    path.cubicTo (a.x, a.y + sag, b.x, b.y + sag, b.x, b.y);
    return path;
}

std::uint8_t alphaByte (float fraction)
{
    if (fraction <= 0.0f)
        return 0;
    if (fraction >= 1.0f)
        return 255;
    return (std::uint8_t) std::lround (fraction * 255.0f);
}

juce::Colour lightenChannels (juce::Colour colour, float keep)
{
    // With keep 0.5, a channel of 100 becomes 255 - 77.5 = 177.5, stored as 177.
    const auto lift = [keep] (std::uint8_t c) { return (std::uint8_t) (255.0f - (float) (255 - c) * keep); };
    return juce::Colour (lift (colour.getRed()), lift (colour.getGreen()), lift (colour.getBlue()), colour.getAlpha());
}

juce::Colour darkenChannels (juce::Colour colour, float factor)
{
    const auto scale = [factor] (std::uint8_t c) { return (std::uint8_t) ((float) c * factor); };
    return juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()),
                         colour.getAlpha());
}

CableStyle cableStyleFor (std::uint32_t cableId, bool dimmed, const std::vector<std::uint32_t>& highlightedCableIds)
{
    CableStyle style;
    style.width = dimmed ? 2.7f : 4.2f;
    // Once any cable is highlighted, dimming affects only the width.
    if (highlightedCableIds.empty())
        style.alpha = dimmed ? 0.28f : 0.78f;
    else
        style.alpha = std::find (highlightedCableIds.begin(), highlightedCableIds.end(), cableId)
                              != highlightedCableIds.end()
                          ? 1.0f
                          : 0.1f;
    return style;
}

} // namespace vemla::orvek
