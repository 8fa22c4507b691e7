#include "editor/DevicePixels.h"

#include <cstring>

namespace vemla::orvek
{
namespace
{
using SoftwareContext =
    juce::RenderingHelpers::StackBasedLowLevelGraphicsContext<juce::RenderingHelpers::SoftwareRendererSavedState>;

// The context's state stack is protected; a pointer to the member, taken inside a derived class,
// reads it from any such context.
struct StateStackAccess : SoftwareContext
{
    static auto member() { return &StateStackAccess::stack; }
};

// A device-sized view of a smaller image: the renderer addresses device pixel (x, y) at
// data + y * lineStride + x * pixelStride, so the view's data starts that far before the image's
// first pixel. Painting through the view uses the very device coordinates (and so the very
// rounding of gradients and edges) that painting straight into the window uses; its clip keeps
// every write inside the image.
class DeviceViewPixelData : public juce::ImagePixelData
{
public:
    DeviceViewPixelData (const juce::Image& pixels, juce::Point<int> devicePosition,
                         juce::RectangleList<int> deviceClip)
        : juce::ImagePixelData (pixels.getFormat(), devicePosition.x + pixels.getWidth(),
                                devicePosition.y + pixels.getHeight()),
          target (pixels), position (devicePosition), clip (deviceClip)
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (this), juce::Point<int>(), clip);
    }

    juce::ImagePixelData::Ptr clone() override { return new DeviceViewPixelData (target, position, clip); }
    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const juce::Image::BitmapData pixels (target, mode);
        bitmap.pixelFormat = pixels.pixelFormat;
        bitmap.lineStride = pixels.lineStride;
        bitmap.pixelStride = pixels.pixelStride;
        const auto offset = (std::ptrdiff_t) (y - position.y) * pixels.lineStride +
                            (std::ptrdiff_t) (x - position.x) * pixels.pixelStride;
        bitmap.data = pixels.data + offset;
        bitmap.size = (size_t) juce::jmax<std::ptrdiff_t> (0, (std::ptrdiff_t) pixels.size - offset);
    }

private:
    juce::Image target;
    juce::Point<int> position;
    juce::RectangleList<int> clip; // device coordinates, within the image
};

// Puts an image down at a whole-pixel offset within a clip of rectangles by going over its rows
// as JUCE's software renderer does (an opaque pixel replaces what is there, any other is blended
// over it), without the edge table it builds of the clip for every image. False when the context,
// clip, offset or formats are not of that kind.
bool copyImageRows (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& imageToUser)
{
    const auto device = deviceStateOf (g);
    const auto target = deviceImageOf (g);
    const auto isPixelFormat = [] (const juce::Image& i)
    { return i.getFormat() == juce::Image::RGB || i.getFormat() == juce::Image::ARGB; };
    if (! device || ! device->clipRegion || ! target.isValid() || ! isPixelFormat (image) || ! isPixelFormat (target))
        return false;
    // The offset, rounded as the renderer rounds it.
    const auto t = imageToUser.followedBy (device->transform);
    if (! juce::RenderingHelpers::SoftwareRendererSavedState::isOnlyTranslationAllowingError (t, 0.002f))
        return false;
    const int x = (((int) (t.getTranslationX() * 256.0f)) + 128) >> 8;
    const int y = (((int) (t.getTranslationY() * 256.0f)) + 128) >> 8;
    const auto area =
        juce::Rectangle<int> (x, y, image.getWidth(), image.getHeight()).getIntersection (target.getBounds());

    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (target, juce::Image::BitmapData::readWrite);
    const auto copyRow = [&] (const juce::uint8* source, juce::uint8* dest, int width)
    {
        if (from.pixelFormat == juce::Image::RGB)
        {
            if (to.pixelFormat == juce::Image::RGB)
                std::memcpy (dest, source, (size_t) (width * from.pixelStride));
            else
                for (int i = 0; i < width; ++i)
                    reinterpret_cast<juce::PixelARGB*> (dest + i * to.pixelStride)
                        ->set (*reinterpret_cast<const juce::PixelRGB*> (source + i * from.pixelStride));
            return;
        }
        for (int i = 0; i < width; ++i)
        {
            const auto& pixel = *reinterpret_cast<const juce::PixelARGB*> (source + i * from.pixelStride);
            const auto alpha = pixel.getAlpha();
            if (alpha == 0)
                continue;
            if (to.pixelFormat == juce::Image::RGB)
            {
                auto& d = *reinterpret_cast<juce::PixelRGB*> (dest + i * to.pixelStride);
                alpha == 255 ? d.set (pixel) : d.blend (pixel);
            }
            else
            {
                auto& d = *reinterpret_cast<juce::PixelARGB*> (dest + i * to.pixelStride);
                alpha == 255 ? d.set (pixel) : d.blend (pixel);
            }
        }
    };
    for (const auto& clip : *device->clipRegion)
    {
        const auto part = clip.getIntersection (area);
        for (int row = part.getY(); row < part.getBottom(); ++row)
            copyRow (from.getPixelPointer (part.getX() - x, row - y), to.getPixelPointer (part.getX(), row),
                     part.getWidth());
    }
    return true;
}
} // namespace

std::optional<DeviceState> deviceStateOf (juce::Graphics& g)
{
    auto* software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (software == nullptr)
        return std::nullopt;
    const auto& stack = static_cast<SoftwareContext&> (*software).*(StateStackAccess::member());
    if (stack->clip == nullptr)
        return DeviceState{ stack->transform.getTransform(), {}, {} };
    std::optional<juce::RectangleList<int>> region;
    if (const auto* list = dynamic_cast<const juce::RenderingHelpers::ClipRegions<
            juce::RenderingHelpers::SoftwareRendererSavedState>::RectangleListRegion*> (stack->clip.get()))
        region = list->clip;
    return DeviceState{ stack->transform.getTransform(), stack->clip->getClipBounds(), std::move (region) };
}

juce::Image deviceImageOf (juce::Graphics& g)
{
    auto* software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (software == nullptr)
        return {};
    return (static_cast<SoftwareContext&> (*software).*(StateStackAccess::member()))->image;
}

juce::Image deviceViewOf (const juce::Image& pixels, juce::Point<int> devicePosition,
                          const juce::RectangleList<int>& deviceClip)
{
    return juce::Image (new DeviceViewPixelData (pixels, devicePosition, deviceClip));
}

void drawDeviceImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> deviceArea,
                      const juce::AffineTransform& deviceTransform)
{
    const auto imageToUser =
        juce::AffineTransform::translation (deviceArea.getPosition().toFloat()).followedBy (deviceTransform.inverted());
    if (copyImageRows (g, image, imageToUser))
        return;
    const juce::Graphics::ScopedSaveState saved (g);
    g.setColour (juce::Colours::black);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image, imageToUser);
}

} // namespace vemla::orvek
