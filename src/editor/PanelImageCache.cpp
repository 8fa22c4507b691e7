#include "editor/PanelImageCache.h"

#include <cmath>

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

bool liveRepaintsOnly = false;

// A device-sized view of a panel-sized image: the renderer addresses device pixel (x, y) at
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

bool isWhole (float v)
{
    return std::abs (v - std::round (v)) < 0.001f;
}
} // namespace

bool PanelImageCache::enabled = true;

juce::Image deviceViewOf (const juce::Image& pixels, juce::Point<int> devicePosition,
                          const juce::RectangleList<int>& deviceClip)
{
    return juce::Image (new DeviceViewPixelData (pixels, devicePosition, deviceClip));
}

void drawDeviceImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> deviceArea,
                      const juce::AffineTransform& deviceTransform)
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.setColour (juce::Colours::black);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image, juce::AffineTransform::translation (deviceArea.getPosition().toFloat())
                                       .followedBy (deviceTransform.inverted()));
}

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

PanelImageCache::TimerRepaint::TimerRepaint()
{
    liveRepaintsOnly = true;
}

PanelImageCache::TimerRepaint::~TimerRepaint()
{
    liveRepaintsOnly = false;
}

PanelImageCache::PanelImageCache (juce::Component& component, Layers panelLayers)
    : owner (component), layers (std::move (panelLayers))
{
}

void PanelImageCache::paint (juce::Graphics& g)
{
    const auto device = enabled ? deviceStateOf (g) : std::nullopt;
    const auto& t = device ? device->transform : juce::AffineTransform();
    const auto area = device ? owner.getLocalBounds().toFloat().transformedBy (t) : juce::Rectangle<float>();
    // Only an unrotated panel whose corners fall on whole device pixels is copied exactly.
    if (! device || t.mat01 != 0.0f || t.mat10 != 0.0f || area.isEmpty() || ! isWhole (area.getX()) ||
        ! isWhole (area.getY()) || ! isWhole (area.getRight()) || ! isWhole (area.getBottom()))
    {
        owner.paintEntireComponent (g, false);
        return;
    }

    // Painted straight into the window, the edge pixels at the clip's edge (where the rack view
    // cuts a panel) depend on that edge: the image is painted within the same clip, and holds
    // only what that clip shows. A later paint within it is served from the image.
    const auto clipArea = device->clipBounds.getIntersection (area.toNearestInt());
    if (clipArea.isEmpty())
        return;
    if (! image.isValid() || t != imageTransform || ! imageClip.contains (clipArea))
    {
        image = juce::Image (juce::Image::RGB, clipArea.getWidth(), clipArea.getHeight(), false);
        if (layers.paintUnderLayer)
            underImage = juce::Image (juce::Image::RGB, clipArea.getWidth(), clipArea.getHeight(), false);
        imageTransform = t;
        imageClip = clipArea;
        allInvalid = true;
    }

    if (allInvalid)
    {
        for (auto* target : { &underImage, &image })
        {
            if (! target->isValid())
                continue;
            juce::Graphics painter (deviceViewOf (*target, imageClip.getPosition(), imageClip));
            painter.addTransform (imageTransform);
            if (target == &underImage)
                layers.paintUnderLayer (painter);
            else
                owner.paintEntireComponent (painter, false);
        }
    }
    else
    {
        for (const auto& part : invalidArea)
            repaintPart (part.toFloat().transformedBy (imageTransform).getSmallestIntegerContainer());
    }
    allInvalid = false;
    invalidArea.clear();

    drawDeviceImage (g, image, imageClip, imageTransform);
}

void PanelImageCache::repaintPart (juce::Rectangle<int> deviceArea)
{
    // Painted within a clip, the pixels along the clip's edge come out a level or two off what a
    // whole paint gives; so the part is painted with a margin, and the margin's old pixels (which
    // nothing changed) go back afterwards.
    const auto inner = deviceArea.getIntersection (imageClip);
    if (inner.isEmpty())
        return;
    const auto position = imageClip.getPosition();
    const auto outer = inner.expanded (2).getIntersection (imageClip);
    const auto saved = image.getClippedImage (outer - position).createCopy();
    if (underImage.isValid())
    {
        juce::Graphics under (image);
        under.reduceClipRegion (outer - position);
        under.drawImageAt (underImage, 0, 0);
    }
    {
        juce::Graphics painter (juce::Image (new DeviceViewPixelData (image, position, outer)));
        painter.addTransform (imageTransform);
        if (underImage.isValid())
            layers.showUnderLayer (true);
        owner.paintEntireComponent (painter, false);
        if (underImage.isValid())
            layers.showUnderLayer (false);
    }
    juce::Graphics restore (image);
    restore.excludeClipRegion (inner - position);
    restore.drawImageAt (saved, outer.getX() - position.x, outer.getY() - position.y);
}

void PanelImageCache::invalidateLiveAreas()
{
    // Grown by two pixels, so that a scaled area's rounded edge is drawn again too.
    for (auto area : layers.liveAreas())
        invalidArea.add (area.expanded (2));
}

bool PanelImageCache::invalidateAll()
{
    if (liveRepaintsOnly)
        invalidateLiveAreas();
    else
    {
        allInvalid = true;
        invalidArea.clear();
    }
    return true;
}

bool PanelImageCache::invalidate (const juce::Rectangle<int>& area)
{
    invalidArea.add (area.expanded (2));
    return true;
}

void PanelImageCache::releaseResources()
{
    image = {};
    underImage = {};
    allInvalid = true;
    invalidArea.clear();
}

size_t PanelImageCache::imageBytes() const
{
    if (! image.isValid())
        return 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return (underImage.isValid() ? 2 : 1) * (size_t) data.lineStride * (size_t) data.height;
}

} // namespace vemla::orvek
