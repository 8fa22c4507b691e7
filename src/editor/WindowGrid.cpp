#include "editor/WindowGrid.h"

#include "editor/PanelImageCache.h"

#include <cmath>

namespace vemla::orvek
{
namespace
{
bool isWholePixel (float v)
{
    return std::abs (v - std::round (v)) < 0.001f;
}

// Paints its owner on the window's pixel grid where the context is JUCE's software renderer with
// an unrotated transform and a clip of rectangles, and as usual elsewhere.
class WindowGridImage : public juce::CachedComponentImage
{
public:
    explicit WindowGridImage (juce::Component& component) : owner (component) {}

    void paint (juce::Graphics& g) override
    {
        const auto device = deviceStateOf (g);
        const auto target = device ? deviceImageOf (g) : juce::Image();
        const auto shift = device && device->clipRegion && target.isValid() && ! owner.isPaintingUnclipped()
                               ? windowBufferShift (owner, device->transform)
                               : juce::Point<int>();
        const auto area = device ? device->clipBounds : juce::Rectangle<int>();
        if (shift.isOrigin() || area.isEmpty() || area.getX() < shift.x || area.getY() < shift.y ||
            ! target.getBounds().contains (area))
            owner.paintEntireComponent (g, false);
        else
            paintOnWindowGrid (owner, target, device->transform, *device->clipRegion, shift);
    }
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}

private:
    juce::Component& owner;
};
} // namespace

juce::Point<int> windowBufferShift (const juce::Component& component, const juce::AffineTransform& t)
{
    const auto* top = component.getTopLevelComponent();
    if (! top->isOnDesktop() && ! PanelImageCache::paintsAsWindowWithoutDesktop)
        return {};
    const auto origin = top->getLocalPoint (&component, juce::Point<float>());
    const auto unitX = top->getLocalPoint (&component, juce::Point<float> (1.0f, 0.0f)) - origin;
    const auto unitY = top->getLocalPoint (&component, juce::Point<float> (0.0f, 1.0f)) - origin;
    if (unitX.x <= 0.0f || unitY.y <= 0.0f || unitX.y != 0.0f || unitY.x != 0.0f || t.mat01 != 0.0f || t.mat10 != 0.0f)
        return {};
    const float scale = t.mat00 / unitX.x;
    const float dx = t.mat02 - scale * origin.x, dy = t.mat12 - scale * origin.y;
    if (std::abs (t.mat11 - scale * unitY.y) > 0.0001f * scale || ! isWholePixel (dx) || ! isWholePixel (dy))
        return {};
    return { juce::roundToInt (dx), juce::roundToInt (dy) };
}

void paintOnWindowGrid (juce::Component& component, const juce::Image& target, const juce::AffineTransform& t,
                        const juce::RectangleList<int>& deviceClip, juce::Point<int> shift)
{
    const auto area = deviceClip.getBounds();
    auto windowClip = deviceClip;
    windowClip.offsetAll (-shift);
    juce::Graphics painter (deviceViewOf (target.getClippedImage (area), area.getPosition() - shift, windowClip));
    painter.addTransform (t.translated ((float) -shift.x, (float) -shift.y));
    component.paintEntireComponent (painter, false);
}

void paintOnWindowGridAlways (juce::Component& component)
{
    component.setCachedComponentImage (new WindowGridImage (component));
}

} // namespace vemla::orvek
