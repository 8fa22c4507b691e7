/*
 * Finds how far a paint's device origin lies from its window's and, where the two differ, paints
 * through a view of the target that restores the window's origin. A component given the image
 * class below has its paints routed through it: the device state yields a shift, a zero shift
 * paints directly, and another shift moves clip, origin and transform together. The shift comes
 * from comparing the device transform with the component's place in its top-level component, so
 * both must compose positions and transforms in the same order. The static switches are shared by
 * all callers.
 */
#include "editor/WindowGrid.h"

#include <cmath>

namespace vemla::orvek
{
namespace
{
// Paints its owner on the window's pixel grid where the context is JUCE's software renderer with
// an unrotated transform and a clip of rectangles, and as usual elsewhere.
class WindowGridImage : public juce::CachedComponentImage
{
public:
    explicit WindowGridImage (juce::Component& component) : owner (component) {}

    // paintEntireComponent does not go back through the cached image, so neither branch recurses.
    void paint (juce::Graphics& g) override
    {
        const auto device = deviceStateOf (g);
        const auto target = device ? deviceImageOf (g) : juce::Image();
        const auto area = device ? device->clipBounds : juce::Rectangle<int>();
        const auto shift = device && device->clipRegion && target.isValid() && ! owner.isPaintingUnclipped()
                               ? windowPixelsOf (owner, device->transform, area).shift
                               : juce::Point<int>();
        // With no shift the buffer already starts at the window's origin. An area reaching outside
        // the target would be cut by getClippedImage, and the view would no longer match the
        // area's position.
        if (shift.isOrigin() || area.isEmpty() || ! target.getBounds().contains (area))
            owner.paintEntireComponent (g, false);
        else
            paintOnWindowGrid (owner, target, device->transform, *device->clipRegion, shift);
    }
    // True tells JUCE to pass the repaint on to the window; false would stop it here, and the
    // component would not be redrawn.
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}

private:
    juce::Component& owner;
};
} // namespace

bool CachedPaints::enabled = true;
bool CachedPaints::paintsAsWindowWithoutDesktop = false;
float CachedPaints::displayScaleWithoutDesktop = 0.0f;

std::optional<DeviceState> cacheableDeviceStateOf (juce::Graphics& g)
{
    return CachedPaints::enabled ? deviceStateOf (g) : std::nullopt;
}

bool isWholePixel (float v)
{
    return std::abs (v - std::round (v)) < 0.001f;
}

// Each ancestor's bounds are brought into the component's own coordinates before intersecting. A
// component 100 wide at x = -30 in its parent is in view from 30 on; one scrolled out entirely
// gives an empty area.
juce::Rectangle<float> areaInView (const juce::Component& component)
{
    auto area = component.getLocalBounds().toFloat();
    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        area = area.getIntersection (component.getLocalArea (parent, parent->getLocalBounds().toFloat()));
    return area;
}

juce::AffineTransform placeInTopLevel (const juce::Component& component)
{
    // Not through points taken to the top level: their large coordinates carry float errors that
    // put a zoomed component's scale off by far more than the whole-pixel test below allows.
    juce::AffineTransform place;
    // Position first, then the component's transform, as JUCE paints: a child at (10, 5) with a
    // scale of 2 has its origin at (20, 10). The loop stops before the top-level component, whose
    // own position and transform stay out.
    for (const auto* c = &component; c->getParentComponent() != nullptr; c = c->getParentComponent())
        place = place.translated (c->getPosition().toFloat()).followedBy (c->getTransform());
    return place;
}

