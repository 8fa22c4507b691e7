#pragma once
// A small part of the window's chrome (a toolbar button, a label, a library tile) painted as usual
// once, its pixels kept together with the pixels that lay under it before it painted. A later
// paint that finds the very same pixels under it, with the same transform and within the same
// clip, and no repaint of the component (or its children) since, puts the kept pixels back
// instead of painting: painting is a function of what lies under it, the transform, the clip and
// the component's own state, and every change of that state repaints the component, which drops
// the kept pixels. Transform, clip and painting keep to the window's own pixel grid
// (WindowGrid.h), wherever the peer's buffer lies.
//
// The component is painted directly (nothing kept) where the context is not JUCE's software
// renderer, the transform rotates, the clip is not a list of rectangles, or the cached paints are
// switched off (CachedPaints::enabled).

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vemla::orvek
{

class ChromeImageCache : public juce::CachedComponentImage
{
public:
    explicit ChromeImageCache (juce::Component& owner);

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

    // The kept pixels' size in bytes (0 while none are kept).
    size_t imageBytes() const;

private:
    juce::Component& owner;
    bool valid = false;
    juce::AffineTransform transform; // the window's transform it was painted with
    juce::RectangleList<int> clip;   // the window's clip it was painted within
    juce::Image::PixelFormat format = juce::Image::UnknownFormat;
    std::vector<juce::uint8> under, shown; // the pixels before and after it painted, row by row
};

// Gives a component a ChromeImageCache (the component owns it).
void keepChromeImage (juce::Component& component);

// The bytes the component's ChromeImageCache keeps (0 without one).
size_t chromeImageBytes (const juce::Component& component);

} // namespace vemla::orvek
