#pragma once
// The arithmetic of the rack view's zoom: the seven steps, stepping, the anchored scroll position
// and the command-wheel rules. Pure functions, so the viewport stays a thin shell around them.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vemla::orvek
{

inline constexpr std::array<float, 7> zoomSteps{ 0.75f, 0.9f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f };
inline constexpr float minZoom = 0.75f;
inline constexpr float maxZoom = 2.0f;
inline constexpr float zoomEpsilon = 0.00001f;
// Smooth-wheel travel (in wheel units) per zoom step.
inline constexpr float smoothWheelPerStep = 0.18f;

// The first step above zoom (2.0 when none is) and the last step below (0.75 when none is).
float nextZoomStepAbove (float zoom);
float nextZoomStepBelow (float zoom);
// Moves |count| steps (clamped to 7) up for a positive count, down for a negative one.
float zoomAfterSteps (float zoom, int count);

// The view position that keeps the content point under the anchor in place when the zoom changes
// from oldZoom to newZoom (the anchor in view-area coordinates, already clamped).
juce::Point<int> anchoredViewPosition (juce::Point<int> viewPosition, juce::Point<int> anchor, float oldZoom,
                                       float newZoom);

// Fit to width: the largest zoom at which the canvas fits the viewport beside its scroll bar,
// never below 0.75.
float fitWidthZoom (int viewportWidth, int scrollBarThickness, int canvasWidth);

// The holder's size for a canvas of this size at a zoom.
juce::Rectangle<int> zoomedSize (int canvasWidth, int canvasHeight, float zoom);

// A command-wheel event turned into zoom steps; the remainder carries smooth travel over.
struct WheelZoom
{
    int steps = 0;
    float remainder = 0.0f;
};
WheelZoom wheelZoomSteps (float remainder, float deltaY, bool smooth);

} // namespace vemla::orvek