std::optional<float> windowDisplayScale (const juce::Component& component)
{
    const auto* top = component.getTopLevelComponent();
    const auto* peer = top->isOnDesktop() ? top->getPeer() : nullptr;
    if (peer == nullptr)
    {
        if (CachedPaints::paintsAsWindowWithoutDesktop && CachedPaints::displayScaleWithoutDesktop > 0.0f)
            return CachedPaints::displayScaleWithoutDesktop;
        return std::nullopt;
    }
    // As the peer's paint composes it: its own scale, the top-level's transform, and the ratio of
    // the peer's size to the top-level's (the desktop's scale factor).
    auto bounds = top->getLocalBounds();
    if (top->isTransformed())
        bounds = bounds.transformedBy (top->getTransform());
    // Also keeps the division by the width below from dividing by zero.
    if (bounds.isEmpty())
        return std::nullopt;
    const auto& t = top->getTransform();
    // The root of the determinant is the transform's scale: 2.25 gives 1.5. An 800 wide top-level
    // scaled by 1.5 has bounds of 1200, so with a 1200 wide peer and a platform factor of 2 the
    // result is 3.
    return (float) peer->getPlatformScaleFactor() * std::sqrt (std::abs (t.getDeterminant())) *
           (float) peer->getBounds().getWidth() / (float) bounds.getWidth();
}

juce::Point<int> windowBufferShift (const juce::Component& component, const juce::AffineTransform& t)
{
    const auto* top = component.getTopLevelComponent();
    if (! top->isOnDesktop() && ! CachedPaints::paintsAsWindowWithoutDesktop)
        return {};
    const auto place = placeInTopLevel (component);
    // Only upright, unmirrored scaling can be compared axis by axis; a rotation, shear or flip
    // reports no shift.
    if (place.mat00 <= 0.0f || place.mat11 <= 0.0f || place.mat01 != 0.0f || place.mat10 != 0.0f || t.mat01 != 0.0f ||
        t.mat10 != 0.0f)
        return {};
    // What remains of the offset once the place is scaled is the shift. With a place at (30, 40),
    // scale 1, and a device transform of scale 2 at (50, 70), it is (50 - 60, 70 - 80) = (-10,
    // -10): the buffer starts ten pixels right of and below the window's origin.
    const float scale = t.mat00 / place.mat00;
    const float dx = t.mat02 - scale * place.mat02, dy = t.mat12 - scale * place.mat12;
    if (std::abs (t.mat11 - scale * place.mat11) > 0.0001f * scale || ! isWholePixel (dx) || ! isWholePixel (dy))
        return {};
    return { juce::roundToInt (dx), juce::roundToInt (dy) };
}

WindowPixels windowPixelsOf (const juce::Component& component, const juce::AffineTransform& t,
                             juce::Rectangle<int> deviceArea)
{
    auto shift = windowBufferShift (component, t);
    // Window pixels are device pixels less the shift: an area at x = 0 with a shift of 5 would
    // start at -5, so the shift is dropped.
    if (deviceArea.getX() < shift.x || deviceArea.getY() < shift.y)
        shift = {};
    return { shift, t.translated ((float) -shift.x, (float) -shift.y) };
}

void paintOnWindowGrid (juce::Component& component, const juce::Image& target, const juce::AffineTransform& t,
                        const juce::RectangleList<int>& deviceClip, juce::Point<int> shift)
{
    paintOnWindowGrid (target, t, deviceClip, shift,
                       [&component] (juce::Graphics& g) { component.paintEntireComponent (g, false); });
}

void paintOnWindowGrid (const juce::Image& target, const juce::AffineTransform& t,
                        const juce::RectangleList<int>& deviceClip, juce::Point<int> shift,
                        const std::function<void (juce::Graphics&)>& paint)
{
    const auto area = deviceClip.getBounds();
    auto windowClip = deviceClip;
    windowClip.offsetAll (-shift);
    // The clipped image shares the target's pixels, so the paint lands in the target itself. Clip,
    // view origin and transform must all move by the same shift, or the drawing would be
    // displaced.
    juce::Graphics painter (deviceViewOf (target.getClippedImage (area), area.getPosition() - shift, windowClip));
    painter.addTransform (t.translated ((float) -shift.x, (float) -shift.y));
    paint (painter);
}

void paintOnWindowGridAlways (juce::Component& component)
{
    component.setCachedComponentImage (new WindowGridImage (component));
}

} // namespace vemla::orvek
