#pragma once
// Cable geometry and colours as pure functions: the sagging curve, the six-colour palette, the
// per-channel lightening and darkening of a cable colour, and how each cable of the overlay is
// styled. The canvas paints with them; tests check them directly.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vemla::orvek
{

inline constexpr std::array<std::uint32_t, 6> cablePalette{ 0xffe5554f, 0xfff0b34f, 0xff55b5d0,
                                                            0xff9f78d8, 0xff6bc07b, 0xffe786b2 };
inline constexpr int maximumCables = 256;
inline constexpr float cableHitDistance = 8.0f;

juce::Colour cableColour (std::uint8_t colourIndex);

// The sag below both ends: 0.18 of the distance, clamped to 28 .. 135.
float cableSag (juce::Point<float> a, juce::Point<float> b);
juce::Path makeCablePath (juce::Point<float> a, juce::Point<float> b);

// A fraction 0..1 as an alpha byte: 0 at or below 0, 255 at or above 1, else rounded.
std::uint8_t alphaByte (float fraction);
// Each channel moved towards 255: 255 - (255 - c) x keep, truncated (alpha kept).
juce::Colour lightenChannels (juce::Colour colour, float keep);
// Each channel scaled: c x factor, truncated (alpha kept).
juce::Colour darkenChannels (juce::Colour colour, float factor);

// How one cable of the overlay is drawn.
struct CableStyle
{
    float alpha = 0.78f;
    float width = 4.2f;
};
CableStyle cableStyleFor (std::uint32_t cableId, bool dimmed, const std::vector<std::uint32_t>& highlightedCableIds);

} // namespace vemla::orvek
