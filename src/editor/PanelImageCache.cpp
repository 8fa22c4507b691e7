#include "editor/PanelImageCache.h"

#include "editor/PaintRecorder.h"
#include "editor/WindowGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vemla::orvek
{
namespace
{
bool liveRepaintsOnly = false;

bool nearlyEqual (const juce::AffineTransform& a, const juce::AffineTransform& b)
{
    const auto close = [] (float x, float y) { return std::abs (x - y) < 0.001f; };
    return close (a.mat00, b.mat00) && close (a.mat01, b.mat01) && close (a.mat02, b.mat02) &&
           close (a.mat10, b.mat10) && close (a.mat11, b.mat11) && close (a.mat12, b.mat12);
}
} // namespace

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
    const auto device = cacheableDeviceStateOf (g);
    const auto& t = device ? device->transform : juce::AffineTransform();
    const auto area = device ? owner.getLocalBounds().toFloat().transformedBy (t) : juce::Rectangle<float>();
    // Only an unrotated, unmirrored panel is copied pixel for pixel.
    if (! device || t.mat01 != 0.0f || t.mat10 != 0.0f || t.mat00 <= 0.0f || t.mat11 <= 0.0f || area.isEmpty())
    {
        if (CachedPaints::enabled)
            releaseResources(); // nothing shows it while the panel paints itself
        ++paintsWithoutImage;
        owner.paintEntireComponent (g, false);
        return;
    }

    // A panel whose edges fall between device pixels covers its edge pixels in part: its image
    // then holds them with their coverage in the alpha channel, and is blended over what lies
    // under it (the canvas's wood, a neighbour's edge) as the panel's paint itself would be.
    const bool whole = isWholePixel (area.getX()) && isWholePixel (area.getY()) && isWholePixel (area.getRight()) &&
                       isWholePixel (area.getBottom());
    const auto format = whole ? juce::Image::RGB : juce::Image::ARGB;

    // Painted straight into the window, the edge pixels at the clip's edge (where the rack view
    // cuts a panel) depend on that edge: the image is painted within the same clip, and holds
    // only what that clip shows. A later paint within it is served from the image. Image, clip
    // and transform are kept in the window's pixels (the device's less the buffer's shift).
    auto clipArea =
        device->clipBounds.getIntersection (whole ? area.toNearestInt() : area.getSmallestIntegerContainer());
    if (clipArea.isEmpty())
        return;
    const auto window = windowPixelsOf (owner, t, clipArea);
    const auto shift = window.shift;
    clipArea -= shift;
    const auto& windowTransform = window.transform;
    if (! image.isValid() || image.getFormat() != format || ! nearlyEqual (windowTransform, imageTransform) ||
        ! imageClip.contains (clipArea))
    {
        // The image of another scale, place or clip goes before the new one is made. Both are
        // made cleared: the renderer blends even opaque paint over what is there, and the parts'
        // compare reads every pixel, so no pixel may be left as the allocator gave it.
        releaseResources();
        image = juce::Image (format, clipArea.getWidth(), clipArea.getHeight(), true);
        if (layers.paintUnderLayer)
            underImage = juce::Image (format, clipArea.getWidth(), clipArea.getHeight(), true);
        imageTransform = windowTransform;
        imageClip = clipArea;
        imagePlace = placeInTopLevel (owner);
        imageScale = windowTransform.mat00 / imagePlace.mat00;
    }

    if (allInvalid || ! invalidArea.isEmpty())
        liveDrawings.clear();
    if (allInvalid)
    {
        for (auto* target : { &underImage, &image })
        {
            if (! target->isValid())
                continue;
            if (target->hasAlphaChannel())
                target->clear (target->getBounds()); // the edges' coverage is painted from nothing
            juce::Graphics painter (deviceViewOf (*target, imageClip.getPosition(), imageClip));
            painter.addTransform (imageTransform);
            if (target == &image)
                ++wholePaints;
            if (target == &underImage)
                layers.paintUnderLayer (painter);
            else
                owner.paintEntireComponent (painter, false);
        }
    }
    else if (! invalidArea.isEmpty())
    {
        juce::RectangleList<int> parts;
        for (const auto& part : invalidArea)
            parts.add (part.toFloat().transformedBy (imageTransform).getSmallestIntegerContainer());
        repaintParts (parts);
    }
    allInvalid = false;
    invalidArea.clear();

    drawDeviceImage (g, image, imageClip + shift, imageTransform.translated ((float) shift.x, (float) shift.y));
}

