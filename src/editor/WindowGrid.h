#pragma once
// The window's own pixel grid, and the ground every cached paint of the editor stands on (the
// panels' images, the chrome's kept pixels, the wood's image, the cable layer, the opaque fills).
//
// A window's peer paints each batch of areas into a buffer of their bounds, so the device origin
// moves by whole pixels from one paint to the next. JUCE's renderer does not draw a shape alike at
// every origin (it flattens curves in floats of device coordinates): a button's rounded corner, or
// the end of a scroll bar's thumb, painted into such a buffer comes out a few levels off what a
// whole-window paint draws there. Painted through a view of the buffer that puts the window's
// origin back, a component draws the whole-window paint's pixels wherever the buffer lies; and a
// cache keeps its pixels, transform and clip in the window's pixels, not the buffer's.

#include "editor/DevicePixels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace vemla::orvek
{

struct CachedPaints
{
    // Off: every cached paint paints directly (tests compare the two pictures).
    static bool enabled;
    // Paints of a component whose top-level component is on the desktop are its window's; tests
    // of the window's paints without a display switch this on to have the top-level taken as one,
    // painted at this display scale (0: not known).
    static bool paintsAsWindowWithoutDesktop;
    static float displayScaleWithoutDesktop;
};

// A context's device state when a cache may serve its paint: JUCE's software renderer, with the
// cached paints switched on.
std::optional<DeviceState> cacheableDeviceStateOf (juce::Graphics& g);

// Whether a device coordinate lies on a whole pixel (within float rounding).
bool isWholePixel (float deviceCoordinate);

// The part of a component that its parents leave in view, in its own coordinates.
juce::Rectangle<float> areaInView (const juce::Component& component);

// Where a component lies in its top-level component: the transform from its coordinates to the
// top-level's, composed of the positions and transforms on the way as a paint adds them.
juce::AffineTransform placeInTopLevel (const juce::Component& component);

// The scale from a component's place in its top-level component to its window's device pixels as
// the window's peer paints it: the display's scale and the top-level's own transform. None when
// the top-level component is no window and no display scale is given for one.
std::optional<float> windowDisplayScale (const juce::Component& component);

// How far a context's device origin lies from the window's, in device pixels, for a component
// painted with that device transform: the transform is the component's place in its top-level
// window times a display scale, moved by whole pixels. (0, 0) when the top-level component is no
// window or the transform is of another kind.
juce::Point<int> windowBufferShift (const juce::Component& component, const juce::AffineTransform& deviceTransform);

// A paint's device pixels on the window's grid: device pixel = window pixel + shift.
struct WindowPixels
{
    juce::Point<int> shift;
    juce::AffineTransform transform; // from the component's coordinates to window pixels
};
// For a paint of a device area: the buffer's shift, or none where the area would then lie left of
// or above the window's origin (a paint that is not the window's, such as a snapshot of a part).
WindowPixels windowPixelsOf (const juce::Component& component, const juce::AffineTransform& deviceTransform,
                             juce::Rectangle<int> deviceArea);

// Paints the component and its children (paintEntireComponent) into the image a software
// renderer's context paints into, within the device clip, with its device transform less the
// buffer's shift: the pixels of the window's own grid.
void paintOnWindowGrid (juce::Component& component, const juce::Image& target,
                        const juce::AffineTransform& deviceTransform, const juce::RectangleList<int>& deviceClip,
                        juce::Point<int> shift);
// The same for any paint given the context (in the coordinates the device transform maps).
void paintOnWindowGrid (const juce::Image& target, const juce::AffineTransform& deviceTransform,
                        const juce::RectangleList<int>& deviceClip, juce::Point<int> shift,
                        const std::function<void (juce::Graphics&)>& paint);

// Has a component (and everything inside it) always painted on the window's own pixel grid: it
// keeps no pixels (the component owns it).
void paintOnWindowGridAlways (juce::Component& component);

} // namespace vemla::orvek
