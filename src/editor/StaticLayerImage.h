#pragma once
// A layer that does not move (the rack's wood, beds and rails) painted once into an image of the
// device area in view, with the window's own transform, then put down by copying the image. The
// image is painted again when that transform changes (zoom, display scale, scroll position,
// window), when a paint reaches outside the pixels it holds, or when its owner says what it shows
// changed. It keeps to the window's pixel grid while the peer's buffer moves with the areas it
// paints: small shapes (the rails' holes) rasterise a few levels differently a fraction of a
// pixel's rounding away. One image per layer: it holds no more than the view shows.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vemla::orvek
{

class StaticLayerImage
{
public:
    // Paints the layer through the image. Where the context is not JUCE's software renderer, the
    // transform rotates, or the panels' images are switched off (CachedPaints::enabled), the
    // layer is painted directly.
    void paint (juce::Graphics& g, const juce::Component& owner,
                const std::function<void (juce::Graphics&)>& paintLayer);

    // What the layer shows changed: the next paint paints it again.
    void invalidate();

    // The image's size in bytes (0 while none is held).
    size_t imageBytes() const;

private:
    // Copies the image's pixels within the region (window pixels it holds) into the context, whose
    // device pixels are the window's moved by the shift.
    void putDown (juce::Graphics& g, const juce::RectangleList<int>& region, juce::Point<int> shift);

    juce::Image image;
    juce::AffineTransform imageTransform; // from the owner's coordinates to the window's pixels
    juce::RectangleList<int> imageRegion; // the window pixels the image holds
    juce::Rectangle<int> imageClip;       // their bounds
};

} // namespace vemla::orvek
