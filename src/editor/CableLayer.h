#pragma once
// The canvas's overlay (cables, plugs, highlight outlines), kept for the rack view as what each of
// its fills does to each pixel, so that a paint puts it down without rasterising one shape.
//
// JUCE's software renderer draws a fill by blending, pixel by pixel, a colour it computes from the
// shape's coverage and the fill: dest = colour + dest x (256 - alpha) / 256, in whole numbers.
// The layer rasterises every fill of the overlay once, as the renderer would within the view's
// clip and with the window's own transform, and keeps each pixel's colours in the order of the
// fills; putting the layer down blends them onto the pixels beneath with the renderer's own
// arithmetic, so its pixels are those a whole paint of the window gives. Fills that leave a pixel
// the same whatever lay under it are kept as that one colour; every other fill is kept, however
// many reach a pixel (the plugs on a busy jack). The view is rasterised band of rows by band, in
// room kept from one rasterisation to the next and let go with the layer.
//
// The layer is rasterised again when the window transform (zoom, display scale, scroll position,
// window), the view or its owner's content key changes, at the second paint after that, or the
// first of a part of the view: the first paint of the whole view draws the overlay itself (a pan
// or a drag is a run of such paints). It is kept on the window's own pixel grid, while the peer's
// buffer moves with the areas it paints, and so is that drawing. Where the context is not
// JUCE's software renderer, the transform rotates, the paint reaches outside the view, the view is
// larger than a window (see CableLayer.cpp), the overlay draws something other than shapes, or
// the caches are off (CachedPaints::enabled), the owner draws the overlay directly.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace vemla::orvek
{

class CableLayer
{
public:
    // Puts the overlay down within the context's clip, rasterising it first when it is not held
    // for this transform, view and content key (or draws it, at a first paint of the whole view).
    // False when it cannot serve this paint (nothing is drawn then).
    bool paint (juce::Graphics& g, const juce::Component& owner, std::uint64_t contentKey,
                const std::function<void (juce::Graphics&)>& paintOverlay);

    // Lets everything go; the next paint rasterises again.
    void release();

    // Whether the last paint was served by the layer.
    bool servedLastPaint() const { return served; }

    // The bytes its pixels' fills take (0 while it holds nothing); the bytes kept for the next
    // rasterisation (a band of the view's rows, see CableLayer.cpp); how often it was rasterised
    // into something it could put down.
    size_t bytes() const;
    size_t scratchBytes() const;
    int rasterisations() const { return rasterised; }

    // A pixel's fills, in order: its index in the view's row, how many, where they start.
    struct PixelFills
    {
        std::uint16_t x = 0, count = 0;
        std::uint32_t first = 0;
    };

    // What a rasterisation works in, kept for the next one (and let go with the layer), so that a
    // change does not allocate it again: one row of clear device pixels the renderer's fillers
    // draw into, each pixel's latest fill in a band of the view's rows, and the fills recorded in
    // that band, each with the one before it on its pixel.
    struct RecordedFill
    {
        juce::PixelARGB fill;
        std::uint32_t previous; // the pixel's fill before it (index + 1; 0 for none)
    };
    struct Scratch
    {
        std::vector<juce::PixelARGB> row;
        std::vector<std::uint32_t> lastFill; // per pixel of the band (index + 1; 0 for none), all 0 between bands
        std::vector<RecordedFill> recorded;
        std::vector<juce::PixelARGB> newestFirst; // one pixel's fills while they are put in order
    };

private:
    bool rasterise (const juce::AffineTransform& windowTransform, juce::Rectangle<int> view,
                    const std::function<void (juce::Graphics&)>& paintOverlay);
    void putDown (juce::Graphics& g, const juce::RectangleList<int>& deviceClip, juce::Point<int> shift) const;
    void letGo();

    bool held = false, drawable = false, served = false;
    juce::AffineTransform transform; // from the owner's coordinates to the window's pixels
    juce::Rectangle<int> view;       // the window pixels it holds
    std::uint64_t key = 0;
    int rasterised = 0;

    std::vector<std::uint32_t> rowStarts; // per row of the view, its first entry in pixels
    std::vector<PixelFills> pixels;       // the pixels some fill reaches, row by row, left to right
    std::vector<juce::PixelARGB> fills;   // premultiplied colours, pixel by pixel in fill order

    Scratch scratch;
};

} // namespace vemla::orvek