std::vector<juce::Rectangle<int>> PanelImageCache::repaintParts (const juce::RectangleList<int>& deviceAreas,
                                                                 const PaintRecorder* recording)
{
    // Painted within a clip, the pixels in the last column of the clip's bounds come out a level
    // off what a whole paint gives (the renderer's edge tables stop short of the bounds' right
    // edge); so the parts are painted with a margin, and the margin's old pixels (which nothing
    // changed) go back afterwards. All parts are painted in one pass of the panel's paint.
    juce::RectangleList<int> inner (deviceAreas), outer;
    inner.clipTo (imageClip);
    for (const auto& part : inner)
        outer.add (part.expanded (2).getIntersection (imageClip));
    if (inner.isEmpty())
        return {};
    const auto position = imageClip.getPosition();

    // The old pixels of the painted area, kept by rows of its bounds (one buffer for all panels:
    // everything here runs on the message thread).
    static std::vector<std::uint8_t> saved;
    const auto box = outer.getBounds();
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto rowBytes = (size_t) (box.getWidth() * pixels.pixelStride);
    saved.resize (rowBytes * (size_t) box.getHeight());
    const auto savedPixel = [&] (int x, int y)
    { return saved.data() + (size_t) (y - box.getY()) * rowBytes + (size_t) ((x - box.getX()) * pixels.pixelStride); };
    const auto imagePixel = [&] (int x, int y) { return pixels.getPixelPointer (x - position.x, y - position.y); };
    for (int y = box.getY(); y < box.getBottom(); ++y)
        std::memcpy (savedPixel (box.getX(), y), imagePixel (box.getX(), y), rowBytes);

    if (underImage.isValid())
    {
        // The under layer goes back row by row (both images have the same size and format).
        const juce::Image::BitmapData under (underImage, juce::Image::BitmapData::readOnly);
        for (const auto& part : outer)
            for (int y = part.getY(); y < part.getBottom(); ++y)
                std::memcpy (imagePixel (part.getX(), y),
                             under.getPixelPointer (part.getX() - position.x, y - position.y),
                             (size_t) (part.getWidth() * pixels.pixelStride));
    }
    else if (image.hasAlphaChannel())
    {
        // A panel's paint covers its edge pixels in part: they are painted again from nothing.
        for (const auto& part : outer)
            for (int y = part.getY(); y < part.getBottom(); ++y)
                std::memset (imagePixel (part.getX(), y), 0, (size_t) (part.getWidth() * pixels.pixelStride));
    }
    {
        juce::Graphics painter (deviceViewOf (image, position, outer));
        if (recording != nullptr)
            recording->playBack (painter.getInternalContext());
        else
            paintOwner (painter);
    }

    auto margin = outer;
    margin.subtract (inner);
    for (const auto& part : margin)
        for (int y = part.getY(); y < part.getBottom(); ++y)
            std::memcpy (imagePixel (part.getX(), y), savedPixel (part.getX(), y),
                         (size_t) (part.getWidth() * pixels.pixelStride));

    // The bounds of the pixels that changed, part by part.
    std::vector<juce::Rectangle<int>> changed;
    for (const auto& part : inner)
    {
        const auto bytes = (size_t) (part.getWidth() * pixels.pixelStride);
        int left = part.getRight(), right = part.getX(), top = part.getBottom(), bottom = part.getY();
        for (int y = part.getY(); y < part.getBottom(); ++y)
        {
            const auto* now = imagePixel (part.getX(), y);
            const auto* before = savedPixel (part.getX(), y);
            if (std::memcmp (now, before, bytes) == 0)
                continue;
            top = juce::jmin (top, y);
            bottom = y + 1;
            size_t first = 0, last = bytes;
            while (now[first] == before[first])
                ++first;
            while (now[last - 1] == before[last - 1])
                --last;
            left = juce::jmin (left, part.getX() + (int) first / pixels.pixelStride);
            right = juce::jmax (right, part.getX() + (int) (last - 1) / pixels.pixelStride + 1);
        }
        if (top < bottom)
            changed.push_back ({ left, top, right - left, bottom - top });
    }
    return changed;
}

