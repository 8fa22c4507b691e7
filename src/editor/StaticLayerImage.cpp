#include "editor/StaticLayerImage.h"

#include "editor/WindowGrid.h"

#include <cstring>

namespace vemla::orvek
{

void StaticLayerImage::paint (juce::Graphics& g, const juce::Component& owner,
                              const std::function<void (juce::Graphics&)>& paintLayer)
{
    const auto device = cacheableDeviceStateOf (g);
    if (! device || ! device->clipRegion || device->transform.mat01 != 0.0f || device->transform.mat10 != 0.0f)
    {
        paintLayer (g);
        return;
    }
    auto region = *device->clipRegion;
    if (region.isEmpty())
        return;
    const auto window = windowPixelsOf (owner, device->transform, device->clipBounds);
    const auto shift = window.shift;
    region.offsetAll (-shift);
    const auto& windowTransform = window.transform;

    // The pixels along a clip's edges depend on that edge: the image is painted within the very
    // clip of the paint that fills it, and serves later paints within that clip.
    auto outside = region;
    outside.subtract (imageRegion);
    if (! image.isValid() || windowTransform != imageTransform || ! outside.isEmpty())
    {
        imageRegion = region;
        imageClip = region.getBounds();
        imageTransform = windowTransform;
        // Cleared: the renderer blends even opaque paint over what the image held.
        image = juce::Image (juce::Image::RGB, imageClip.getWidth(), imageClip.getHeight(), true);
        juce::Graphics painter (deviceViewOf (image, imageClip.getPosition(), imageRegion));
        painter.addTransform (imageTransform);
        paintLayer (painter);
    }
    putDown (g, region, shift);
}

void StaticLayerImage::putDown (juce::Graphics& g, const juce::RectangleList<int>& region, juce::Point<int> shift)
{
    // Into pixels of the image's own format, the copy is row by row (what the renderer's copy of an
    // opaque image within rectangles comes to).
    auto target = deviceImageOf (g);
    if (! target.isValid() || target.getFormat() != image.getFormat())
    {
        drawDeviceImage (g, image, imageClip + shift, imageTransform.translated ((float) shift.x, (float) shift.y));
        return;
    }
    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
    for (const auto& r : region)
    {
        const juce::Image::BitmapData to (target, r.getX() + shift.x, r.getY() + shift.y, r.getWidth(), r.getHeight(),
                                          juce::Image::BitmapData::readWrite);
        const auto rowBytes = (size_t) (r.getWidth() * to.pixelStride);
        for (int y = 0; y < r.getHeight(); ++y)
            std::memcpy (to.getLinePointer (y),
                         from.getPixelPointer (r.getX() - imageClip.getX(), r.getY() + y - imageClip.getY()), rowBytes);
    }
}

void StaticLayerImage::invalidate()
{
    image = {};
}

size_t StaticLayerImage::imageBytes() const
{
    if (! image.isValid())
        return 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return (size_t) data.lineStride * (size_t) data.height;
}

} // namespace vemla::orvek
