#pragma once
// A layer that does not move (the rack's wood, beds and rails) painted once into an image of the
// device area in view, with the device's own transform, then put down by copying the image. The
// image is painted again when the device transform changes (zoom, display scale, scroll position,
// window), when a paint reaches outside the pixels it holds, or when its owner says what it shows
// changed. One image per layer: it holds no more than the view shows.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vemla::orvek
{

class StaticLayerImage
{
public:
    // Paints the layer through the image. Where the context is not JUCE's software renderer, the
    // transform rotates, or the panels' images are switched off (PanelImageCache::enabled), the
    // layer is painted directly.
    void paint (juce::Graphics& g, const std::function<void (juce::Graphics&)>& paintLayer);

    // What the layer shows changed: the next paint paints it again.
    void invalidate();

    // The image's size in bytes (0 while none is held).
    size_t imageBytes() const;

private:
    // Copies the image's pixels within the region (device pixels it holds) into the context.
    void putDown (juce::Graphics& g, const juce::RectangleList<int>& region);

    juce::Image image;
    juce::AffineTransform imageTransform; // from the owner's coordinates to the device's
    juce::RectangleList<int> imageRegion; // the device pixels the image holds
    juce::Rectangle<int> imageClip;       // their bounds
};

} // namespace vemla::orvek
