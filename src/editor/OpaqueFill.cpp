#include "editor/OpaqueFill.h"

#include "editor/WindowGrid.h"

#include <cstring>
#include <optional>

namespace vemla::orvek
{
namespace
{
// What a context paints into, when the fast way is open.
struct FillTarget
{
    DeviceState device;
    juce::Image image;
};

std::optional<FillTarget> fillTargetOf (juce::Graphics& g)
{
    auto device = cacheableDeviceStateOf (g);
    if (! device || ! device->clipRegion || device->transform.mat01 != 0.0f || device->transform.mat10 != 0.0f)
        return std::nullopt;
    auto image = deviceImageOf (g);
    if (! image.isValid() || (image.getFormat() != juce::Image::RGB && image.getFormat() != juce::Image::ARGB))
        return std::nullopt;
    return FillTarget{ std::move (*device), std::move (image) };
}

// Fills count pixels of pixelBytes each from the first, which holds the colour already.
void repeatFirstPixel (juce::uint8* row, int count, int pixelBytes)
{
    const auto total = (size_t) count * (size_t) pixelBytes;
    for (size_t filled = (size_t) pixelBytes; filled < total; filled *= 2)
        std::memcpy (row + filled, row, juce::jmin (filled, total - filled));
}

// Fills every row of the clip with the opaque, premultiplied colour that rowColour gives for its
// device row.
template <typename RowColour> void fillClipRows (const FillTarget& target, RowColour&& rowColour)
{
    const auto bounds = target.device.clipBounds;
    if (bounds.isEmpty())
        return;
    auto image = target.image;
    const juce::Image::BitmapData pixels (image, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                          juce::Image::BitmapData::readWrite);
    const bool rgb = pixels.pixelFormat == juce::Image::RGB;
    for (const auto& r : *target.device.clipRegion)
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            const juce::PixelARGB colour = rowColour (y);
            auto* row = pixels.getPixelPointer (r.getX() - bounds.getX(), y - bounds.getY());
            if (rgb)
                ((juce::PixelRGB*) row)->set (colour);
            else
                ((juce::PixelARGB*) row)->set (colour);
            repeatFirstPixel (row, r.getWidth(), pixels.pixelStride);
        }
}
} // namespace

void fillAllOpaque (juce::Graphics& g, juce::Colour colour)
{
    const auto target = colour.isOpaque() ? fillTargetOf (g) : std::nullopt;
    if (! target)
    {
        g.fillAll (colour);
        return;
    }
    const auto pixel = colour.getPixelARGB();
    fillClipRows (*target, [&] (int) { return pixel; });
}

void fillAllWithVerticalGradient (juce::Graphics& g, const juce::ColourGradient& gradient)
{
    const bool vertical = gradient.point1.x == gradient.point2.x && gradient.point1.y != gradient.point2.y;
    const auto target = vertical && gradient.isOpaque() ? fillTargetOf (g) : std::nullopt;
    if (! target)
    {
        g.setGradientFill (gradient);
        g.fillAll();
        return;
    }
    const auto bounds = target->device.clipBounds;
    if (bounds.isEmpty())
        return;

    // The renderer's own colour for each device row, from a column painted with the same transform
    // (a vertical gradient's colour depends on the row alone). Cleared, as the renderer blends
    // the opaque gradient over what the column held, and its rows go on to the window's pixels.
    juce::Image column (juce::Image::ARGB, 1, bounds.getHeight(), true);
    {
        juce::Graphics painter (deviceViewOf (column, bounds.getPosition(), bounds.withWidth (1)));
        painter.addTransform (target->device.transform);
        painter.setGradientFill (gradient);
        painter.fillAll();
    }
    const juce::Image::BitmapData colours (column, juce::Image::BitmapData::readOnly);
    fillClipRows (*target,
                  [&] (int y) { return *(const juce::PixelARGB*) colours.getLinePointer (y - bounds.getY()); });
}

} // namespace vemla::orvek
