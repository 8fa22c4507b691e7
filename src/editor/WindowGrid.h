#pragma once
// A window's peer paints each batch of areas into a buffer of their bounds, so the device origin
// moves by whole pixels from one paint to the next. JUCE's renderer does not draw a shape alike at
// every origin (it flattens curves in floats of device coordinates): a button's rounded corner, or
// the end of a scroll bar's thumb, painted into such a buffer comes out a few levels off what a
// whole-window paint draws there. Painted through a view of the buffer that puts the window's
// origin back, a component draws the whole-window paint's pixels wherever the buffer lies.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace vemla::orvek
{

// Where a component lies in its top-level component: the transform from its coordinates to the
// top-level's, composed of the positions and transforms on the way as a paint adds them.
juce::AffineTransform placeInTopLevel (const juce::Component& component);

// The scale from a component's place in its top-level component (placeInTopLevel) to its window's
// device pixels as the window's peer paints it: the display's scale and the top-level's own
// transform. None when the top-level component is no window and no display scale is given for
// one (PanelImageCache::displayScaleWithoutDesktop).
std::optional<float> windowDisplayScale (const juce::Component& component);

// How far a context's device origin lies from the window's, in device pixels, for a component
// painted with that device transform: the transform is the component's place in its top-level
// window times a display scale, moved by whole pixels. (0, 0) when the top-level component is no
// window (see PanelImageCache::paintsAsWindowWithoutDesktop) or the transform is of another kind.
juce::Point<int> windowBufferShift (const juce::Component& component, const juce::AffineTransform& deviceTransform);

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
