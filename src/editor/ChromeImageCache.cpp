/*
 * Replays a component's painted pixels when a new paint would give the same result, and otherwise
 * paints it and records the outcome. A paint first checks that the context's pixels can be
 * reached, then compares transform, clip, pixel format and the pixels underneath with the kept
 * ones. A match copies the kept result back; a miss saves what lies underneath, paints, and saves
 * the result. Repaints clear the one flag that guards all the kept state.
 */
#include "editor/ChromeImageCache.h"

#include "editor/WindowGrid.h"

#include <algorithm>
#include <cstring>

namespace vemla::orvek
{
namespace
{
// Rectangles are compared in order, so the same region split or ordered differently counts as a
// change, which costs one more paint.
bool sameRectangles (const juce::RectangleList<int>& a, const juce::RectangleList<int>& b)
{
    return a.getNumRectangles() == b.getNumRectangles() && std::equal (a.begin(), a.end(), b.begin());
}

void copyRows (const juce::Image::BitmapData& from, std::vector<juce::uint8>& to)
{
    // Rows are packed without gaps, while the image's line stride may be wider than its pixels, so
    // each row is copied on its own.
    const auto rowBytes = (size_t) (from.width * from.pixelStride);
    to.resize (rowBytes * (size_t) from.height);
    for (int y = 0; y < from.height; ++y)
        std::memcpy (to.data() + (size_t) y * rowBytes, from.getLinePointer (y), rowBytes);
}

void copyRows (const std::vector<juce::uint8>& from, const juce::Image::BitmapData& to)
{
    const auto rowBytes = (size_t) (to.width * to.pixelStride);
    for (int y = 0; y < to.height; ++y)
        std::memcpy (to.getLinePointer (y), from.data() + (size_t) y * rowBytes, rowBytes);
}

bool sameRows (const juce::Image::BitmapData& pixels, const std::vector<juce::uint8>& rows)
{
    const auto rowBytes = (size_t) (pixels.width * pixels.pixelStride);
    // A changed area size ends the comparison here, before memcmp could read past the kept rows.
    if (rows.size() != rowBytes * (size_t) pixels.height)
        return false;
    for (int y = 0; y < pixels.height; ++y)
        if (std::memcmp (pixels.getLinePointer (y), rows.data() + (size_t) y * rowBytes, rowBytes) != 0)
            return false;
    return true;
}
} // namespace

ChromeImageCache::ChromeImageCache (juce::Component& component) : owner (component) {}

void ChromeImageCache::paint (juce::Graphics& g)
{
    // Its parent has cut the clip to it already: that clip is all it can paint, and the pixels
    // along the clip's edges depend on that clip, so the very same clip is part of what is kept.
    const auto device = cacheableDeviceStateOf (g);
    auto target = device ? deviceImageOf (g) : juce::Image();
    const auto& t = device ? device->transform : juce::AffineTransform();
    const auto deviceArea = device ? device->clipBounds : juce::Rectangle<int>();
    // An unclipped component could draw outside the area that is saved, and the area must lie
    // inside the image before its pixels are addressed.
    if (! device || ! device->clipRegion || ! target.isValid() || owner.isPaintingUnclipped() || t.mat01 != 0.0f ||
        t.mat10 != 0.0f || deviceArea.isEmpty() || ! target.getBounds().contains (deviceArea))
    {
        owner.paintEntireComponent (g, false);
        return;
    }

    // Transform and clip are kept, and the part painted, in the window's own pixels: the peer's
    // buffer moves with the areas it paints.
    const auto window = windowPixelsOf (owner, t, deviceArea);
    const auto shift = window.shift;
    const auto& windowTransform = window.transform;
    auto windowClip = *device->clipRegion;
    // With a shift of (30, 20), a clip at device (50, 60) is kept as (20, 40), which holds
    // wherever the buffer lies.
    windowClip.offsetAll (-shift);

    const auto pixelsOf = [&] (juce::Image::BitmapData::ReadWriteMode mode)
    {
        return juce::Image::BitmapData (target, deviceArea.getX(), deviceArea.getY(), deviceArea.getWidth(),
                                        deviceArea.getHeight(), mode);
    };
    {
        const auto before = pixelsOf (juce::Image::BitmapData::readOnly);
        if (valid && windowTransform == transform && sameRectangles (windowClip, clip) &&
            before.pixelFormat == format && sameRows (before, under))
        {
            copyRows (shown, pixelsOf (juce::Image::BitmapData::writeOnly));
            return;
        }
        copyRows (before, under);
        format = before.pixelFormat;
    }
    transform = windowTransform;
    clip = windowClip;
    valid = true; // a repaint asked for while it paints drops what it keeps
    if (shift.isOrigin())
        owner.paintEntireComponent (g, false);
    else
        paintOnWindowGrid (owner, target, t, *device->clipRegion, shift);
    copyRows (pixelsOf (juce::Image::BitmapData::readOnly), shown);
}

bool ChromeImageCache::invalidateAll()
{
    // Only the flag is cleared, so the buffers keep their capacity for the next paint; returning
    // true lets the repaint go on to the window.
    valid = false;
    return true;
}

bool ChromeImageCache::invalidate (const juce::Rectangle<int>&)
{
    valid = false;
    return true;
}

void ChromeImageCache::releaseResources()
{
    valid = false;
    clip.clear();
    // Assigning new vectors gives the memory back, which clear() would not.
    under = std::vector<juce::uint8>();
    shown = std::vector<juce::uint8>();
}

size_t ChromeImageCache::imageBytes() const
{
    return under.capacity() + shown.capacity();
}

void keepChromeImage (juce::Component& component)
{
    component.setCachedComponentImage (new ChromeImageCache (component));
}

size_t chromeImageBytes (const juce::Component& component)
{
    if (const auto* cache = dynamic_cast<const ChromeImageCache*> (component.getCachedComponentImage()))
        return cache->imageBytes();
    return 0;
}

} // namespace vemla::orvek
