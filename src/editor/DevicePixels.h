#pragma once
// What a paint on JUCE's software renderer reaches: its transform to device pixels, its clip and the
// image it paints into; a device-sized view of a smaller image, to paint a device area into it with
// the very device coordinates (and so the very rounding) of a paint into the window; and the copy
// of such an image back into a paint, pixel for pixel. The editor's caches and its paint recorder
// stand on these.

#include <juce_graphics/juce_graphics.h>

#include <optional>

// The editor's caches repeat JUCE 7.0.5's software renderer where it offers no interface:
// DevicePixels.cpp reads its context's saved-state stack (StackBasedLowLevelGraphicsContext::stack:
// the transform, clip and image of SoftwareRendererSavedState), rounds an image's offset as its
// renderImage does, and addresses device pixels through BitmapData's data, lineStride and
// pixelStride; CableLayer.cpp repeats its fillPath and fillShape, fillWithGradient, the edge-table
// fillers and RectangleListRegion. Another JUCE may do any of these differently: compare them with
// the two files, then run the picture tests (CableLayerPaint.*, PanelImages*, PaintReference.*,
// the window tests), before allowing it here.
static_assert (JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5,
               "the editor's caches repeat JUCE 7.0.5's software renderer: compare it with DevicePixels.cpp and "
               "CableLayer.cpp (see DevicePixels.h)");

namespace vemla::orvek
{

// A context's transform from user space to device pixels and its clip's bounds in device pixels,
// when the context is JUCE's software renderer; and the clip itself, when it is a list of
// rectangles (not a path's outline).
struct DeviceState
{
    juce::AffineTransform transform;
    juce::Rectangle<int> clipBounds;
    std::optional<juce::RectangleList<int>> clipRegion;
};
std::optional<DeviceState> deviceStateOf (juce::Graphics& g);

// The image a context paints into, addressed in device pixels, when the context is JUCE's
// software renderer; an invalid image otherwise.
juce::Image deviceImageOf (juce::Graphics& g);

// An image holding a device area from a position, seen as a device-sized image: painted through
// it with the device's transform, within the same clip, its pixels are those painted straight
// into the window.
juce::Image deviceViewOf (const juce::Image& pixels, juce::Point<int> devicePosition,
                          const juce::RectangleList<int>& deviceClip);

// Puts down an image of a device area, painted with the device transform it was painted with,
// pixel for pixel.
void drawDeviceImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> deviceArea,
                      const juce::AffineTransform& deviceTransform);

} // namespace vemla::orvek
