#include "editor/VerticalGradientFill.h"

#include "editor/PanelImageCache.h"

#include <cstring>

namespace vemla::orvek
{
namespace
{
// Fills count pixels of pixelBytes each from the first, which holds the colour already.
void repeatFirstPixel (juce::uint8* row, int count, int pixelBytes)
{
    const auto total = (size_t) count * (size_t) pixelBytes;
    for (size_t filled = (size_t) pixelBytes; filled < total; filled *= 2)
        std::memcpy (row + filled, row, juce::jmin (filled, total - filled));
}
} // namespace

void fillAllWithVerticalGradient (juce::Graphics& g, const juce::ColourGradient& gradient)
{
    const auto device = PanelImageCache::enabled ? deviceStateOf (g) : std::nullopt;
    auto target = device ? deviceImageOf (g) : juce::Image();
    const bool fast = device && device->clipRegion && device->transform.isOnlyTranslation() && target.isValid() &&
                      (target.getFormat() == juce::Image::RGB || target.getFormat() == juce::Image::ARGB) &&
                      gradient.point1.x == gradient.point2.x && gradient.point1.y != gradient.point2.y &&
                      gradient.isOpaque();
    if (! fast)
    {
        g.setGradientFill (gradient);
        g.fillAll();
        return;
    }
    const auto bounds = device->clipBounds;
    if (bounds.isEmpty())
        return;

    // The renderer's own colour for each device row, from a column painted with the same
    // transform: the blend of an opaque colour is that colour, so the rows take it as it is.
    juce::Image column (juce::Image::ARGB, 1, bounds.getHeight(), false);
    {
        juce::Graphics painter (deviceViewOf (column, bounds.getPosition(), bounds.withWidth (1)));
        painter.addTransform (device->transform);
        painter.setGradientFill (gradient);
        painter.fillAll();
    }

    const juce::Image::BitmapData colours (column, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pixels (target, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                          juce::Image::BitmapData::readWrite);
    const bool rgb = pixels.pixelFormat == juce::Image::RGB;
    for (const auto& r : *device->clipRegion)
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            const auto colour = *(const juce::PixelARGB*) colours.getLinePointer (y - bounds.getY());
            auto* row = pixels.getPixelPointer (r.getX() - bounds.getX(), y - bounds.getY());
            if (rgb)
                ((juce::PixelRGB*) row)->set (colour);
            else
                ((juce::PixelARGB*) row)->set (colour);
            repeatFirstPixel (row, r.getWidth(), pixels.pixelStride);
        }
}

} // namespace vemla::orvek