void PanelImageCache::paintOwner (juce::Graphics& g)
{
    g.addTransform (imageTransform);
    if (underImage.isValid())
        layers.showUnderLayer (true);
    owner.paintEntireComponent (g, false);
    if (underImage.isValid())
        layers.showUnderLayer (false);
}

void PanelImageCache::refreshLiveAreas()
{
    juce::RectangleList<int> parts, recorded;
    std::vector<std::pair<juce::Rectangle<int>, std::uint64_t>> drawings;
    for (const auto& area : layers.liveAreas())
    {
        // Grown by two pixels, so that a scaled area's rounded edge is drawn again too.
        const auto part = area.expanded (2).toFloat().transformedBy (imageTransform).getSmallestIntegerContainer();
        parts.add (part);
        if (const auto held = part.getIntersection (imageClip); ! held.isEmpty())
        {
            drawings.push_back ({ held, 0 });
            recorded.add (held.expanded (2).getIntersection (imageClip));
        }
    }
    const auto toOwner = imageTransform.inverted();
    if (! drawings.empty())
    {
        // The paint is recorded within the live areas (and the margin drawn around them).
        PaintRecorder recording (deviceViewOf (image, imageClip.getPosition(), recorded), recorded);
        {
            juce::Graphics g (recording);
            paintOwner (g);
        }
        juce::RectangleList<int> moved;
        for (auto& drawing : drawings)
        {
            drawing.second = recording.hashWithin (drawing.first);
            if (std::find (liveDrawings.begin(), liveDrawings.end(), drawing) == liveDrawings.end())
                moved.add (drawing.first);
        }
        liveDrawings = std::move (drawings);
        for (const auto& part : repaintParts (moved, &recording))
            layers.showChangedArea (part.toFloat().transformedBy (toOwner).getSmallestIntegerContainer());
    }

    // A part in view that the image does not hold (it was painted within a smaller clip) is
    // asked for whole: the paint that shows it grows the image.
    auto outside = parts;
    outside.subtract (imageClip);
    const auto shown = areaInView (owner);
    for (const auto& part : outside)
    {
        const auto local = part.toFloat().transformedBy (toOwner).getIntersection (shown);
        if (local.getWidth() > 0.01f && local.getHeight() > 0.01f)
            layers.showChangedArea (local.getSmallestIntegerContainer());
    }
}

void PanelImageCache::invalidateLiveAreas()
{
    // Grown by two pixels, so that a scaled area's rounded edge is drawn again too.
    for (auto area : layers.liveAreas())
        invalidArea.add (area.expanded (2));
}

bool PanelImageCache::invalidateAll()
{
    // Once the panel has moved in its window (a zoom, a scroll) or the window's display scale has
    // changed, the image shows what the window no longer does: it goes, rather than have the
    // timer draw into it until the next paint.
    if (image.isValid() && (! nearlyEqual (placeInTopLevel (owner), imagePlace) || ! windowKeepsImageScale()))
        releaseResources();
    if (liveRepaintsOnly && image.isValid() && ! allInvalid && layers.showChangedArea)
    {
        refreshLiveAreas();
        return false; // the window was asked for the changed parts alone
    }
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
    liveDrawings.clear();
    image = {};
    underImage = {};
    allInvalid = true;
    invalidArea.clear();
}

bool PanelImageCache::windowKeepsImageScale() const
{
    const auto scale = windowDisplayScale (owner);
    return ! scale || std::abs (*scale - imageScale) <= 0.001f * imageScale;
}

int PanelImageCache::imagePaintsWhole() const
{
    return wholePaints;
}

int PanelImageCache::directPaints() const
{
    return paintsWithoutImage;
}

size_t PanelImageCache::imageBytes() const
{
    if (! image.isValid())
        return 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return (underImage.isValid() ? 2 : 1) * (size_t) data.lineStride * (size_t) data.height;
}

} // namespace vemla::orvek
